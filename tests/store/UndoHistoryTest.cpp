/*
 * Checks that UndoHistory turns each recorded change to the task list into one step that undo and
 * redo restore exactly. SetUp builds the same five tasks over two days for every test. Changes are
 * wrapped in an UndoHistory::Recording scope, and the end of that scope closes the step.
 * Whole-table dumps taken before, after, and across Undo and Redo are compared. The tests also
 * check that work outside a Recording survives undo, that steps undo in reverse order, that a new
 * step drops the redo, that rolled-back or empty steps leave nothing, and how reused row keys and
 * column writes are handled.
 */
#include "common/TempHome.h"
#include "store/DayCleaner.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <functional>

using namespace tivomar;

namespace {

// Fixed, adjacent dates keep every run and every dump the same, and give carry-over and moves a
// day before and a day after.
const QDate Yesterday(2024, 2, 28);
const QDate Today(2024, 2, 29);

// Every task row with its key and every field, so a restore that is off by
// one field, one position or one key shows.
QStringList dump(TaskDatabase& db)
{
    QSqlQuery q(db.connection());
    // Ordering by rowid makes the lists compare position by position, and the key is the first
    // field. A row restored under another key therefore moves or changes, and the comparison
    // fails.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT rowid, * FROM Tivomars ORDER BY rowid")));
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << fields.join(u'|');
    }
    return rows;
}

class UndoHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The history is made after the schema exists and before the seed rows. Those rows are
        // added outside any Recording, so they give the history no step to undo.
        db.CreateTaskDatabase();
        history = std::make_unique<UndoHistory>(db);
        // Yesterday: an undone task with notes and a reminder, a done one,
        // another undone one. Today: two tasks.
        ops.AddTaskRecord(QStringLiteral("Call Ann"), Yesterday, 5, 1, true, QStringLiteral("093000"), 1, false);
        ops.AddTaskRecord(QStringLiteral("Paid rent"), Yesterday, 3, 2, false, QString(), 2, true);
        ops.AddTaskRecord(QStringLiteral("Write report"), Yesterday, 1, 3, false, QString(), 3, false);
        ops.AddTaskRecord(QStringLiteral("Shop"), Today, 3, 1, false, QString(), 1, false);
        ops.AddTaskRecord(QStringLiteral("Gym"), Today, 2, 2, false, QString(), 2, true);
        // Notes go on two rows, so removal, moves and key reuse are all checked for carrying notes
        // along.
        db.SetNotes(Yesterday, 1, QStringLiteral("{\\rtf1 number 0123}"));
        db.SetNotes(Today, 2, QStringLiteral("{\\rtf1 legs}"));
    }

    // Dereferences the lookup without a check, so the task must exist at that position on that
    // day.
    qint64 keyOf(const QDate& day, int orderId) { return db.FindTask(day, orderId)->key; }

    // Declared before db because members are built in declaration order, and the database path is
    // built from this temporary home.
    TempHome home;
    TaskDatabase db{home.file(QString::fromLatin1(TaskDatabase::FileName))};
    DayListOps ops{db};
    // Made in SetUp, after CreateTaskDatabase, rather than built as a plain member.
    std::unique_ptr<UndoHistory> history;
};

// Pairs a step name with the change made under it. The name is also what undoName and redoName
// must report.
struct UndoCase {
    const char* name;
    std::function<void(TaskDatabase&, DayListOps&)> action;
};

}  // namespace

