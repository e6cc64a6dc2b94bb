// The change of day while the program runs, and the daily insertion of
// recurrent tasks.
#include "app/Application.h"

#include <QApplication>
#include <QTimer>

#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "mainwindow/frmMain.h"
#include "recurrence/Recurrence.h"
#include "store/DayListOps.h"

namespace tivomar {

namespace {

// More passed days than this ask before stepping through them.
constexpr qint64 DaysWithoutQuestion = 50;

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
    if (tivomar::InjectRecurrentTasks(*database_, *ops_, *settings_, main_->ShownDate(),
                                      clock_->today()))
        main_->ShowDayList(true, nullptr, QDate(), true, false, false);
}

void Application::CheckDateTick()
{
    // A tick queued before shutdown finds the windows gone.
    if (AskingAboutPassedDays || run_.Exiting || run_.ReportingError || !main_)
        return;
    const QDate today = clock_->today();
    const QString general = QStringLiteral("General");

    bool stepThrough = false;
    if (today > LastKnownDate) {
        stepThrough = true;
        if (LastKnownDate.daysTo(today) > DaysWithoutQuestion) {
            AskingAboutPassedDays = true;
            stepThrough = messages_->ask(
                QStringLiteral("You haven't run Tivomar for more than 50 days.\n\n"
                               "Do you want to insert recurrent tasks to the passed days and/or "
                               "move unfinished tasks from all the past days to today's to-do "
                               "list?\n\nThis might take some time."));
            AskingAboutPassedDays = false;
            if (run_.Exiting)
                return;  // the question was closed by a quit
        }
    } else if (today == LastKnownDate) {
        return;
    }

    if (stepThrough) {
        main_->tmrCheckDate->stop();
        const qint64 count = LastKnownDate.daysTo(today);
        for (qint64 i = 1; i <= count && !run_.Exiting; ++i) {
            const WaitCursor wait;
            const QDate day = LastKnownDate.addDays(i);
            main_->SetShownDate(day);
            main_->ShowDayList(false, nullptr, QDate(), true, false, false);
            if (settings_->ReadFlag(general, QStringLiteral("AutoGetTasks"))) {
                ops_->CarryOverUndoneTasks(day.addDays(-1), day);
                main_->ShowDayList(true, nullptr, QDate(), true, false, false);
            }
            InjectRecurrentTasks();
        }
        LastKnownDate = today;
        main_->tmrCheckDate->start();
        return;
    }

    // Skipped days or a clock set back: nothing moves, and the injection
    // counts as done for today.
    LastKnownDate = today;
    settings_->WriteSetting(general, QStringLiteral("LastRecurrentInjectDay"), today.day());
    settings_->WriteSetting(general, QStringLiteral("LastRecurrentInjectMonth"), today.month());
    settings_->WriteSetting(general, QStringLiteral("LastRecurrentInjectYear"), today.year());
}

}  // namespace tivomar
