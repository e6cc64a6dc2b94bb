/*
 * Tests TaskCommands, which runs each change to the task database as one named undo step in
 * UndoHistory. The fixture builds the database, the undo history and the commands in a temporary
 * home and seeds three tasks on Yesterday and one on Today. Commands return Done; Waiting when
 * another program holds the file; or Failed after an engine error. Waiting commands stay queued in
 * order until retryNow finds the file free, and errors go to the reporter set in SetUp, which
 * collects them in a list.
 */
#include "commands/TaskCommands.h"

#include "common/TempHome.h"
#include "common/WaitFor.h"
#include "common/WriteLock.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"
#include "store/UndoHistory.h"

#include <QSqlQuery>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace tivomar;

namespace {

// 2024 is a leap year, so the day after Yesterday is 29 February, and snoozing a Yesterday task to
// the next day lands it on Today.
const QDate Yesterday(2024, 2, 28);
const QDate Today(2024, 2, 29);

class TaskCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.CreateTaskDatabase();
        // A held file answers at once: the tests need not wait out the real timeout.
        db.setBusyTimeout(20);
        // The commands hold references to db, ops and the undo history, so undo must exist first;
        // because commands is declared after undo, it is destroyed before it.
        undo = std::make_unique<UndoHistory>(db);
        commands = std::make_unique<TaskCommands>(db, ops, *undo);
        commands->setErrorReporter([this](const QString& text) { reported << text; });
        // Yesterday gets Standup, Write report and a done Paid rent at orders 1 to 3; Today's
        // Standup is the only seeded task with a time (091500), and it is the one the reminder
        // checks read.
        ops.AddTaskRecord(QStringLiteral("Standup"), Yesterday, 3, 0, false, QString(), 1, false);
        ops.AddTaskRecord(QStringLiteral("Write report"), Yesterday, 3, 0, false, QString(), 2, false);
        ops.AddTaskRecord(QStringLiteral("Paid rent"), Yesterday, 3, 0, false, QString(), 3, true);
        ops.AddTaskRecord(QStringLiteral("Standup"), Today, 3, 0, true, QStringLiteral("091500"), 1, false);
    }

    // Dereferences the found task directly, so the day and order must name a task that exists.
    qint64 keyOf(const QDate& day, int orderId) { return db.FindTask(day, orderId)->key; }
    QStringList subjects(const QDate& day)
    {
        QStringList list;
        for (const TaskRecord& t : db.DayTasks(day))
            list << t.task + (t.done ? QStringLiteral(" (done)") : QString());
        return list;
    }
    void addTemplate(const QString& text)
    {
        ops.AddTaskRecord(text, RecurrentTemplateDate(), 3, 0, false, QString(),
                          ops.NextOrderId(RecurrentTemplateDate()), false);
    }

    // Members initialise in declaration order: the path needs home, the database needs the path,
    // and ops needs the database.
    TempHome home;
    QString path = home.file(QString::fromLatin1(TaskDatabase::FileName));
    TaskDatabase db{path};
    DayListOps ops{db};
    std::unique_ptr<UndoHistory> undo;
    std::unique_ptr<TaskCommands> commands;
    QStringList reported;
};

