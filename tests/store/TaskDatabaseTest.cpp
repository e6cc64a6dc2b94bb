/*
 * Exercises TaskDatabase against a real SQLite file in a temporary home. It covers the schema and
 * default categories at creation, field round trips and CHECK constraints, nested transactions,
 * refusing to create over or open unusable files, lock handling, and the write-ahead log's life.
 * The fixture creates a fresh database before each TEST_F, while the TaskDatabaseOpen tests build
 * their own files. Helpers run raw SQL on the database's own connection so a test sees what is
 * stored, not only what the API reports. Extra named QSqlDatabase connections act as other
 * programs and are removed only after their handles leave scope.
 */
#include "common/TempHome.h"
#include "store/TaskDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <limits>

#include <unistd.h>

#include "common/FileBytes.h"
#include "common/WaitFor.h"

using namespace tivomar;

namespace {

QStringList columnNames(TaskDatabase& db, const QString& table)
{
    QSqlQuery q(db.connection());
    EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
    QStringList names;
    while (q.next())
        names << q.value(1).toString();
    return names;
}

// Returns the first column of the first row, or a null QVariant when the query yields no row; an
// exec failure becomes a non-fatal test failure carrying the driver's message.
QVariant scalar(TaskDatabase& db, const QString& sql)
{
    QSqlQuery q(db.connection());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    return q.next() ? q.value(0) : QVariant();
}

// Runs f, which must throw DatabaseError; returns its message.
template <typename F>
std::string errorOf(F&& f)
{
    // Any other exception type propagates out of f. If f returns normally, the failure is recorded
    // and an empty string comes back, so the caller's message checks fail as well.
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no DatabaseError";
    return {};
}

// Members initialise in declaration order: home must exist before path is built from it, and path
// before db is constructed from it.
class TaskDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { db.CreateTaskDatabase(); }

    TempHome home;
    QString path = home.file(QString::fromLatin1(TaskDatabase::FileName));
    TaskDatabase db{path};
};

}  // namespace