TEST_F(UndoHistoryTest, EveryListChangeIsUndoneAndRedoneExactly)
{
    // The cases cover each kind of list change, including one that spans two days in one
    // transaction, the day cleaner and carry-over.
    const UndoCase cases[] = {
        {"add at the end", [](TaskDatabase&, DayListOps& o) {
             o.AddTaskRecord(QStringLiteral("New"), Today, 4, 2, true, QStringLiteral("120000"), 3, false);
         }},
        {"add at the top", [](TaskDatabase&, DayListOps& o) {
             o.InsertTaskAtTop(QStringLiteral("First"), Today, 3, 1, false, QString(), false);
         }},
        {"edit", [](TaskDatabase& d, DayListOps&) {
             // The edit also clears the reminder, so undo must give the row back its reminder flag
             // and time, not only its subject.
             TaskRecord t = *d.FindTask(Yesterday, 1);
             t.task = QStringLiteral("Call Bob");
             t.reminderUsed = false;
             t.reminderTime = EmptyFieldText();
             d.UpdateTask(Yesterday, 1, t);
         }},
        {"edit subject and notes", [](TaskDatabase& d, DayListOps&) {
             TaskRecord t = *d.FindTask(Yesterday, 1);
             t.task = QStringLiteral("Call Ann again");
             d.UpdateTask(Yesterday, 1, t);
             // Subject and notes change in two separate calls inside one Recording. Undo must
             // bring both back as a single step.
             d.SetNotes(Yesterday, 1, QStringLiteral("{\\rtf1 new number}"));
         }},
        {"remove two with notes", [](TaskDatabase&, DayListOps& o) { o.RemoveTasks(Yesterday, {3, 1}); }},
        {"done", [](TaskDatabase&, DayListOps& o) { o.ApplyToTasks(Today, {1, 2}, TaskField::Done, 1); }},
        {"priority", [](TaskDatabase&, DayListOps& o) { o.ApplyToTasks(Yesterday, {1, 3}, TaskField::Priority, 4); }},
        {"category", [](TaskDatabase&, DayListOps& o) { o.ApplyToTasks(Today, {2}, TaskField::Category, 3); }},
        {"shift", [](TaskDatabase&, DayListOps& o) { o.ShiftTask(Yesterday, false, 1); }},
        {"drag and drop", [](TaskDatabase&, DayListOps& o) { o.MoveTaskTo(Yesterday, 3, 1); }},
        {"move to another day", [](TaskDatabase&, DayListOps& o) { o.MoveTasksToDate(Yesterday, Today, {1, 3}); }},
        {"sort", [](TaskDatabase&, DayListOps& o) { o.ReorderDay(Yesterday, {3, 1, 2}); }},
        {"batch over two days", [](TaskDatabase& d, DayListOps& o) {
             // A committed transaction wraps changes on both days, and the whole batch must still
             // be one step.
             TaskDatabase::Transaction t(d);
             o.ApplyToTasks(Yesterday, {2}, TaskField::Category, 1);
             o.MoveTasksToDate(Today, Yesterday, {1});
             t.commit();
         }},
        {"task cleaner", [](TaskDatabase& d, DayListOps&) { RemoveDayRange(d, Yesterday, Today); }},
        {"carry-over", [](TaskDatabase&, DayListOps& o) { o.CarryOverUndoneTasks(Yesterday, Today); }},
    };
    // Each case starts from the SetUp state, because every case ends with an undo back to before
    // and a clear. No case sees another's change or step.
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = dump(db);
        {
            // The closing brace destroys the Recording, which ends the step before the after dump
            // is taken.
            UndoHistory::Recording r(*history, QString::fromLatin1(c.name));
            c.action(db, ops);
        }
        const QStringList after = dump(db);
        // Guards against a case that changes nothing, which would let every later equality pass
        // trivially.
        ASSERT_NE(after, before);
        ASSERT_TRUE(history->canUndo());
        EXPECT_EQ(history->undoName(), QString::fromLatin1(c.name));

        EXPECT_FALSE(history->Undo().isEmpty());
        EXPECT_EQ(dump(db), before);
        EXPECT_EQ(history->redoName(), QString::fromLatin1(c.name));
        // Redo and then undo again show that the step replays both ways, not just once.
        history->Redo();
        EXPECT_EQ(dump(db), after);
        history->Undo();
        EXPECT_EQ(dump(db), before);
        history->clear();
    }
}