// Each command a window or the reminder window gives is one undo step that
// takes the store back exactly and forward again.
TEST_F(TaskCommandsTest, EveryCommandIsOneUndoStep)
{
    struct Case {
        const char* name;
        std::function<CommandOutcome()> run;
        QStringList yesterdayAfter;
        QStringList todayAfter;
    };
    const QStringList yesterday = {"Standup", "Write report", "Paid rent (done)"};
    const QStringList today = {"Standup"};
    // AddTask with true puts the new task first on the day ("Call Bob" before "Standup"); the
    // busy-file test passes false, and the task goes last.
    const Case cases[] = {
        {"Remove Task", [this] { return commands->RemoveTasks({keyOf(Yesterday, 2)}); },
         {"Standup", "Paid rent (done)"}, today},
        {"Mark As Done", [this] { return commands->MarkDoneAndQuiet(keyOf(Today, 1), "Mark As Done"); },
         yesterday, {"Standup (done)"}},
        {"Snooze Reminder", [this] {
             // Snoozing Yesterday's Write report takes it off that day and appends it to Today.
             return commands->SnoozeToNextDay(keyOf(Yesterday, 2), "000500", "Snooze Reminder"); },
         {"Standup", "Paid rent (done)"}, {"Standup", "Write report"}},
        {"Turn Reminder Off", [this] {
             return commands->SetReminder(keyOf(Today, 1), false, QString(), "Turn Reminder Off"); },
         yesterday, today},
        {"Move Task Down", [this] { return commands->ShiftTask(keyOf(Yesterday, 1), false); },
         {"Write report", "Standup", "Paid rent (done)"}, today},
        {"Add Task", [this] {
             TaskValues v;
             v.subject = "Call Bob";
             return commands->AddTask(Today, v, true); },
         yesterday, {"Call Bob", "Standup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList allBefore = subjects(Yesterday) + subjects(Today);
        // The reminder flag is checked separately, since Turn Reminder Off changes no subject.
        const bool reminderBefore = db.FindTask(Today, 1)->reminderUsed;
        ASSERT_EQ(c.run(), CommandOutcome::Done);
        EXPECT_EQ(subjects(Yesterday), c.yesterdayAfter);
        EXPECT_EQ(subjects(Today), c.todayAfter);
        EXPECT_EQ(undo->undoName(), QString::fromLatin1(c.name));
        ASSERT_EQ(commands->Undo(), CommandOutcome::Done);
        EXPECT_EQ(subjects(Yesterday) + subjects(Today), allBefore);
        EXPECT_EQ(db.FindTask(Today, 1)->reminderUsed, reminderBefore);
        ASSERT_EQ(commands->Redo(), CommandOutcome::Done);
        EXPECT_EQ(subjects(Today), c.todayAfter);
        // Undoing once more returns the store to the seeded state, so each row starts from the
        // same tasks.
        ASSERT_EQ(commands->Undo(), CommandOutcome::Done);
    }
    EXPECT_TRUE(reported.isEmpty());
}

// Another program holds the file: the command is kept, later ones queue
// behind it in order, and all of them land once the file is free.
TEST_F(TaskCommandsTest, ABusyFileKeepsCommandsInOrderUntilItIsFree)
{
    QSignalSpy waiting(commands.get(), &TaskCommands::waitingChanged);
    const qint64 report = keyOf(Yesterday, 2);
    {
        // The lock lasts until the end of this block, and each command issued inside it returns
        // Waiting.
        WriteLock other(path);
        TaskValues v;
        v.subject = QStringLiteral("Call Bob");
        EXPECT_EQ(commands->AddTask(Today, v, false), CommandOutcome::Waiting);
        EXPECT_EQ(commands->MoveTasksToDate({report}, Today), CommandOutcome::Waiting);
        EXPECT_EQ(commands->SaveNotes(report, QStringLiteral("{\\rtf1 typed while held}")), CommandOutcome::Waiting);
        // waitingNotes gives the queued text before it reaches the database.
        EXPECT_EQ(commands->waitingNotes(report), QStringLiteral("{\\rtf1 typed while held}"));
        // Retrying while the lock is still held leaves everything queued and the day unchanged.
        commands->retryNow();
        EXPECT_TRUE(commands->waiting());
        EXPECT_EQ(subjects(Today), QStringList{"Standup"});
    }
    commands->retryNow();
    EXPECT_FALSE(commands->waiting());
    // The queued commands land in the order they were issued: the added task first, then the moved
    // report after it.
    EXPECT_EQ(subjects(Today), (QStringList{"Standup", "Call Bob", "Write report"}));
    EXPECT_EQ(db.TaskNotesByKey(report), QStringLiteral("{\\rtf1 typed while held}"));
    // waitingChanged fires once on entering the waiting state and once on leaving it, with true
    // and then false.
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_TRUE(waiting.at(0).at(0).toBool());
    EXPECT_FALSE(waiting.at(1).at(0).toBool());
    // Each kept command is still its own step.
    EXPECT_EQ(undo->undoName(), QStringLiteral("Move Task"));
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(TaskCommandsTest, AnEngineErrorRollsBackReportsOnceAndNeverThrows)
{
    int calls = 0;
    // The body removes a task and then fails on a missing table; Run must undo the removal and not
    // call the body again.
    const CommandOutcome outcome = commands->Run(QStringLiteral("Broken"), [&] {
        ++calls;
        ops.RemoveTask(Yesterday, 1);
        QSqlQuery q(db.connection());
        if (!q.exec(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")))
            db.fail(QStringLiteral("write to"), q.lastError());
    });
    EXPECT_EQ(outcome, CommandOutcome::Failed);
    EXPECT_EQ(calls, 1);
    // The removal is rolled back with the failed step, and neither an undo step nor a queued
    // command remains.
    EXPECT_EQ(subjects(Yesterday), (QStringList{"Standup", "Write report", "Paid rent (done)"}));
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(commands->waiting());
    // Told from the event loop, once.
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return !reported.isEmpty();
    }, 2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().contains(path)) << qPrintable(reported.first());
}

TEST_F(TaskCommandsTest, GetUndoneTasksLeavesARecurrentCopyThatTodayAlreadyHas)
{
    // Today already has a Standup, so with this template Yesterday's unfinished Standup stays
    // behind; Write report moves, and the done Paid rent stays.
    addTemplate(QStringLiteral("0]Standup"));
    ASSERT_EQ(commands->GetUndoneTasks(Today), CommandOutcome::Done);
    EXPECT_EQ(subjects(Today), (QStringList{"Standup", "Write report"}));
    EXPECT_EQ(subjects(Yesterday), (QStringList{"Standup", "Paid rent (done)"}));
    commands->Undo();
    // Without the template, a task of the same subject is an ordinary task and comes along.
    commands->RemoveTasks({keyOf(RecurrentTemplateDate(), 1)});
    ASSERT_EQ(commands->GetUndoneTasks(Today), CommandOutcome::Done);
    // Without the template, both unfinished Yesterday tasks come along, leaving Today with two
    // Standups.
    EXPECT_EQ(subjects(Today), (QStringList{"Standup", "Standup", "Write report"}));
}

}  // namespace