TEST_F(TaskDatabaseTest, NewDatabaseHasSchemaIndexAndDefaultCategories)
{
    EXPECT_EQ(columnNames(db, QStringLiteral("Tivomars")),
              QStringList({"OrderID", "Date", "Done", "Task", "Notes", "Priority", "ReminderUsed",
                           "ReminderTime", "Category"}));
    EXPECT_EQ(columnNames(db, QStringLiteral("CategoryList")),
              QStringList({"ID", "Category", "Color"}));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Tivomars")).toInt(), 0);
    // Creation adds exactly one index on Tivomars; a later test drops it by the name
    // TivomarsDateOrder.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                        "AND tbl_name = 'Tivomars'"))
                  .toInt(),
              1);

    const QList<CategoryRecord> categories = db.Categories();
    ASSERT_EQ(categories.size(), 3);
    const struct {
        int id;
        const char* name;
        qint32 color;
    } expected[] = {{1, "Work", 255}, {2, "Personal", 32768}, {3, "Other", 16711680}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(categories[i].id, expected[i].id);
        EXPECT_EQ(categories[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(categories[i].color, expected[i].color);
    }
}

// The three defaults hold ids 1 to 3, so the first added category gets 4. After removing 4 and 3
// the highest live id is 2, yet the next id is 5: removed ids are remembered and not handed out
// again. That leaves Work, Personal and Garden, hence a count of 3.
TEST_F(TaskDatabaseTest, DeletedCategoryIdIsNotReused)
{
    const int added = db.AddCategory(QStringLiteral("Errands"), 0x00FF00);
    EXPECT_EQ(added, 4);
    EXPECT_TRUE(db.RemoveCategory(added));
    EXPECT_TRUE(db.RemoveCategory(3));
    EXPECT_EQ(db.AddCategory(QStringLiteral("Garden"), 1), 5);
    EXPECT_EQ(db.CategoryCount(), 3);
    EXPECT_FALSE(db.FindCategory(3));
    EXPECT_TRUE(db.UpdateCategory({5, QStringLiteral("Yard"), 7}));
    EXPECT_EQ(db.CategoryMap().value(5).name, QStringLiteral("Yard"));
}

// Each subject probes storage at a limit: quoting and markup characters, several scripts and an
// emoji, exactly 200 characters, and text that would break naively built SQL. Priority 255 and the
// smallest qint32 category test the numeric limits.
TEST_F(TaskDatabaseTest, FieldsRoundTripUnchanged)
{
    const QDate day(2024, 2, 29);
    const QString subjects[] = {
        QStringLiteral("Call \"Bob\" about O'Neil's <b>invoice</b> & tax"),
        QStringLiteral("Купить молоко; 牛乳を買う; שלום; 🎉"),
        QString(200, QLatin1Char('x')),
        QStringLiteral("'; DROP TABLE Tivomars; --"),
    };
    int id = 1;
    for (const QString& subject : subjects) {
        TaskRecord t;
        t.orderId = id++;
        t.date = day;
        t.task = subject;
        t.priority = 255;
        t.category = std::numeric_limits<qint32>::min();
        db.InsertTask(t);
    }
    // A reminder without a time keeps its one NUL character.
    TaskRecord noTime;
    noTime.orderId = id;
    // This date is stored as '1800-01-01', which the hex query below selects on.
    noTime.date = RecurrentTemplateDate();
    noTime.task = QStringLiteral("template");
    noTime.reminderUsed = true;
    noTime.reminderTime = QString();
    db.InsertTask(noTime);

    // OrderIDs 1 to 4 were given in subject order, so index i holds subjects[i]; the template row
    // lies on another date and is not listed.
    const QList<TaskRecord> tasks = db.DayTasks(day);
    ASSERT_EQ(tasks.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tasks[i].task, subjects[i]);
        EXPECT_EQ(tasks[i].priority, 255);
        EXPECT_EQ(tasks[i].category, std::numeric_limits<qint32>::min());
        // TaskNotes gives an empty optional while the Notes column is Null, and OrderIDs start at
        // 1, hence i + 1.
        EXPECT_FALSE(db.TaskNotes(day, i + 1)) << "notes are Null until saved";
    }
    const auto stored = db.FindTask(RecurrentTemplateDate(), id);
    ASSERT_TRUE(stored);
    // An empty QString is stored as one NUL character and read back as EmptyFieldText(), of length
    // 1, not as an empty string.
    EXPECT_EQ(stored->reminderTime, EmptyFieldText());
    EXPECT_EQ(stored->reminderTime.size(), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT hex(ReminderTime) FROM Tivomars WHERE Date = "
                                        "'1800-01-01'"))
                  .toString(),
              QStringLiteral("00"));

    const QString rtf = QStringLiteral("{\\rtf1 \"quoted\" <tag> ünïcode}");
    EXPECT_TRUE(db.SetNotes(day, 2, rtf));
    EXPECT_EQ(db.TaskNotes(day, 2), rtf);
    // With the third argument true, FindTask also loads the notes.
    EXPECT_EQ(db.FindTask(day, 2, true)->notes, rtf);
    EXPECT_TRUE(db.SetReminder(day, 1, true, QStringLiteral("235959")));
    EXPECT_EQ(db.FindTask(day, 1)->reminderTime, QStringLiteral("235959"));
    // An OrderID with no row makes SetDone return false rather than throw.
    EXPECT_FALSE(db.SetDone(day, 99, true));
}

// Each case breaks one field of an otherwise valid record. The message must name SQLite's CHECK
// failure, which shows the schema itself rejects the value. 32768 is one above the largest signed
// 16-bit value.
TEST_F(TaskDatabaseTest, ConstraintsRejectOutOfRangeValues)
{
    const struct {
        const char* what;
        void (*change)(TaskRecord&);
    } cases[] = {
        {"task over 200 characters", [](TaskRecord& t) { t.task = QString(201, u'y'); }},
        {"priority over 8 bits", [](TaskRecord& t) { t.priority = 256; }},
        {"negative priority", [](TaskRecord& t) { t.priority = -1; }},
        {"OrderID over 16 bits", [](TaskRecord& t) { t.orderId = 32768; }},
        {"reminder time over 6", [](TaskRecord& t) { t.reminderTime = QStringLiteral("1200000"); }},
        {"no date", [](TaskRecord& t) { t.date = QDate(); }},
    };
    for (const auto& c : cases) {
        TaskRecord t;
        t.orderId = 1;
        t.date = QDate(2023, 1, 1);
        t.task = QStringLiteral("ok");
        c.change(t);
        const std::string message = errorOf([&] { db.InsertTask(t); });
        EXPECT_NE(message.find("CHECK constraint failed"), std::string::npos) << c.what;
    }
    // None of the rejected inserts left a row behind.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Tivomars")).toInt(), 0);

    // The stored form never holds a zero-length text.
    QSqlQuery q(db.connection());
    // Even a raw insert that bypasses TaskDatabase cannot store '' in ReminderTime.
    EXPECT_FALSE(q.exec(QStringLiteral(
        "INSERT INTO Tivomars (OrderID, Date, Task, ReminderTime) VALUES (1, '2023-01-01', 'x', '')")));
}

