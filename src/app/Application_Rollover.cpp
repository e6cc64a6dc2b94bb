// The change of day while the program runs, and the daily insertion of
// recurrent tasks.
#include "app/Application.h"

#include <QApplication>
#include <QTimer>

#include <optional>

#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "mainwindow/frmMain.h"
#include "recurrence/DayRollover.h"
#include "recurrence/Recurrence.h"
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
    if (!main_)
        return;
    // The list follows the store: an insertion redraws the shown day itself.
    tivomar::InjectRecurrentTasks(*database_, *ops_, *settings_, main_->ShownDate(), clock_->today());
}

void Application::CheckDateTick()
{
    // A tick queued before shutdown finds the windows gone.
    if ((rollover_ && rollover_->asking()) || run_.Exiting || run_.ReportingError || !main_)
        return;
    const QDate today = clock_->today();
    if (today == LastKnownDate)
        return;
    std::optional<WaitCursor> wait;
    if (today > LastKnownDate)
        main_->tmrCheckDate->stop();
    DayRollover::Hooks hooks;
    hooks.leaving = [this] { return run_.Exiting; };
    hooks.dayReached = [this, &wait](const QDate& day) {
        if (!wait)
            wait.emplace();
        main_->SetShownDate(day);
        main_->ShowDayList(false, nullptr, QDate(), true, false, false);
    };
    LastKnownDate = rollover_->Advance(LastKnownDate, today, hooks);
    if (!run_.Exiting)
        main_->tmrCheckDate->start();
}

}  // namespace tivomar
