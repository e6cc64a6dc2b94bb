// The change of day while the program runs, and the daily insertion of
// recurrent tasks.
#include "app/Application.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>

#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "mainwindow/frmMain.h"
#include "recurrence/CatchUpProgress.h"
#include "recurrence/DayRollover.h"
#include "commands/TaskCommands.h"
#include "recurrence/Recurrence.h"
#include "store/TaskDatabase.h"
#include "store/DayListOps.h"

namespace tivomar {

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void Application::InjectRecurrentTasks()
{
    // Waits for a file that can be written (the day of the last injection stays).
    if (!main_ || database_->readOnly())
        return;
    // The list follows the store: an insertion redraws the shown day itself.
    tivomar::InjectRecurrentTasks(*settings_, main_->ShownDate(), clock_->today(), [this](const QDate& day) {
        return commands_->RollOverDay(day, false, true, false) == CommandOutcome::Done;
    });
}

void Application::CheckDateTick()
{
    // A tick queued before shutdown finds the windows gone; a tick that
    // arrives while a walk lets events through must not start another.
    if ((rollover_ && rollover_->asking()) || catchingUp_ || run_.Exiting || run_.ReportingError || !main_)
        return;
    const QDate today = clock_->today();
    if (today == LastKnownDate)
        return;
    if (database_->readOnly()) {
        // Nothing is carried over or injected into a file that may not be written.
        LastKnownDate = today;
        return;
    }
    std::optional<WaitCursor> wait;
    if (today > LastKnownDate)
        main_->dateCheckTimer()->stop();
    const QScopedValueRollback<bool> walking(catchingUp_, true);
    // A store error halfway leaves the days done so far; the next tick goes on.
    const auto ticking = qScopeGuard([this] {
        if (!run_.Exiting && main_)
            main_->dateCheckTimer()->start();
    });

    // A long walk shows where it is and keeps the windows painting; the
    // progress window is modal, so the events let through are paints, the
    // timers (the reminder scan waits for the walk) and a quit request.
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceEvents;
    std::unique_ptr<CatchUpProgress> progress;
    bool stepped = false;
    DayRollover::Hooks hooks;
    hooks.leaving = [this] { return run_.Exiting; };
    hooks.dayReached = [&](const QDate& day, qint64 index, qint64 count) {
        stepped = true;
        if (!wait)
            wait.emplace();
        if (!progress && sinceStart.elapsed() >= ProgressDelayMs) {
            progress = std::make_unique<CatchUpProgress>(*services_, main_.get(), count);
            progress->show();
            sinceEvents.start();
        }
        if (progress) {
            progress->ShowDay(day, index, count);
            if (sinceEvents.elapsed() >= EventsEveryMs) {
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
        }
    };
    const QDate reached = rollover_->Advance(LastKnownDate, today, hooks);
    progress.reset();
    if (run_.Exiting)
        return;  // shutdown follows; nothing more to show
    if (stepped) {
        // One rebuild at the end rather than one per day; rows that stay on
        // the shown day keep their selection (the first tick after a start
        // steps into today while the user may be clicking).
        // A walk that stopped at a held file goes on at the next tick; the
        // list meanwhile stays on the day it shows.
        if (reached == today)
            main_->SetShownDate(reached);
        main_->RefreshDayList();
    }
    LastKnownDate = reached;
}

}  // namespace tivomar
