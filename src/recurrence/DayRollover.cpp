#include "recurrence/DayRollover.h"

#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "recurrence/Recurrence.h"
#include "store/DayListOps.h"

namespace tivomar {

namespace {

const QString General = QStringLiteral("General");

}  // namespace

DayRollover::DayRollover(TaskDatabase& db, DayListOps& ops, SettingsFile& settings, Prompter& prompts)
    : db_(db), ops_(ops), settings_(settings), prompts_(prompts)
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
        for (qint64 i = 1; i <= count && !leaving(); ++i) {
            const QDate day = lastSeen.addDays(i);
            if (hooks.dayReached)
                hooks.dayReached(day);
            if (settings_.ReadFlag(General, QStringLiteral("AutoGetTasks")))
                ops_.CarryOverUndoneTasks(day.addDays(-1), day);
            InjectRecurrentTasks(db_, ops_, settings_, day, today);
        }
        return today;
    }

    settings_.WriteSetting(General, QStringLiteral("LastRecurrentInjectDay"), today.day());
    settings_.WriteSetting(General, QStringLiteral("LastRecurrentInjectMonth"), today.month());
    settings_.WriteSetting(General, QStringLiteral("LastRecurrentInjectYear"), today.year());
    return today;
}

}  // namespace tivomar