// The first inner transaction commits, but only into the outer one. The throw unwinds the second
// inner and then the outer without a commit, so rows 1, 2 and 3 all vanish.
TEST_F(TaskDatabaseTest, NestedTransactionFailureRollsBackTheOuterOne)
{
    TaskRecord t;
    t.orderId = 1;
    t.date = QDate(2023, 5, 1);
    try {
        TaskDatabase::Transaction outer(db);
        db.InsertTask(t);
        {
            TaskDatabase::Transaction inner(db);
            t.orderId = 2;
            db.InsertTask(t);
            inner.commit();
        }
        {
            TaskDatabase::Transaction inner(db);
            t.orderId = 3;
            db.InsertTask(t);
            throw std::runtime_error("step failed");
        }
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.HasTasks(t.date));

    // An inner failure that was caught must still keep the outer from committing.
    EXPECT_THROW(
        {
            TaskDatabase::Transaction outer(db);
            db.InsertTask(t);
            { TaskDatabase::Transaction inner(db); }
            outer.commit();
        },
        DatabaseError);
    // The failed outer commit rolled back its insert too.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Tivomars")).toInt(), 0);

    {
        // After both failures a new transaction still commits, so no failed state lingers on the
        // connection; t.orderId is still 3 here.
        TaskDatabase::Transaction ok(db);
        db.InsertTask(t);
        ok.commit();
    }
    EXPECT_TRUE(db.FindTask(t.date, 3));
}

TEST_F(TaskDatabaseTest, CreateRefusesAnExistingFile)
{
    // Closing first folds the log into the file, so the snapshot holds the complete database.
    db.Close();
    const QByteArray before = readBytes(path);
    TaskDatabase other(path);
    const std::string message = errorOf([&] { other.CreateTaskDatabase(); });
    // The error message must name the file it refused to overwrite.
    EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(TaskDatabaseTest, OpenAddsTheIndexToAnOlderFileAndKeepsData)
{
    TaskRecord t;
    t.orderId = 1;
    t.date = QDate(2022, 3, 4);
    t.task = QStringLiteral("kept");
    db.InsertTask(t);
    // Dropping the index makes the file look like one written before the index existed.
    QSqlQuery(db.connection()).exec(QStringLiteral("DROP INDEX TivomarsDateOrder"));
    db.Close();

    TaskDatabase reopened(path);
    reopened.OpenTaskDatabase();
    // value(0) returns a default record when the list is empty, so a missing row fails on the text
    // rather than crashing.
    EXPECT_EQ(reopened.DayTasks(t.date).value(0).task, QStringLiteral("kept"));
    EXPECT_EQ(scalar(reopened, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                              "'index' AND tbl_name = 'Tivomars'"))
                  .toInt(),
              1);
}

