/*
 * Checks the main window's day list against the store: how rows look, which commands the selection
 * enables, how the selection survives a rebuild, and where the keyboard focus goes. Tasks are
 * written straight to the store with chosen order ids, priorities, categories and done flags.
 * RefreshDayList then makes the view read them, and the model's roles are inspected row by row.
 * Commands are fired by action name, by toolbar button index or by key, and their effect is read
 * back through daySubjects(), the stored order, and compared with rowTexts(). Questions are
 * answered ahead through messages(), which also records what was asked.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include "base/DateText.h"
#include "common/AppFixture.h"
#include "mainwindow/DayListModel.h"
#include "widgets/IconButton.h"

using namespace tivomar;

namespace {

// Builds the subjects Task 1 to Task n in order; zero or less gives an empty list.
QStringList subjects(int n)
{
    QStringList s;
    for (int i = 1; i <= n; ++i)
        s << QStringLiteral("Task %1").arg(i);
    return s;
}

}  // namespace

class DayListView : public AppFixture {};

TEST_F(DayListView, EmptyTodayDisablesTaskCommandsAndTheTodayButton)
{
    // A fresh fixture shows today with no rows, so every command that needs a selected task is
    // off.
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(win().listTitle()->text(),
              QStringLiteral("To-Do List for ") + DateText(Today()));
    for (const char* name : {"mnuEditTask", "mnuRemoveTask", "mnuMoveUp", "mnuMoveDown",
                             "mnuMoveToNextDay", "mnuMarkAsDone", "mnuBatchModify"})
        EXPECT_FALSE(win().findChild<QAction*>(QLatin1String(name))->isEnabled()) << name;
    // Toolbar button 7 is off while today is shown. Stepping back a day turns it on, and clicking
    // it returns to today.
    EXPECT_FALSE(win().toolbarButton(7)->isEnabled());

    QTest::keyClick(&list(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(win().ShownDate(), Today().addDays(-1));
    EXPECT_TRUE(win().toolbarButton(7)->isEnabled());
    win().toolbarButton(7)->click();
    EXPECT_EQ(win().ShownDate(), Today());
}

TEST_F(DayListView, RowsFollowOrderShowRowsBehindAGapAndShowCategoryLook)
{
    // 1: Work, 2: category 0, 3: a removed category, 5 behind a gap at 4
    // (shown, and renumbered 4).
    ops().AddTaskRecord(QStringLiteral("work"), Today(), 5, 1, false, QString(), 1, false);
    ops().AddTaskRecord(QStringLiteral("none"), Today(), 1, 0, false, QString(), 2, false);
    // The category is added and removed at once, so the task at order 3 points at a category that
    // no longer exists.
    const int gone = db().AddCategory(QStringLiteral("Gone"), 0x00FF00);
    db().RemoveCategory(gone);
    ops().AddTaskRecord(QStringLiteral("removed"), Today(), 3, gone, false, QString(), 3, false);
    // This task has order 5 with nothing at 4, and it is still listed, fourth.
    ops().AddTaskRecord(QStringLiteral("hidden"), Today(), 3, 1, false, QString(), 5, false);
    win().RefreshDayList();

    ASSERT_EQ(rowTexts(), (QStringList{"work", "none", "removed", "hidden"}));
    const QModelIndex work = row(0);
    EXPECT_EQ(work.data(DayListModel::OrderIdRole).toInt(), 1);
    EXPECT_EQ(work.siblingAtColumn(1).data().toString(), QStringLiteral("Work"));
    // Work is shown in red, icon key p5 follows priority 5, and undone rows are bold.
    EXPECT_EQ(work.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(work.data(DayListModel::IconKeyRole).toString(), QStringLiteral("p5"));
    EXPECT_TRUE(work.data(Qt::FontRole).value<QFont>().bold());
    // Rows with category 0 or with the removed category show no category name, stay bold, and do
    // not take the removed category's green.
    for (int r : {1, 2}) {
        EXPECT_TRUE(row(r).siblingAtColumn(1).data().toString().isEmpty());
        EXPECT_TRUE(row(r).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_NE(row(r).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
    }
    // The first row of a fresh list is selected.
    EXPECT_TRUE(rowSelected(0));
}

TEST_F(DayListView, DoneRowIsTickedGreyNotBoldWithTheDoneIcon)
{
    // This task has priority 4 and is already done.
    ops().AddTaskRecord(QStringLiteral("finished"), Today(), 4, 1, false, QString(), 1, true);
    win().RefreshDayList();
    const QModelIndex done = row(0);
    EXPECT_EQ(done.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(done.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(done.siblingAtColumn(1).data(Qt::FontRole).value<QFont>().bold());
    // A done row takes icon key p6 whatever its priority, and it uses the palette's disabled text
    // colour.
    EXPECT_EQ(done.data(DayListModel::IconKeyRole).toString(), QStringLiteral("p6"));
    EXPECT_EQ(done.data(Qt::ForegroundRole).value<QColor>(), list().palette().color(QPalette::Disabled, QPalette::Text));
}

TEST_F(DayListView, CommandStateFollowsTheSelection)
{
    addTasks(Today(), subjects(3));
    win().RefreshDayList();
    auto enabled = [&](const char* n) { return win().findChild<QAction*>(QLatin1String(n))->isEnabled(); };

    // On the first row, Move Up and toolbar button 5 are off; on the last row, Move Down and
    // button 6 are off.
    selectRows({0});
    EXPECT_FALSE(enabled("mnuMoveUp"));
    EXPECT_TRUE(enabled("mnuMoveDown"));
    EXPECT_FALSE(win().toolbarButton(5)->isEnabled());

    selectRows({2});
    EXPECT_TRUE(enabled("mnuMoveUp"));
    EXPECT_FALSE(enabled("mnuMoveDown"));
    EXPECT_FALSE(win().toolbarButton(6)->isEnabled());

    // With two rows selected, Edit and the single moves are off, while commands that work on many
    // tasks stay on. Toolbar button 2, which removes in a later test, stays on, and button 1 is
    // off.
    selectRows({0, 1});
    for (const char* n : {"mnuEditTask", "mnuMoveUp", "mnuMoveDown"})
        EXPECT_FALSE(enabled(n)) << n;
    for (const char* n : {"mnuRemoveTask", "mnuMoveToNextDay", "mnuMoveToPreviousDay", "mnuMoveToDay",
                          "mnuMarkAsDone", "mnuMarkAsUndone", "mnuBatchModify"})
        EXPECT_TRUE(enabled(n)) << n;
    EXPECT_FALSE(win().toolbarButton(1)->isEnabled());
    EXPECT_TRUE(win().toolbarButton(2)->isEnabled());
}

TEST_F(DayListView, SelectionIsKeptByPositionUnlessTheListShrinks)
{
    addTasks(Today(), subjects(5));
    win().RefreshDayList();
    // Rows 1 and 2 hold order ids 2 and 3; marking them done keeps the same positions selected.
    selectRows({1, 2});
    ASSERT_TRUE(trigger("mnuMarkAsDone"));
    EXPECT_EQ(db().FindTask(Today(), 2)->done, true);
    EXPECT_EQ(db().FindTask(Today(), 3)->done, true);
    EXPECT_EQ(selectedTexts(), (QStringList{"Task 2", "Task 3"}));

    // Moving two of them away shortens the list: only the first row stays selected.
    ASSERT_TRUE(trigger("mnuMoveToNextDay"));
    // Five rows less two leaves three. The selection does not keep its positions and falls back to
    // the first row alone.
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(win().CountSelectedTasks(), 1);
    EXPECT_TRUE(rowSelected(0));
    EXPECT_EQ(daySubjects(Today().addDays(1)), (QStringList{"Task 2", "Task 3"}));
}

TEST_F(DayListView, RemoveAsksSingularOrPluralAndKeepsTheDayDense)
{
    addTasks(Today(), subjects(5));
    win().RefreshDayList();

    selectRows({1});
    messages().setNextAnswer(MsgAnswer::No);
    // With one row selected, Delete asks in the singular, and No leaves all five tasks.
    QTest::keyClick(&list(), Qt::Key_Delete);
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown().last().text, QStringLiteral("Are you sure want to remove this task?"));
    EXPECT_EQ(messages().shown().last().title, QStringLiteral("Remove Task"));
    EXPECT_EQ(daySubjects(Today()).size(), 5);

    // Rows 0, 2 and 4 are Task 1, Task 3 and Task 5. After Yes, only Task 2 and Task 4 remain, and
    // the list matches the store.
    selectRows({0, 2, 4});
    messages().setNextAnswer(MsgAnswer::Yes);
    win().toolbarButton(2)->click();
    EXPECT_EQ(messages().shown().last().text, QStringLiteral("Are you sure want to remove 3 tasks?"));
    EXPECT_EQ(messages().shown().last().title, QStringLiteral("Remove Tasks"));
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Task 2", "Task 4"}));
    EXPECT_EQ(rowTexts(), daySubjects(Today()));
}

TEST_F(DayListView, AltArrowsMoveTheRowAndFollowIt)
{
    addTasks(Today(), subjects(3));
    win().RefreshDayList();
    selectRows({0});

    QTest::keyClick(&list(), Qt::Key_Up, Qt::AltModifier);  // first row: not reachable
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Task 1", "Task 2", "Task 3"}));

    // Two Alt+Down presses take Task 1 from order 1 to order 3. The selection follows it, and Move
    // Down is then off because it is the last row.
    QTest::keyClick(&list(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&list(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Task 2", "Task 3", "Task 1"}));
    EXPECT_EQ(win().SelectedOrderId(), 3);
    EXPECT_EQ(win().CountSelectedTasks(), 1);
    EXPECT_FALSE(action("mnuMoveDown")->isEnabled());
}

TEST_F(DayListView, TickingAskAboutTheReminderAndMovesDoneTasksWhenAsked)
{
    // MoveDoneTasks set to 1 makes a ticked task go to the end of the day.
    app->settings().WriteSetting(QStringLiteral("General"), QStringLiteral("MoveDoneTasks"), QStringLiteral("1"));
    addTasks(Today(), subjects(4));
    // Order 2 gets an active reminder at 143000, so ticking it asks first.
    db().SetReminder(Today(), 2, true, QStringLiteral("143000"));
    win().RefreshDayList();

    messages().setNextAnswer(MsgAnswer::No);
    tick(1, true);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown().last().text,
              QStringLiteral("This task has activated reminder. Do you want to turn it off?"));
    // Task 2 was ticked and moved from order 2 to order 4, and the selection follows it to order
    // 4.
    EXPECT_EQ(daySubjects(Today()), (QStringList{"Task 1", "Task 3", "Task 4", "Task 2"}));
    const auto moved = db().FindTask(Today(), 4);
    EXPECT_TRUE(moved->done);
    EXPECT_TRUE(moved->reminderUsed);  // "No" keeps it
    EXPECT_EQ(win().SelectedOrderId(), 4);

    // Unticking (the space key on the row, as the view hands it on) asks
    // nothing and moves nothing.
    selectRows({3});
    // Space on the last row unticks it. The single earlier question is still the only one, and the
    // task stays last.
    QTest::keyClick(&list(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages().shown().size(), 1);
    EXPECT_FALSE(db().FindTask(Today(), 4)->done);
    EXPECT_EQ(daySubjects(Today()).last(), QStringLiteral("Task 2"));
}

TEST_F(DayListView, PriorityAndCarryOverCommandsWriteTheDatabase)
{
    addTasks(Today().addDays(-1), {QStringLiteral("old undone"), QStringLiteral("old done")});
    // Yesterday's order 2 is done, so only old undone is carried over, and it goes after today's
    // own task.
    db().SetDone(Today().addDays(-1), 2, true);
    addTasks(Today(), {QStringLiteral("today")});
    win().RefreshDayList();

    ASSERT_TRUE(trigger("mnuGetUnfinishedTasksFromYesterday"));
    EXPECT_EQ(rowTexts(), (QStringList{"today", "old undone"}));
    EXPECT_EQ(daySubjects(Today().addDays(-1)), (QStringList{"old done"}));

    selectRows({0, 1});
    // Highest sets priority 5 on both selected tasks, order ids 1 and 2.
    ASSERT_TRUE(trigger("mnuHighest"));
    for (int id : {1, 2})
        EXPECT_EQ(db().FindTask(Today(), id)->priority, 5);
}

TEST_F(DayListView, UnicodeSubjectsSurviveMovesBetweenDays)
{
    // One subject holds quotes, an apostrophe, markup and three scripts, to check nothing is
    // escaped or cut on the way.
    const QString subject = QStringLiteral("\"Quote\" it's <b>Ärger</b> Ωμέγα 日本語");
    addTasks(Today(), {subject});
    win().RefreshDayList();
    selectRows({0});
    ASSERT_TRUE(trigger("mnuMoveToPreviousDay"));
    EXPECT_EQ(daySubjects(Today().addDays(-1)), QStringList{subject});
    // Toolbar button 3 shows the day that now holds the moved task, and the row reads back
    // unchanged.
    win().toolbarButton(3)->click();
    EXPECT_EQ(rowTexts(), QStringList{subject});
}

TEST_F(DayListView, MovingFromAnEmptyListSaysSo)
{
    // Called with no rows at all, the move shows a warning.
    win().MoveSelectedToDate(Today().addDays(1));
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown().last().text, QStringLiteral("No task to move!"));
    EXPECT_EQ(messages().shown().last().icon, MsgIcon::Warning);
}

// The keys reach the list, not the date field, and the keyboard's row is
// the selected one after the list was built again.
TEST_F(DayListView, TheListHasTheKeysAndTheCurrentRowFollowsTheSelection)
{
    addTasks(Today(), {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4")});
    win().RefreshDayList();
    win().show();
    QApplication::setActiveWindow(&win());
    ASSERT_TRUE(waitUntil([&] { return win().isActiveWindow(); }));
    // At start the list, not the date field, has the keyboard focus.
    EXPECT_EQ(QApplication::focusWidget(), &list()) << "at start";

    selectRows({2});
    // Changing the priority of order 3, the selected row, rebuilds the list. The current row must
    // stay row 2 so that Down reaches T4.
    db().SetPriority(Today(), 3, 5);  // the list is built again from the store
    EXPECT_EQ(list().currentIndex().row(), 2);
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(list().currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("T4"));

    // Focus is put on the date field while the window is hidden; showing it again must hand the
    // keys back to the list.
    win().hide();
    win().dateField()->setFocus();
    win().show();
    QApplication::setActiveWindow(&win());
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &list(); })) << "after hiding and showing";
}
