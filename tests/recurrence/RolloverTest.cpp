/*
 * Drives the application's date tick against a controllable `clock` and checks what each change of
 * day does to the task database, the main window and the settings. Undone tasks are carried to the
 * new day when AutoGetTasks is on, recurrent templates are injected into each day stepped through,
 * and three LastRecurrentInject keys record the last day done. The Rollover fixture adds helpers
 * that write settings, add templates and done tasks, and read the keys back. Each test moves the
 * clock, then calls CheckDateTick or restarts the app, and compares the subjects of each day.
 */
#include <QApplication>
#include <QTimer>
#include <QLabel>

#include "common/AppFixture.h"
#include "store/TaskDatabase.h"
#include "recurrence/Recurrence.h"
#include "base/SettingsFile.h"
#include "store/TaskRecord.h"

#include <optional>

using namespace tivomar;

// Readable dates in failure messages; found by lookup in QDate's namespace.
static void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

// Settings section that holds both the AutoGetTasks flag and the three LastRecurrentInject keys
// read by keys().
const QString General = QStringLiteral("General");

class Rollover : public AppFixture {
protected:
    // Stored as the number 1 or 0, not as a bool.
    void setAutoGet(bool on) { app->settings().WriteSetting(General, QStringLiteral("AutoGetTasks"), on ? 1 : 0); }
    void addTemplate(const QString& text)
    {
        // Templates are ordinary task records filed under the date RecurrentTemplateDate returns.
        // NextOrderId on that date appends each one after the earlier templates, which is why the
        // expected lists read Daily before Workday.
        const QDate t = RecurrentTemplateDate();
        ops().AddTaskRecord(text, t, 3, 1, false, QString(), ops().NextOrderId(t), false);
    }
    void addDone(const QDate& day, const QString& subject)
    {
        // Same record as addTemplate but on a real day and with the last argument true. The tests
        // treat such a task as done: it stays behind at a carry-over, as "Yesterday done" shows.
        ops().AddTaskRecord(subject, day, 3, 1, false, QString(), ops().NextOrderId(day), true);
    }
    QDate keys()
    {
        // Rebuilds the last injected day from three separate numeric settings (year, month and
        // day), so it can be compared with a QDate.
        auto& s = app->settings();
        return QDate(int(s.ReadNumber(General, QStringLiteral("LastRecurrentInjectYear"))),
                     int(s.ReadNumber(General, QStringLiteral("LastRecurrentInjectMonth"))),
                     int(s.ReadNumber(General, QStringLiteral("LastRecurrentInjectDay"))));
    }
    // The first tick after start-up, so that later ticks start from today.
    void settle()
    {
        app->CheckDateTick();
        ASSERT_EQ(app->LastKnownDate, Today());
    }
};

// At the first tick after start-up only yesterday is looked at. Yesterday's undone task is
// appended after today's two tasks, the done one stays on yesterday, and the task from two days
// ago is not moved. Row 1 is zero-based, so "Clicked just after the start" is selected before the
// tick, and the check requires the refresh to keep that selection.
TEST_F(Rollover, FirstTickAfterStartUpCarriesOnlyYesterdaysUndoneTasks)
{
    setAutoGet(true);
    const QDate yesterday = Today().addDays(-1);
    const QDate twoDaysAgo = Today().addDays(-2);
    addTasks(twoDaysAgo, {"Two days ago"});
    addTasks(yesterday, {"Yesterday undone"});
    addDone(yesterday, QStringLiteral("Yesterday done"));
    addTasks(Today(), {"Today", "Clicked just after the start"});
    win().RefreshDayList();
    selectRows({1});

    app->CheckDateTick();
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Today", "Clicked just after the start", "Yesterday undone"}));
    EXPECT_EQ(daySubjects(yesterday), QStringList{"Yesterday done"});
    EXPECT_EQ(daySubjects(twoDaysAgo), QStringList{"Two days ago"});
    EXPECT_EQ(win().ShownDate(), Today());
    EXPECT_EQ(rowTexts(), (QStringList{"Today", "Clicked just after the start", "Yesterday undone"}));
    EXPECT_EQ(selectedTexts(), QStringList{"Clicked just after the start"}) << "the tick keeps the user's row";

    // A second start on the same day finds nothing more to move.
    app->ShutdownApp();
    // Restarting on the same date must also raise no message, so a second start asks no question.
    start();
    app->CheckDateTick();
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Today", "Clicked just after the start", "Yesterday undone"}));
    EXPECT_TRUE(messages().shown().isEmpty());
}