// Every way a file can fail to open leaves it byte for byte as it was.
TEST(TaskDatabaseOpen, UnusableFilesFailWithTheirPathAndStayUnchanged)
{
    // Each case writes a file of one kind and gives a fragment the engine's error text must
    // contain.
    const struct {
        const char* what;
        std::function<void(const QString&)> make;  // writes the file at the path
        const char* engineText;
    } cases[] = {
        {"text file",
         [](const QString& p) { writeBytes(p, "Shopping list\r\nmilk\r\neggs\r\n"); },
         "file is not a database"},
        {"missing file", [](const QString&) {}, "does not exist"},
        {"damaged database",
         [](const QString& p) {
             {
                 // Scoped so the database closes before its bytes are read back.
                 TaskDatabase db(p);
                 db.CreateTaskDatabase();
             }
             QByteArray bytes = readBytes(p);
             // Scramble the schema page behind the intact file header.
             for (qsizetype i = 100; i < 4096 && i < bytes.size(); ++i)
                 bytes[i] = char(0xA5);
             writeBytes(p, bytes);
         },
         "malformed"},
        {"foreign database",
         [](const QString& p) {
             const QString name = QStringLiteral("foreign");
             {
                 // The handle lives in an inner scope because Qt's removeDatabase warns while a
                 // QSqlDatabase for that name still exists.
                 QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                 other.setDatabaseName(p);
                 ASSERT_TRUE(other.open());
                 // The table names match, but Tivomars lacks Date, so opening must check fields,
                 // not just tables.
                 QSqlQuery(other).exec(QStringLiteral("CREATE TABLE Tivomars (OrderID INTEGER)"));
                 QSqlQuery(other).exec(QStringLiteral("CREATE TABLE CategoryList (ID INTEGER)"));
             }
             QSqlDatabase::removeDatabase(name);
         },
         "has no field Date"},
    };
    // Each case gets its own TempHome, so files from one case cannot affect the next.
    for (const auto& c : cases) {
        TempHome home;
        // Quotes, '#' and '?' in the folder name must not upset the file URI.
        const QString folder = home.home() + QStringLiteral("Bob's \"tasks\" #1?");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + QLatin1String(TaskDatabase::FileName);
        c.make(path);
        const QByteArray before = readBytes(path);
        const bool existed = QFile::exists(path);

        TaskDatabase db(path);
        const std::string message = errorOf([&] { db.OpenTaskDatabase(); });
        // The path must appear inside double quotes, which keeps quote characters in the folder
        // name apart from the message.
        EXPECT_NE(message.find("\"" + path.toStdString() + "\""), std::string::npos)
            << c.what << ": " << message;
        EXPECT_NE(message.find(c.engineText), std::string::npos) << c.what << ": " << message;
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(QFile::exists(path), existed) << c.what;
        EXPECT_EQ(readBytes(path), before) << c.what;
        // Counting files shows that opening left no -wal, -shm or -journal file; for the missing
        // file, none was created.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), existed ? 1 : 0)
            << c.what << ": no journal or other file is left";
    }
}

TEST(TaskDatabaseOpen, FileLockedByAnotherConnectionFails)
{
    TempHome home;
    const QString path = home.file(QString::fromLatin1(TaskDatabase::FileName));
    {
        TaskDatabase db(path);
        db.CreateTaskDatabase();
    }
    const QByteArray before = readBytes(path);
    const QString name = QStringLiteral("locker");
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        locker.setDatabaseName(path);
        ASSERT_TRUE(locker.open());
        QSqlQuery q(locker);
        // An exclusive transaction on this separate connection holds the lock while TaskDatabase
        // tries to open.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        TaskDatabase db(path);
        const std::string message = errorOf([&] { db.OpenTaskDatabase(); });
        EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("locked"), std::string::npos) << message;
        // The lock is released before the connection's scope ends, so the handle closes cleanly
        // before removeDatabase.
        q.exec(QStringLiteral("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(readBytes(path), before);
}

// Another program's lock: a short one is waited out, a long one is a
// DatabaseBusyError the caller can tell from other failures.
TEST_F(TaskDatabaseTest, ALockHeldByAnotherConnectionIsWaitedForThenBusy)
{
    TaskRecord t;
    t.date = QDate(2024, 5, 6);
    t.orderId = 1;
    t.task = QStringLiteral("kept");
    db.InsertTask(t);

    // The promise makes the main thread read only after the other thread holds its exclusive lock,
    // which it keeps for 1500 ms.
    std::promise<void> locked;
    std::thread other([&] {
        {
            // Qt connections are tied to the thread that creates them, so the thread uses its own
            // connection name and removes it itself.
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("brief-lock"));
            c.setDatabaseName(path);
            c.open();
            QSqlQuery(c).exec(QStringLiteral("BEGIN EXCLUSIVE"));
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            QSqlQuery(c).exec(QStringLiteral("COMMIT"));
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("brief-lock"));
    });
    locked.get_future().wait();
    QList<TaskRecord> tasks;
    // The read must succeed while the other connection's lock is held.
    EXPECT_NO_THROW(tasks = db.DayTasks(t.date));
    other.join();
    EXPECT_EQ(tasks.size(), 1);

    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("long-lock"));
        c.setDatabaseName(path);
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(QSqlQuery(c).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Not worth waiting the full timeout here.
        QSqlQuery(db.connection()).exec(QStringLiteral("PRAGMA busy_timeout = 50"));
        // With the write-ahead log a writer does not stop readers: the list
        // still reads, only a change has to wait.
        EXPECT_EQ(db.DayTasks(t.date).size(), 1);
        // A write cannot get past the exclusive lock within 50 ms and must raise the busy error
        // type.
        EXPECT_THROW(db.SetDone(t.date, 1, true), DatabaseBusyError);
        QSqlQuery(c).exec(QStringLiteral("COMMIT"));
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("long-lock"));
    // Once the other connection commits, the same write succeeds.
    EXPECT_TRUE(db.SetDone(t.date, 1, true));
}

