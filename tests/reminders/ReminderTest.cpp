/*
 * Tests the reminder logic at two levels. ReminderIsDue and SnoozeTime are checked on plain tables
 * of stored times and clock times, and the reminder window frmReminder is driven through
 * ScanReminders with the fixture's clock. The ReminderWindow fixture runs one scan per call and
 * gives every opened window to a callback that picks an option and presses OK. The window tests
 * cover when tasks fire, what each choice writes, the midnight question, a hidden main window, a
 * busy database, tasks renumbered or removed while a window is open, and undo.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include "base/SettingsFile.h"
#include "common/AppFixture.h"
#include "common/ReminderScan.h"
#include "reminders/Reminders.h"
#include "reminders/frmReminder.h"

using namespace tivomar;

// Stored times are six-digit HHmmss strings compared to the second: 143000 is due from 14:30:00
// onward and not at 14:29:59. A string with letters is never due.
TEST(ReminderTime, DueAtOrBeforeNowToTheSecond)
{
    struct Case { const char* stored; QTime now; bool due; };
    const Case cases[] = {
        {"143000", QTime(14, 29, 59), false}, {"143000", QTime(14, 30, 0), true},
        {"143000", QTime(15, 0, 0), true},    {"143001", QTime(14, 30, 0), false},
        {"000000", QTime(0, 0, 0), true},     {"235959", QTime(23, 59, 58), false},
        {"\0", QTime(23, 59, 59), false},     {"12ab00", QTime(23, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReminderIsDue(QString::fromLatin1(c.stored, c.stored[0] ? -1 : 1), c.now), c.due)
            << c.stored << " at " << c.now.toString().toStdString();
}

TEST(ReminderTime, SnoozeCountsFromNowAndNoticesMidnight)
{
    struct Case { QTime now; int minutes; const char* time; bool pastMidnight; };
    // Worked values: 10:50:40 plus 15 minutes is 11:05:40, giving 110540. 23:50:10 plus 15 is
    // 00:05:10 and flagged past midnight. 23:54:59 plus 5 is 23:59:59, still the same day. 23:00
    // plus 60 is 00:00:00, which already counts as past midnight.
    const Case cases[] = {
        {QTime(10, 20, 15), 60, "112015", false}, {QTime(10, 50, 40), 15, "110540", false},
        {QTime(23, 50, 10), 15, "000510", true},  {QTime(23, 54, 59), 5, "235959", false},
        {QTime(23, 0, 0), 60, "000000", true},
    };
    for (const Case& c : cases) {
        const SnoozeResult r = SnoozeTime(c.now, c.minutes);
        EXPECT_EQ(r.time, QLatin1String(c.time)) << c.now.toString().toStdString();
        EXPECT_EQ(r.pastMidnight, c.pastMidnight) << c.now.toString().toStdString();
    }
}

class ReminderWindow : public AppFixture {
protected:
    // Runs one scan; `act` handles every reminder window that opens.
    void scan(const std::function<void(frmReminder&)>& act) { opened = ScanReminders(*app, act); }
    void choose(frmReminder& w, int option)
    {
        // Going by the outcomes below, index 0 turns the reminder off and clears its time, 1 marks
        // the task done, 2 removes it, 4 snoozes 15 minutes and 6 snoozes an hour.
        w.cmbOptions->setCurrentIndex(option);
        w.cmdOK->click();
    }

    QStringList opened;
};

// At 14:29:59 nothing fires. At 14:30:00 only task 1 fires, while task 2 at 15:00 and tomorrow's
// 000000 reminder do not. Dismissing clears both the flag and the time, so the next scan opens
// nothing and tomorrow's reminder is still on.
TEST_F(ReminderWindow, FiresOnceAtItsTimeOnlyOnItsDay)
{
    addTasks(Today(), {QStringLiteral("Tom & Jerry"), QStringLiteral("later")});
    addTasks(Today().addDays(1), {QStringLiteral("tomorrow")});
    db().SetReminder(Today(), 1, true, QStringLiteral("143000"));
    db().SetReminder(Today(), 2, true, QStringLiteral("150000"));
    db().SetReminder(Today().addDays(1), 1, true, QStringLiteral("000000"));

    clock.set(QDateTime(Today(), QTime(14, 29, 59)));
    scan([&](frmReminder& w) { choose(w, 0); });
    EXPECT_TRUE(opened.isEmpty());

    clock.set(QDateTime(Today(), QTime(14, 30, 0)));
    scan([&](frmReminder& w) {
        EXPECT_EQ(w.cmbOptions->currentIndex(), 0);
        EXPECT_EQ(w.beepCount(), 1);  // the first beep at once
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        // The time is shown in the locale's short format, without seconds.
        EXPECT_EQ(w.lblTime->text(), QLocale().toString(QTime(14, 30), QLocale::ShortFormat));
        choose(w, 0);
    });
    EXPECT_EQ(opened, QStringList{"Tom & Jerry"});  // shown as typed
    const auto t = db().FindTask(Today(), 1);
    EXPECT_FALSE(t->reminderUsed);
    EXPECT_EQ(t->reminderTime, EmptyFieldText());

    scan([&](frmReminder& w) { choose(w, 0); });
    EXPECT_TRUE(opened.isEmpty());  // never twice
    EXPECT_TRUE(db().FindTask(Today().addDays(1), 1)->reminderUsed);
}

TEST_F(ReminderWindow, DoneAndDeleteActOnTheTasksOwnDay)
{
    addTasks(Today(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    db().SetReminder(Today(), 1, true, QStringLiteral("090000"));
    db().SetReminder(Today(), 2, true, QStringLiteral("090000"));
    win().SetShownDate(Today().addDays(3));  // another day is shown
    win().RefreshDayList();

    int n = 0;
    // The first window marks "a" done and the second removes "b", both on today, although the main
    // window shows a day three days ahead.
    scan([&](frmReminder& w) { choose(w, n++ == 0 ? 1 : 2); });
    EXPECT_EQ(opened, (QStringList{"a", "b"}));
    EXPECT_EQ(daySubjects(Today()), (QStringList{"a", "c"}));
    EXPECT_TRUE(db().FindTask(Today(), 1)->done);
    // Marking done also turns the reminder off.
    EXPECT_FALSE(db().FindTask(Today(), 1)->reminderUsed);
}

TEST_F(ReminderWindow, SnoozePastMidnightAsksAndMovesOrClears)
{
    app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("PlaySound"), QStringLiteral("0"));
    addTasks(Today(), {QStringLiteral("stay"), QStringLiteral("night owl"), QStringLiteral("cleared")});
    addTasks(Today().addDays(1), {QStringLiteral("already there")});
    // Two reminders at 23:45:00 with the clock at 23:50:10, so both are due and both snoozes cross
    // midnight to 00:05:10.
    db().SetReminder(Today(), 2, true, QStringLiteral("234500"));
    db().SetReminder(Today(), 3, true, QStringLiteral("234500"));
    clock.set(QDateTime(Today(), QTime(23, 50, 10)));

    messages().setNextAnswer(MsgAnswer::Yes);
    // Answers are queued in order: Yes for the first window's question, No for the second.
    messages().setNextAnswer(MsgAnswer::No);
    scan([&](frmReminder& w) {
        EXPECT_EQ(w.beepCount(), 0);  // silent
        choose(w, 4);
    });
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(daySubjects(Today()), (QStringList{"stay", "cleared"}));
    EXPECT_EQ(daySubjects(Today().addDays(1)), (QStringList{"already there", "night owl"}));
    const auto moved = db().FindTask(Today().addDays(1), 2);
    EXPECT_TRUE(moved->reminderUsed);
    EXPECT_EQ(moved->reminderTime, QStringLiteral("000510"));
    // After "night owl" moved away, "cleared" is today's task 2, so this reads it.
    const auto cleared = db().FindTask(Today(), 2);
    EXPECT_FALSE(cleared->reminderUsed);
    EXPECT_EQ(cleared->reminderTime, EmptyFieldText());

    // Snoozed within the day: on again at the new time.
    addTasks(Today(), {QStringLiteral("nap")});
    // "nap" is today's third task. 10:20:15 plus an hour gives 112015.
    db().SetReminder(Today(), 3, true, QStringLiteral("102015"));
    clock.set(QDateTime(Today(), QTime(10, 20, 15)));
    scan([&](frmReminder& w) { choose(w, 6); });
    EXPECT_EQ(db().FindTask(Today(), 3)->reminderTime, QStringLiteral("112015"));
    EXPECT_TRUE(db().FindTask(Today(), 3)->reminderUsed);
}

// The question asked on OK belongs to the reminder window, so it opens above
// that always-on-top window instead of behind it.
TEST_F(ReminderWindow, ItsQuestionOpensAboveIt)
{
    app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("PlaySound"), QStringLiteral("0"));
    addTasks(Today(), {QStringLiteral("night owl")});
    db().SetReminder(Today(), 1, true, QStringLiteral("234500"));
    clock.set(QDateTime(Today(), QTime(23, 50, 10)));
    // With auto-answer off the question opens as a real QMessageBox, which the timer finds as the
    // active modal widget.
    messages().clearAutoAnswer();
    QWidget* owner = nullptr;
    scan([&](frmReminder& w) {
        // Armed before OK because the question blocks inside choose. The timer answers No from
        // inside that loop and records the box's parent.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                owner = box->parentWidget();
                box->button(QMessageBox::No)->click();
            }
        });
        choose(w, 4);
        EXPECT_EQ(owner, &w);
    });
    EXPECT_NE(owner, nullptr) << "no question was asked";
}

TEST_F(ReminderWindow, OpensWhileTheMainWindowIsHidden)
{
    // The window must appear with the main window hidden, and closing it must not show the main
    // window.
    win().hide();
    addTasks(Today(), {QStringLiteral("x")});
    db().SetReminder(Today(), 1, true, QStringLiteral("000000"));
    scan([&](frmReminder& w) {
        EXPECT_TRUE(w.isVisible());
        w.close();  // the close box: off, time kept
    });
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(win().isVisible());
    EXPECT_EQ(db().FindTask(Today(), 1)->reminderTime, QStringLiteral("000000"));
    EXPECT_FALSE(db().FindTask(Today(), 1)->reminderUsed);
}

TEST_F(ReminderWindow, ActsOnItsOwnTaskWhenMidnightRenumberedTheDayMeanwhile)
{
    const QDate tomorrow = Today().addDays(1);
    struct Case {
        ReminderChoice choice;
        QStringList today, tomorrow;
        bool reminderLeft;
    };
    const Case cases[] = {
        {ReminderChoice::Dismiss, {"done"}, {"ring", "other"}, false},
        {ReminderChoice::MarkDone, {"done"}, {"ring", "other"}, false},
        {ReminderChoice::Delete, {"done"}, {"other"}, false},
        {ReminderChoice::Snooze15, {"done"}, {"ring", "other"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.choice));
        // Each case starts from a fresh app. Inside the callback the carry-over runs before OK, so
        // each choice must still reach "ring", now task 1 of tomorrow, and must not touch today's
        // done task 1.
        startAfresh();
        addTasks(Today(), {QStringLiteral("done"), QStringLiteral("ring"), QStringLiteral("other")});
        db().SetDone(Today(), 1, true);
        db().SetReminder(Today(), 2, true, QStringLiteral("093000"));
        scan([&](frmReminder& w) {
            // The midnight carry-over while the window is open: "ring" is
            // now task 1 of tomorrow, and today's task 2 is gone.
            ops().CarryOverUndoneTasks(Today(), tomorrow);
            choose(w, int(c.choice));
        });
        EXPECT_EQ(daySubjects(Today()), c.today);
        EXPECT_EQ(daySubjects(tomorrow), c.tomorrow);
        EXPECT_TRUE(db().FindTask(Today(), 1)->done);
        if (c.choice == ReminderChoice::Delete)
            continue;
        const auto ring = db().FindTask(tomorrow, 1);
        EXPECT_EQ(ring->done, c.choice == ReminderChoice::MarkDone);
        EXPECT_EQ(ring->reminderUsed, c.reminderLeft);
        if (c.reminderLeft) {
            // Snooze 15 counts from the clock's time, giving 101500, and leaves the reminder on.
            EXPECT_EQ(ring->reminderTime, QStringLiteral("101500"));
        }
        // Tomorrow's task 2 is "other", whose reminder must stay off.
        EXPECT_FALSE(db().FindTask(tomorrow, 2)->reminderUsed);
    }
}

TEST_F(ReminderWindow, ATaskRemovedWhileItsWindowIsOpenIsReportedAndNothingIsWritten)
{
    addTasks(Today(), {QStringLiteral("ring"), QStringLiteral("other")});
    db().SetReminder(Today(), 1, true, QStringLiteral("093000"));
    scan([&](frmReminder& w) {
        // The task is removed inside the callback, so Delete finds nothing: a message says it no
        // longer exists and "other" stays untouched.
        ops().RemoveTask(Today(), 1);
        choose(w, int(ReminderChoice::Delete));
    });
    EXPECT_EQ(daySubjects(Today()), QStringList{"other"});
    ASSERT_FALSE(messages().shown().isEmpty());
    EXPECT_TRUE(messages().shown().last().text.contains(QLatin1String("no longer exists")));
}

// Another program holds the file longer than the wait allows: the scan
// tries again at a later tick instead of failing.
TEST_F(ReminderWindow, ABusyDatabaseIsScannedAgainLater)
{
    addTasks(Today(), {QStringLiteral("call back")});
    db().SetReminder(Today(), 1, true, QStringLiteral("090000"));
    clock.set(QDateTime(Today(), QTime(9, 0, 0)));
    {
        // A 50 ms busy timeout keeps the scan's wait short while the second connection holds an
        // exclusive transaction.
        QSqlQuery(db().connection()).exec(QStringLiteral("PRAGMA busy_timeout = 50"));
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(db().path());
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // While the file is locked the scan must neither throw nor open a window; the reminder
        // stays due for the next scan.
        EXPECT_NO_THROW(scan([&](frmReminder& w) { choose(w, 0); }));
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("COMMIT")));
        other.close();
    }
    // removeDatabase comes after `other` has gone out of scope at the block's end, as Qt requires
    // of a named connection.
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    scan([&](frmReminder& w) { choose(w, 0); });
    EXPECT_EQ(opened, QStringList{"call back"});
}

// Every choice of the reminder window is one step of the list's undo: the
// step names it, and undo puts the task back as the window found it.
TEST_F(ReminderWindow, EachChoiceIsUndoneByTheListsUndo)
{
    struct Case {
        ReminderChoice choice;
        QTime at;
        bool moveToTomorrow;
        const char* undoText;
    };
    const Case cases[] = {
        {ReminderChoice::Dismiss, QTime(9, 30), false, "U&ndo Turn Reminder Off"},
        {ReminderChoice::MarkDone, QTime(9, 30), false, "U&ndo Mark As Done"},
        {ReminderChoice::Delete, QTime(9, 30), false, "U&ndo Remove Task"},
        {ReminderChoice::Snooze15, QTime(9, 30), false, "U&ndo Snooze Reminder"},
        {ReminderChoice::Snooze15, QTime(23, 50), true, "U&ndo Snooze Reminder"},
        {ReminderChoice::Snooze15, QTime(23, 50), false, "U&ndo Turn Reminder Off"},
    };
    // A snapshot of today and tomorrow as lines of day of month, subject, done, reminder flag and
    // shown time. Undo must restore it exactly.
    const auto state = [this] {
        QStringList rows;
        for (const QDate& day : {Today(), Today().addDays(1)}) {
            for (const TaskRecord& t : db().DayTasks(day))
                rows << QStringLiteral("%1 %2 %3 %4 %5").arg(day.day()).arg(t.task).arg(t.done).arg(t.reminderUsed).arg(ShownFieldText(t.reminderTime));
        }
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undoText);
        startAfresh();
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("PlaySound"), QStringLiteral("0"));
        addTasks(Today(), {QStringLiteral("ring"), QStringLiteral("other")});
        // The reminder is set five minutes before the clock, so it is already due at c.at.
        db().SetReminder(Today(), 1, true, c.at.addSecs(-300).toString(QStringLiteral("HHmmss")));
        clock.set(QDateTime(Today(), c.at));
        QStringList found;
        scan([&](frmReminder& w) {
            found = state();
            // Only the 23:50 cases cross midnight with Snooze 15 and ask the question. Yes moves
            // the task and keeps the snooze, while No turns the reminder off, so that step is
            // named Turn Reminder Off.
            if (c.at.hour() == 23)
                messages().setNextAnswer(c.moveToTomorrow ? MsgAnswer::Yes : MsgAnswer::No);
            choose(w, int(c.choice));
        });
        ASSERT_FALSE(found.isEmpty());
        // The choice must change the snapshot, or a restored state would prove nothing about undo.
        ASSERT_NE(state(), found);
        auto* undo = win().findChild<QAction*>(QStringLiteral("mnuUndoChange"));
        EXPECT_EQ(undo->text(), QLatin1String(c.undoText));
        ASSERT_TRUE(trigger("mnuUndoChange"));
        EXPECT_EQ(state(), found);
    }
}