TEST_F(UndoHistoryTest, StepsUndoInReverseOrderAndANewStepDropsTheRedo)
{
    const QStringList start = dump(db);
    {
        UndoHistory::Recording r(*history, QStringLiteral("Move"));
        // The moved task goes after today's two tasks and becomes position 3, which the next step
        // removes.
        ops.MoveTasksToDate(Yesterday, Today, {1});
    }
    const QStringList afterMove = dump(db);
    {
        UndoHistory::Recording r(*history, QStringLiteral("Remove"));
        ops.RemoveTask(Today, 3);  // the task just moved
    }
    history->Undo();
    EXPECT_EQ(dump(db), afterMove);
    history->Undo();
    EXPECT_EQ(dump(db), start);
    EXPECT_FALSE(history->canUndo());

    // Redo brings the move back and leaves the removal waiting to be redone. Recording a new step
    // must discard it.
    history->Redo();
    {
        UndoHistory::Recording r(*history, QStringLiteral("Done"));
        ops.ApplyToTasks(Today, {1}, TaskField::Done, 1);
    }
    EXPECT_FALSE(history->canRedo());
    EXPECT_EQ(history->undoName(), QStringLiteral("Done"));
}

TEST_F(UndoHistoryTest, WorkOutsideAStepIsKeptAndNothingIsRecordedForIt)
{
    // Taken by key before the step, so the task can still be found after later changes.
    const qint64 call = keyOf(Yesterday, 1);
    {
        UndoHistory::Recording r(*history, QStringLiteral("Edit"));
        ops.ApplyToTasks(Yesterday, {1}, TaskField::Priority, 2);
    }
    // Notes typed later, and a task removed by the reminder window.
    db.SetNotesByKey(call, QStringLiteral("{\\rtf1 typed later}"));
    ops.RemoveTask(Today, 1);
    // Confirms a step exists, so the checks below test the undo and not an empty history.
    EXPECT_FALSE(history->undoName().isEmpty());
    history->Undo();
    // The priority returns to its seed value of 5, while the later notes and the later removal
    // stay. Undo reverts only what the step recorded.
    EXPECT_EQ(db.TaskByKey(call)->priority, 5);
    EXPECT_EQ(db.TaskNotesByKey(call), QStringLiteral("{\\rtf1 typed later}"));
    EXPECT_EQ(db.DayTasks(Today).size(), 1);
}

TEST_F(UndoHistoryTest, AStepRolledBackOrChangingNothingLeavesNoStep)
{
    {
        UndoHistory::Recording r(*history, QStringLiteral("Failed"));
        // The transaction is opened inside the Recording, so it is destroyed first and its
        // rollback happens before the step closes.
        TaskDatabase::Transaction t(db);
        ops.RemoveTask(Today, 1);
        // no commit: rolled back
    }
    {
        UndoHistory::Recording r(*history, QStringLiteral("Nothing"));
        ops.ApplyToTasks(Today, {1}, TaskField::Priority, 3);  // already 3
    }
    // Neither block may leave a step: the rollback restores the rows, and the second block changes
    // no value.
    EXPECT_FALSE(history->canUndo());
}

TEST_F(UndoHistoryTest, ARemovedTaskWhoseKeyWasReusedComesBackUnderANewKey)
{
    const qint64 gym = keyOf(Today, 2);  // the highest key
    {
        UndoHistory::Recording r(*history, QStringLiteral("Remove"));
        ops.RemoveTask(Today, 2);
    }
    // Added outside the history; SQLite hands out the freed key again.
    ops.AddTaskRecord(QStringLiteral("Other"), Today, 3, 1, false, QString(), 2, false);
    // Proves the key really was reused, so the test covers the case it names.
    ASSERT_EQ(keyOf(Today, 2), gym);

    // The old key is taken, so the removed task returns under a fresh key, after the task that
    // took its place, and with its notes.
    history->Undo();
    QStringList subjects;
    for (const TaskRecord& t : db.DayTasks(Today, true))
        subjects << t.task;
    EXPECT_EQ(subjects, (QStringList{"Shop", "Other", "Gym"}));
    EXPECT_EQ(db.FindTask(Today, 3, true)->notes, QStringLiteral("{\\rtf1 legs}"));

    // Redo removes the task that came back, not the one that took its key.
    history->Redo();
    subjects.clear();
    for (const TaskRecord& t : db.DayTasks(Today))
        subjects << t.task;
    EXPECT_EQ(subjects, (QStringList{"Shop", "Other"}));
}

