/*
 * Checks the identity data kept beside Tivomars rows: each task's UUID, change time and tick time
 * in TivomarsIdentity, and a tombstone in TivomarsRemoved for each removed task. The fixture
 * creates a database and adds two tasks on one day through DayListOps. Tests then change rows both
 * through the API and through raw SQL, since the file's triggers must react to either. keyOf turns
 * an OrderID on that day into the row key that IdentityOf, KeyOfUuid and Tombstones work with.
 */
#include "common/TempHome.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"
#include "store/UndoHistory.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

const QDate Day(2024, 3, 1);

class TaskIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.CreateTaskDatabase();
        ops.AddTaskRecord(QStringLiteral("First"), Day, 3, 0, false, QString(), 1, false);
        ops.AddTaskRecord(QStringLiteral("Second"), Day, 3, 0, false, QString(), 2, false);
    }
    // Dereferences without a check, so the task must exist on Day.
    qint64 keyOf(int orderId) { return db.FindTask(Day, orderId)->key; }
    void sql(const QString& statement)
    {
        QSqlQuery q(db.connection());
        ASSERT_TRUE(q.exec(statement)) << qPrintable(statement);
    }
    // Puts the change times far back, so that any new one shows.
    void ageIdentities() { sql(QStringLiteral("UPDATE TivomarsIdentity SET Modified = '2000-01-01T00:00:00.000Z'")); }

    TempHome home;
    QString path = home.file(QString::fromLatin1(TaskDatabase::FileName));
    TaskDatabase db{path};
    DayListOps ops{db};
};

TEST_F(TaskIdentityTest, EveryTaskHasItsOwnUuidAndAReusedKeyGetsANewOne)
{
    // Lowercase version-4 UUID form: the third group starts with 4, the fourth with 8, 9, a or b.
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const TaskIdentity second = *IdentityOf(db, keyOf(2));
    EXPECT_TRUE(uuid.match(second.uuid).hasMatch()) << qPrintable(second.uuid);
    EXPECT_NE(IdentityOf(db, keyOf(1))->uuid, second.uuid);
    EXPECT_EQ(KeyOfUuid(db, second.uuid), keyOf(2));

    // The newest task removed: SQLite hands its key to the next one.
    const qint64 key = keyOf(2);
    ops.RemoveTask(Day, 2);
    ops.AddTaskRecord(QStringLiteral("Third"), Day, 3, 0, false, QString(), 2, false);
    // SQLite gave the removed row's key to the new task, yet its identity has a new UUID.
    ASSERT_EQ(keyOf(2), key);
    EXPECT_NE(IdentityOf(db, key)->uuid, second.uuid);
    const QList<TaskTombstone> gone = Tombstones(db);
    ASSERT_EQ(gone.size(), 1);
    // The tombstone keeps the removed task's UUID, which no longer maps to any key.
    EXPECT_EQ(gone.first().uuid, second.uuid);
    EXPECT_FALSE(KeyOfUuid(db, second.uuid));
}

TEST_F(TaskIdentityTest, RowsWrittenByAnotherProgramAndOlderFilesGetIdentities)
{
    // Another program writes plain SQL: the triggers live in the file.
    sql(QStringLiteral("INSERT INTO Tivomars (OrderID, Date, Done, Task, Priority, ReminderUsed, ReminderTime, "
                       "Category) VALUES (3, '2024-03-01', 1, 'From elsewhere', 3, 0, char(0), 0)"));
    const std::optional<TaskIdentity> added = IdentityOf(db, keyOf(3));
    ASSERT_TRUE(added);
    // Done = 1 in the raw insert sets the tick time, which the triggers record.
    EXPECT_TRUE(added->completed);

    // A file from before the identities: every task gets one when opened.
    sql(QStringLiteral("DROP TRIGGER TivomarsIdentityAdded"));
    sql(QStringLiteral("DROP TRIGGER TivomarsIdentityRemoved"));
    sql(QStringLiteral("DROP TRIGGER TivomarsIdentityChanged"));
    sql(QStringLiteral("DROP TABLE TivomarsIdentity"));
    sql(QStringLiteral("DROP TABLE TivomarsRemoved"));
    db.Close();
    db.OpenTaskDatabase();
    QSet<QString> uuids;
    for (int id = 1; id <= 3; ++id) {
        const std::optional<TaskIdentity> found = IdentityOf(db, keyOf(id));
        ASSERT_TRUE(found) << id;
        uuids.insert(found->uuid);
    }
    EXPECT_EQ(uuids.size(), 3);
}

TEST_F(TaskIdentityTest, TheChangeTimeMovesOnlyWithWhatTheUserSees)
{
    struct Case {
        const char* change;
        bool moves;
    };
    // Reordering and assigning a task its own text leave the change time alone; new text, notes,
    // priority or date move it.
    const Case cases[] = {
        {"UPDATE Tivomars SET OrderID = OrderID + 10 WHERE Task = 'First'", false},
        {"UPDATE Tivomars SET Task = Task WHERE Task = 'First'", false},
        {"UPDATE Tivomars SET Task = 'First!' WHERE Task = 'First'", true},
        {"UPDATE Tivomars SET Notes = '{\\rtf1 x}' WHERE Task = 'First!'", true},
        {"UPDATE Tivomars SET Priority = 5 WHERE Task = 'First!'", true},
        {"UPDATE Tivomars SET Date = '2024-03-02' WHERE Task = 'First!'", true},
    };
    const qint64 key = keyOf(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ageIdentities();
        sql(QString::fromLatin1(c.change));
        // Any year other than 2000 means the trigger wrote a new change time.
        EXPECT_EQ(IdentityOf(db, key)->modified.date().year() != 2000, c.moves);
    }
}

TEST_F(TaskIdentityTest, TheTickTimeIsKeptUntilTheTaskIsUnticked)
{
    const qint64 key = keyOf(1);
    EXPECT_FALSE(IdentityOf(db, key)->completed);
    db.SetDone(Day, 1, true);
    const std::optional<QDateTime> ticked = IdentityOf(db, key)->completed;
    ASSERT_TRUE(ticked);
    // Ticking stores the current UTC time, allowed to be up to 60 seconds off.
    EXPECT_LE(qAbs(ticked->secsTo(QDateTime::currentDateTimeUtc())), 60);
    db.SetPriority(Day, 1, 5);
    // Changing the priority moves the change time but keeps the tick time as it was.
    EXPECT_EQ(IdentityOf(db, key)->completed, ticked);
    db.SetDone(Day, 1, false);
    EXPECT_FALSE(IdentityOf(db, key)->completed);
}

TEST_F(TaskIdentityTest, UndoPutsARemovedTaskBackAsTheSameTask)
{
    UndoHistory history(db);
    const qint64 key = keyOf(1);
    const QString uuid = IdentityOf(db, key)->uuid;
    {
        // The removal runs inside the Recording's scope, so it forms the undo step named Remove
        // Task.
        UndoHistory::Recording step(history, QStringLiteral("Remove Task"));
        ops.RemoveTask(Day, 1);
    }
    ASSERT_EQ(Tombstones(db).size(), 1);
    history.Undo();
    // Undo restores the same key and UUID and removes the tombstone, so the task comes back as
    // itself, not as a new task.
    EXPECT_EQ(KeyOfUuid(db, uuid), key);
    EXPECT_TRUE(Tombstones(db).isEmpty());
    // Redo removes it again, and undo brings the same task back once more.
    history.Redo();
    EXPECT_FALSE(KeyOfUuid(db, uuid));
    history.Undo();
    EXPECT_EQ(KeyOfUuid(db, uuid), key);
}

}  // namespace