// Changes go through a write-ahead log while the file is open; closing
// folds it back, so a closed database is one file again, in the rollback
// mode that opens anywhere. Another program sees every committed change
// while the file is open.
TEST_F(TaskDatabaseTest, TheLogExistsOnlyWhileOpenAndOthersSeeEveryCommit)
{
    TaskRecord t;
    t.date = QDate(2024, 5, 6);
    t.orderId = 1;
    t.task = QStringLiteral("typed");
    db.InsertTask(t);
    ASSERT_TRUE(db.SetNotes(t.date, 1, QStringLiteral("{\\rtf1 first}")));
    // While the database is open, the committed change sits in the -wal file beside it.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
        c.setDatabaseName(path);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Notes FROM Tivomars")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("{\\rtf1 first}"));
        // finish releases the read so the connection closes without an open statement.
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));

    db.Close();
    // After Close none of the side files remain, so the database is a single file.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFile::exists(path + QLatin1String(suffix))) << suffix;
    const QByteArray header = readBytes(path).left(20);
    ASSERT_EQ(header.size(), 20);
    // Byte 18 of the SQLite header is the write format version: 1 means rollback journal, 2 means
    // write-ahead log.
    EXPECT_EQ(int(header[18]), 1) << "the file still says write-ahead log";

    // A file made read-only still opens and reads; it keeps its journal.
    // (The superuser writes through any permission.)
    if (::geteuid() == 0)
        return;
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    TaskDatabase readOnly(path);
    // Read-only open must still succeed and serve reads.
    ASSERT_NO_THROW(readOnly.OpenTaskDatabase());
    EXPECT_EQ(readOnly.TaskNotes(t.date, 1), QStringLiteral("{\\rtf1 first}"));
    EXPECT_THROW(readOnly.SetNotes(t.date, 1, QStringLiteral("{\\rtf1 second}")), DatabaseError);
    readOnly.Close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Closing the read-only database leaves no log file either.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

// The log is copied into the file by the background copier shortly after
// the commits, with no help from the writer: the file itself grows to hold
// the notes while the program still runs.
TEST_F(TaskDatabaseTest, TheLogIsCopiedIntoTheFileSoonAfterTheCommits)
{
    TaskRecord t;
    t.date = QDate(2024, 5, 6);
    t.orderId = 1;
    t.task = QStringLiteral("long notes");
    db.InsertTask(t);
    // The file size before the large commits is the baseline the growth is measured against.
    const qint64 before = QFileInfo(path).size();
    const QString notes = QStringLiteral("{\\rtf1 %1}").arg(QString(200000, u'n'));
    // Twenty commits of about 200000 characters each, all written into the log.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(db.SetNotes(t.date, 1, notes + QString::number(i)));
    // waitFor polls for up to 5000 ms; the file must grow by more than 150000 bytes, and nothing
    // here asks for the log to be copied.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(path).size() > before + 150000; }, 5000))
        << "the file stayed at " << QFileInfo(path).size() << " bytes";
    // The last of the twenty commits is the value read back.
    EXPECT_EQ(db.TaskNotes(t.date, 1), notes + QStringLiteral("19"));
}