TEST_F(UndoHistoryTest, AChangeBeforeMidnightIsUndoneAcrossTheCarryOver)
{
    const QStringList start = dump(db);
    {
        UndoHistory::Recording r(*history, QStringLiteral("Mark As Done"));
        ops.ApplyToTasks(Yesterday, {3}, TaskField::Done, 1);
    }
    const QStringList beforeMidnight = dump(db);
    {
        UndoHistory::Recording r(*history, QStringLiteral("Carry Over Undone Tasks"));
        // Carry-over is its own step after the first, so the next day's change is undone before
        // the mark.
        ops.CarryOverUndoneTasks(Yesterday, Today);
    }
    const QStringList afterMidnight = dump(db);
    EXPECT_EQ(db.DayTasks(Today).size(), 3);  // "Call Ann" came along; "Write report" was done

    history->Undo();
    EXPECT_EQ(dump(db), beforeMidnight);
    history->Undo();
    EXPECT_EQ(dump(db), start);
    // Two redos replay both steps in their original order.
    history->Redo();
    history->Redo();
    EXPECT_EQ(dump(db), afterMidnight);
}

// Undo and redo write back only the columns the step changed: the notes and
// subjects of rows whose step left them alone are not written again, so
// nothing that watches those columns (the search words) is woken for them.
TEST_F(UndoHistoryTest, UndoAndRedoWriteOnlyTheColumnsTheStepChanged)
{
    QSqlQuery q(db.connection());
    // A temporary table and triggers on this connection record each row whose Notes, Task or Date
    // column an UPDATE names. SQLite fires UPDATE OF triggers for the columns in the SET list even
    // when the value does not change.
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TEMP TABLE Written (Row INTEGER, What TEXT)")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TEMP TRIGGER NotesWritten AFTER UPDATE OF Notes ON main.Tivomars "
                                      "BEGIN INSERT INTO Written VALUES (NEW.rowid, 'notes'); END")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TEMP TRIGGER TaskWritten AFTER UPDATE OF Task ON main.Tivomars "
                                      "BEGIN INSERT INTO Written VALUES (NEW.rowid, 'task'); END")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TEMP TRIGGER DateWritten AFTER UPDATE OF Date ON main.Tivomars "
                                      "BEGIN INSERT INTO Written VALUES (NEW.rowid, 'date'); END")));
    // Returns the recorded writes sorted, then empties the table, so each call sees only what
    // happened since the last call.
    auto written = [&] {
        QStringList all;
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT What FROM Written ORDER BY What")));
        while (q.next())
            all << q.value(0).toString();
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM Written")));
        return all;
    };
    const struct {
        const char* name;
        std::function<void()> action;
        QStringList writes;  // by one undo, and again by the redo
    } cases[] = {
        {"priority", [&] { ops.ApplyToTasks(Yesterday, {1, 2, 3}, TaskField::Priority, 4); }, {}},
        {"move to another day", [&] { ops.MoveTasksToDate(Yesterday, Today, {1, 3}); }, {"date", "date"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = dump(db);
        {
            UndoHistory::Recording r(*history, QString::fromLatin1(c.name));
            c.action();
        }
        const QStringList after = dump(db);
        // Discards the writes made by the action itself, which are not under test here.
        written();
        history->Undo();
        EXPECT_EQ(dump(db), before);
        EXPECT_EQ(written(), c.writes);
        history->Redo();
        EXPECT_EQ(dump(db), after);
        EXPECT_EQ(written(), c.writes);
        // The final undo restores the seed state for the next case, and the trailing call discards
        // its writes.
        history->Undo();
        history->clear();
        written();
    }
}