// Daily is injected on the new day during start() itself, before any tick, while Weekend is absent
// from that day. The keys then name the day, and a later tick on it injects nothing twice.
TEST_F(Rollover, StartOnANewDayInjectsItsRecurrentTasksOnce)
{
    addTemplate(QStringLiteral("0]Daily"));
    addTemplate(QStringLiteral("2]Weekend"));
    app->ShutdownApp();
    clock.advanceDays(1);
    start();
    // Today() keeps the fixture's base date and does not follow the clock, so the new day is
    // computed from it.
    const QDate today = Today().addDays(1);
    EXPECT_EQ(daySubjects(today), QStringList{"Daily"});
    EXPECT_EQ(rowTexts(), QStringList{"Daily"});
    EXPECT_EQ(keys(), today);
    app->CheckDateTick();
    EXPECT_EQ(daySubjects(today), QStringList{"Daily"});

    // A tick that was already queued when the program shut down is ignored.
    app->ShutdownApp();
    // Once ShutdownApp has run, the tick must leave LastKnownDate on `today` even though the clock
    // has moved one more day.
    clock.advanceDays(1);
    app->CheckDateTick();
    EXPECT_EQ(app->LastKnownDate, today);
}

// Resuming after three days: Thursday, Friday and Saturday are stepped into
// in order, starting from Wednesday, Today().
struct ResumeCase {
    // When true, undone tasks travel on with each stepped day; the four lists are the expected
    // subjects of each day in database order.
    bool autoGet;
    QStringList wed, thu, fri, sat;
    // Lets gtest print a failing parameter as its flag instead of raw bytes.
    friend void PrintTo(const ResumeCase& c, std::ostream* os) { *os << "autoGet " << c.autoGet; }
};

class ResumeAfterThreeDays : public Rollover, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeAfterThreeDays, StepsThroughEachDay)
{
    const ResumeCase& c = GetParam();
    const QDate wed = Today(), thu = wed.addDays(1), fri = wed.addDays(2), sat = wed.addDays(3);
    // settle pins LastKnownDate to Wednesday before the templates exist, so Wednesday gets no
    // recurrent tasks and the three-day jump steps Thursday to Saturday.
    settle();
    setAutoGet(c.autoGet);
    addTemplate(QStringLiteral("0]Daily"));
    addTemplate(QStringLiteral("1]Workday"));
    addTasks(wed, {"Wednesday undone"});
    addTasks(sat, {"Saturday"});

