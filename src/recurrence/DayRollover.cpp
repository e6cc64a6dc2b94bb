#include "recurrence/DayRollover.h"

#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "recurrence/Recurrence.h"

#include <QElapsedTimer>

#include <utility>

namespace tivomar {

namespace {


}  // namespace

DayRollover::DayRollover(DayStep step, SettingsFile& settings, Prompter& prompts)
    : step_(std::move(step)), settings_(settings), prompts_(prompts)
{
}

QDate DayRollover::Advance(const QDate& lastSeen, const QDate& today, const Hooks& hooks)
{
    if (today == lastSeen)
        return lastSeen;
    const auto leaving = [&] { return hooks.leaving && hooks.leaving(); };

    bool stepThrough = today > lastSeen;
    if (stepThrough && lastSeen.daysTo(today) > DaysWithoutQuestion) {
        asking_ = true;
        stepThrough = prompts_.ask(
            QStringLiteral("You haven't run Tivomar for more than 50 days.\n\n"
                           "Do you want to insert recurrent tasks to the passed days and/or "
                           "move unfinished tasks from all the past days to today's to-do "
                           "list?\n\nThis might take some time."));
        asking_ = false;
        if (leaving())
            return lastSeen;  // the question was closed by a quit
    }

    if (stepThrough) {
        const qint64 count = lastSeen.daysTo(today);
        // Read once for the walk, which is one operation to the user.
        const bool autoGet = settings_.ReadFlag(setting::AutoGetTasks);
        // Injected today already: the walk only carries (as the per-day
        // injection would find its keys at today and insert nothing).
        const bool injectedToday = LastRecurrentInjectDay(settings_) == today;
        QDate done = lastSeen;
        QDate marked = lastSeen;
        QElapsedTimer sinceMark;
        sinceMark.start();
        auto mark = [&] {
            if (!injectedToday && done != marked) {
                MarkRecurrentInjectDay(settings_, done);
                marked = done;
                sinceMark.restart();
            }
        };
        try {
            for (qint64 i = 1; i <= count && !leaving(); ++i) {
                const QDate day = lastSeen.addDays(i);
                if (hooks.dayReached)
                    hooks.dayReached(day, i, count);
                // The carry-over of a single change of day (midnight) is a
                // step Undo can take back; a longer walk is not recorded.
                if (!step_(day, autoGet, !injectedToday, count == 1))
                    break;
                done = day;
                if (sinceMark.elapsed() >= MarkIntervalMs)
                    mark();
            }
        } catch (...) {
            mark();
            throw;
        }
        mark();
        return done;
    }

    MarkRecurrentInjectDay(settings_, today);
    return today;
}

}  // namespace tivomar