    clock.advanceDays(3);
    app->CheckDateTick();
    EXPECT_EQ(daySubjects(wed), c.wed);
    EXPECT_EQ(daySubjects(thu), c.thu);
    EXPECT_EQ(daySubjects(fri), c.fri);
    EXPECT_EQ(daySubjects(sat), c.sat);
    // The walk ends showing Saturday, with the date timer running again and no override cursor
    // left set.
    EXPECT_EQ(win().ShownDate(), sat);
    EXPECT_EQ(rowTexts(), c.sat);
    EXPECT_EQ(app->LastKnownDate, sat);
    EXPECT_EQ(keys(), sat);
    EXPECT_TRUE(win().dateCheckTimer()->isActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// With AutoGet on, every earlier day ends empty and Saturday holds one Daily and one Workday,
// although both were injected on Thursday and Friday as well. With AutoGet off, each day keeps its
// own tasks, and Saturday gets Daily but not Workday.
INSTANTIATE_TEST_SUITE_P(
    Rollover, ResumeAfterThreeDays,
    ::testing::Values(
        // Undone tasks travel on with each day, the recurrent ones included.
        ResumeCase{true, {}, {}, {}, {"Saturday", "Wednesday undone", "Daily", "Workday"}},
        ResumeCase{false, {"Wednesday undone"}, {"Daily", "Workday"}, {"Daily", "Workday"},
                   {"Saturday", "Daily"}}),
    [](const auto& info) { return std::string(info.param.autoGet ? "AutoGetOn" : "AutoGetOff"); });

struct PassedDaysCase {
    // How far the clock jumps from the settled day.
    int days;
    std::optional<MsgAnswer> answer;  // nullopt: no question expected
    const char* name;
    friend void PrintTo(const PassedDaysCase& c, std::ostream* os) { *os << c.name; }
};

class PassedDays : public Rollover, public ::testing::WithParamInterface<PassedDaysCase> {};

// A 50-day jump steps without asking, while 51 asks once. With No, today's undone task stays put
// and nothing lands on `later`, yet the keys and LastKnownDate still move to `later`. With Yes, or
// with no question, "Undone" and one Daily end on `later`, and the day after today ends empty
// because its tasks were passed on.
TEST_P(PassedDays, MoreThanFiftyAskFirst)
{
    const QString question = QStringLiteral(
        "You haven't run Tivomar for more than 50 days.\n\n"
        "Do you want to insert recurrent tasks to the passed days and/or move unfinished tasks "
        "from all the past days to today's to-do list?\n\nThis might take some time.");
    const PassedDaysCase& c = GetParam();
    settle();
    setAutoGet(true);
    addTemplate(QStringLiteral("0]Daily"));
    addTasks(Today(), {"Undone"});
    messages().clearShown();
    if (c.answer)
        messages().setNextAnswer(*c.answer);

    clock.advanceDays(c.days);
    const QDate later = Today().addDays(c.days);
    app->CheckDateTick();

    // True both when no question is expected and when the question is answered Yes.
    const bool stepped = !c.answer || *c.answer == MsgAnswer::Yes;
    ASSERT_EQ(messages().shown().size(), c.answer ? 1 : 0);
    if (c.answer) {
        const auto& shown = messages().shown().front();
        EXPECT_EQ(shown.text, question);
        EXPECT_EQ(shown.title, QStringLiteral("Tivomar"));
        EXPECT_EQ(shown.icon, MsgIcon::Question);
        EXPECT_EQ(shown.buttons, MsgButtons::YesNo);
    }
    const QStringList atLater = stepped ? QStringList{"Undone", "Daily"} : QStringList{};
    EXPECT_EQ(daySubjects(Today()), stepped ? QStringList{} : QStringList{"Undone"});
    EXPECT_EQ(daySubjects(later), atLater);
    EXPECT_EQ(daySubjects(Today().addDays(1)), QStringList{});
    EXPECT_EQ(keys(), later);
    EXPECT_EQ(app->LastKnownDate, later);

    // Whatever the answer, today counts as injected and nothing asks again.
    app->InjectRecurrentTasks();
    app->CheckDateTick();
    EXPECT_EQ(messages().shown().size(), c.answer ? 1 : 0);
    EXPECT_EQ(daySubjects(later), atLater);
}

INSTANTIATE_TEST_SUITE_P(
    Rollover, PassedDays,
    ::testing::Values(PassedDaysCase{50, std::nullopt, "FiftyDaysStepWithoutAsking"},
                      PassedDaysCase{51, MsgAnswer::No, "FiftyOneDaysAnsweredNo"},
                      PassedDaysCase{51, MsgAnswer::Yes, "FiftyOneDaysAnsweredYes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock goes back one day. Nothing is moved or injected and the shown date stays, yet
// LastKnownDate and the keys follow the clock back to `earlier`.
TEST_F(Rollover, ClockSetBackMovesNothing)
{
    settle();
    setAutoGet(true);
    addTemplate(QStringLiteral("0]Daily"));
    addTasks(Today(), {"Undone"});
    const QDate earlier = Today().addDays(-1);
    clock.advanceDays(-1);

    app->CheckDateTick();
    EXPECT_EQ(daySubjects(Today()), QStringList{"Undone"});
    EXPECT_EQ(daySubjects(earlier), QStringList{});
    EXPECT_EQ(win().ShownDate(), Today());
    EXPECT_EQ(app->LastKnownDate, earlier);
    EXPECT_EQ(keys(), earlier);
    EXPECT_TRUE(messages().shown().isEmpty());
}

// Five days back is shown and the tick comes one second past midnight. The window still jumps to
// the new day, listing the carried task first and then the injected Daily.
TEST_F(Rollover, MidnightSwitchesToTheNewDayFromAnyShownDate)
{
    settle();
    setAutoGet(true);
    addTemplate(QStringLiteral("0]Daily"));
    addTasks(Today(), {"Undone"});
    win().SetShownDate(Today().addDays(-5));
    win().RefreshDayList();

    clock.set(QDateTime(Today().addDays(1), QTime(0, 0, 1)));
    app->CheckDateTick();
    EXPECT_EQ(win().ShownDate(), Today().addDays(1));
    EXPECT_EQ(rowTexts(), (QStringList{"Undone", "Daily"}));
    EXPECT_EQ(keys(), Today().addDays(1));
}

// A long walk shows the day it is on and a count, keeps the events going,
// refuses a second tick, holds the reminder scan back, and a quit stops it
// after the current day with the keys on the last day done; the shutdown
// then runs once the walk has returned.
TEST_F(Rollover, ALongWalkShowsItsProgressAndAQuitStopsItAfterTheCurrentDay)
{
    settle();
    setAutoGet(false);
    // Twenty Daily templates, so every fully stepped day must end with 20 tasks, which the final
    // checks count.
    for (int i = 1; i <= 20; ++i)
        addTemplate(QStringLiteral("0]Daily %1").arg(i));
    addTasks(Today(), {"Rings"});
    // The reminder is switched on for 000000, already due. It must still be on after shutdown,
    // which shows that the scan called during the walk was held back.
    db().SetReminder(Today(), 1, true, QStringLiteral("000000"));
    const int days = 100000;  // far more than any machine walks before the quit
    clock.advanceDays(days);
    messages().setNextAnswer(MsgAnswer::Yes);  // the many-days question

    QString shown;
    QDate lastKnownDuringWalk;
    int ticksDuringWalk = 0;
    // The extra 300 ms gives the progress window time to appear after ProgressDelayMs, so the
    // lambda runs inside the walk's event processing with the dialog up.
    QTimer::singleShot(Application::ProgressDelayMs + 300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* label = modal ? modal->findChild<QLabel*>(QStringLiteral("lblDay")) : nullptr)
            shown = label->text();
        // A second tick and the reminder scan arrive while the walk runs.
        lastKnownDuringWalk = app->LastKnownDate;
        app->CheckDateTick();
        app->EverySecond();
        ++ticksDuringWalk;
        // The exit request must stop the walk only after the current day. The shutdown itself must
        // wait until the outer CheckDateTick returns.
        app->RequestExit();
    });
    app->CheckDateTick();
    // A single run of the lambda proves the walk let events through while it was stepping.
    ASSERT_EQ(ticksDuringWalk, 1) << "the walk let no events through";
    // The label shows the total count of days, here "of 100000".
    EXPECT_TRUE(shown.contains(QStringLiteral("of %1").arg(days))) << shown.toStdString();
    // LastKnownDate still held the start day while the walk was running.
    EXPECT_EQ(lastKnownDuringWalk, Today());
    EXPECT_FALSE(app->shutDown()) << "the shutdown ran inside the walk";
    ASSERT_TRUE(waitUntil([&] { return app->shutDown(); }));

    // The keys name the last day done: it and every day before it hold
    // their tasks, the next one holds nothing.
    TaskDatabase check(home.file(QStringLiteral("VaVeVivuvado.mdb")));
    // A separate TaskDatabase and SettingsFile read the files after shutdown, so these checks see
    // what was written to disk.
    check.OpenTaskDatabase();
    SettingsFile settings(home.file(QStringLiteral("settings.ini")));
    const QDate last = LastRecurrentInjectDay(settings);
    // The quit must fall after at least one stepped day and well before the end of the jump.
    ASSERT_TRUE(last > Today() && last < Today().addDays(days)) << last.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(check.DayTasks(last).size(), 20);
    // With AutoGet off nothing is carried, so the first stepped day keeps its own 20 copies.
    EXPECT_EQ(check.DayTasks(Today().addDays(1)).size(), 20);
    EXPECT_TRUE(check.DayTasks(last.addDays(1)).isEmpty());
    // The reminder waited for the walk.
    EXPECT_TRUE(check.FindTask(Today(), 1)->reminderUsed);
}

}  // namespace

// The undo step is named after the carry-over. Undo returns "Undone" to the old day ahead of
// "Done" and leaves the new day empty.
TEST_F(Rollover, TheCarryOverAtMidnightCanBeUndone)
{
    setAutoGet(true);
    settle();
    addTasks(Today(), {"Undone"});
    addDone(Today(), QStringLiteral("Done"));
    clock.set(QDateTime(Today().addDays(1), QTime(0, 0, 5)));
    app->CheckDateTick();
    ASSERT_EQ(daySubjects(Today().addDays(1)), QStringList{"Undone"});

    auto* undo = win().findChild<QAction*>(QStringLiteral("mnuUndoChange"));
    ASSERT_TRUE(undo && undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("U&ndo Carry Over Undone Tasks"));
    undo->trigger();
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Undone", "Done"}));
    EXPECT_TRUE(daySubjects(Today().addDays(1)).isEmpty());
}
