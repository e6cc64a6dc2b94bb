/*
 * Tests TaskDatabase::CompactDatabase and KeepLoneCompactCopy on files that makeShrinkableDatabase
 * fills and then mostly empties. A successful run must shrink the file and keep every remaining
 * value. A failing run must leave the file byte-identical with no partial ".temp" copy, whether
 * the temp path is blocked, the file is not a database, a row breaks a CHECK constraint or another
 * connection holds the file. Each case uses its own TempHome, so no files are shared between
 * cases.
 */
#include "common/TempHome.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

#include "common/FileBytes.h"

using namespace tivomar;

namespace {

const QDate Day(2021, 7, 1);

// A database in a folder whose name needs quoting, holding 300 tasks of
// which all but the first 10 were deleted again, so that compaction has
// free pages to drop.
QString makeShrinkableDatabase(const TempHome& home)
{
    // Apostrophe, double quotes and non-ASCII letters in one folder name; every compaction test
    // works on a file inside it.
    const QString folder = home.home() + QStringLiteral("O'Hara \"Ünïcode\" tasks");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QLatin1String(TaskDatabase::FileName);
    TaskDatabase db(path);
    db.CreateTaskDatabase();
    DayListOps ops(db);
    {
        TaskDatabase::Transaction t(db);
        // The 150-character padding makes rows large, so removing them frees many pages. Even
        // OrderIDs are marked done.
        for (int i = 1; i <= 300; ++i)
            ops.AddTaskRecord(QStringLiteral("Task %1 ").arg(i) + QString(150, u'n'), Day, 3, 1,
                              false, QString(), i, i % 2 == 0);
        t.commit();
    }
    // Notes on task 2, which survives the removal, show that notes come through compaction.
    db.SetNotes(Day, 2, QStringLiteral("{\\rtf1 kept}"));
    QList<int> drop;
    for (int i = 11; i <= 300; ++i)
        drop << i;
    // One call drops tasks 11 to 300, leaving 10 rows and many free pages.
    ops.RemoveTasks(Day, drop);
    return path;
}

}  // namespace

TEST(CompactDatabase, RemovesAStaleReadOnlyTempAndKeepsTheData)
{
    TempHome home;
    const QString path = makeShrinkableDatabase(home);
    const QString temp = path + QLatin1String(TaskDatabase::CompactSuffix);
    writeBytes(temp, "left over from a crash");
    // The stale temp is left readable by its owner only; CompactDatabase must still remove it and
    // then succeed.
    QFile::setPermissions(temp, QFile::ReadOwner);
    const qint64 sizeBefore = QFileInfo(path).size();

    QString error;
    ASSERT_TRUE(TaskDatabase::CompactDatabase(path, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);

    TaskDatabase db(path);
    db.OpenTaskDatabase();
    const QList<TaskRecord> tasks = db.DayTasks(Day);
    ASSERT_EQ(tasks.size(), 10);
    // tasks[1] is OrderID 2, done because its number is even; tasks[9] is the tenth and last task
    // left.
    EXPECT_TRUE(tasks[1].done);
    EXPECT_TRUE(tasks[9].task.startsWith(QStringLiteral("Task 10 ")));
    EXPECT_EQ(db.TaskNotes(Day, 2), QStringLiteral("{\\rtf1 kept}"));
    EXPECT_EQ(db.CategoryCount(), 3);
}

TEST(CompactDatabase, FailureLeavesTheFileAsItWas)
{
    const struct {
        const char* what;
        std::function<void(const QString& path)> spoil;
        const char* cause;
    } cases[] = {
        {"temp path is a non-empty folder",
         [](const QString& p) {
             // A folder holding a file cannot be removed, so compaction cannot start its copy at
             // the temp path.
             const QString dir = p + QLatin1String(TaskDatabase::CompactSuffix);
             QDir().mkpath(dir);
             writeBytes(dir + QStringLiteral("/inside"), "x");
         },
         "cannot remove"},
        {"not a database", [](const QString& p) { writeBytes(p, "just some text\n"); },
         "file is not a database"},
        {"missing file", [](const QString& p) { QFile::remove(p); }, "does not exist"},
    };
    for (const auto& c : cases) {
        TempHome home;
        const QString path = makeShrinkableDatabase(home);
        c.spoil(path);
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = readBytes(path);

        QString error;
        EXPECT_FALSE(TaskDatabase::CompactDatabase(path, &error)) << c.what;
        // Every error message must name both the file and the cause, and the file must stay as it
        // was, including staying absent in the missing-file case.
        EXPECT_TRUE(error.contains(path)) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.cause))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), existed) << c.what;
        EXPECT_EQ(readBytes(path), before) << c.what;
        const QFileInfo temp(path + QLatin1String(TaskDatabase::CompactSuffix));
        // A folder at the temp path is only the first case's own setup; any temp file left there
        // is a partial copy.
        EXPECT_TRUE(!temp.exists() || temp.isDir()) << c.what << ": partial copy left behind";
    }
}

// Rows that break the table's rules (written by another program) mean a
// damaged file: it is not copied forward, and stays as it was.
TEST(CompactDatabase, AFileThatFailsItsCheckIsNotCompacted)
{
    const struct {
        const char* what;
        const char* damage;
    } cases[] = {
        {"Done out of range", "UPDATE Tivomars SET Done = 7 WHERE OrderID = 1"},
        {"OrderID out of range", "UPDATE Tivomars SET OrderID = 40000 WHERE OrderID = 2"},
        {"subject too long", "UPDATE Tivomars SET Task = printf('%.300c', 'x') WHERE OrderID = 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString path = makeShrinkableDatabase(home);
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            raw.setDatabaseName(path);
            ASSERT_TRUE(raw.open());
            QSqlQuery q(raw);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON")));
            ASSERT_TRUE(q.exec(QLatin1String(c.damage))) << q.lastError().text().toStdString();
            // The query is finished and the connection closed before removeDatabase, after the
            // handle has gone out of scope.
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        const QByteArray before = readBytes(path);

        QString error;
        EXPECT_FALSE(TaskDatabase::CompactDatabase(path, &error));
        // The error carries both the caller-facing "failed its check" and SQLite's own constraint
        // message.
        EXPECT_TRUE(error.contains(QStringLiteral("failed its check"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("CHECK constraint failed"))) << error.toStdString();
        EXPECT_EQ(readBytes(path), before);
        EXPECT_FALSE(QFileInfo::exists(path + QLatin1String(TaskDatabase::CompactSuffix)));
    }
}

// A ".temp" without its database may be the only copy of the tasks.
TEST(CompactDatabase, ALoneTempIsNeverRemovedButKeptAside)
{
    TempHome home;
    const QString path = makeShrinkableDatabase(home);
    const QString temp = path + QLatin1String(TaskDatabase::CompactSuffix);
    // Only the ".temp" exists now, and it holds the whole database.
    ASSERT_TRUE(QFile::rename(path, temp));
    const QByteArray copy = readBytes(temp);

    QString error;
    EXPECT_FALSE(TaskDatabase::CompactDatabase(path, &error));
    EXPECT_EQ(readBytes(temp), copy);

    const QDateTime now(QDate(2026, 12, 13), QTime(5, 40, 7));
    // The kept name appends ".kept-" and the given time as yyyyMMdd-hhmmss; the ".temp" itself is
    // moved away.
    const auto kept = TaskDatabase::KeepLoneCompactCopy(path, now, &error);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, temp + QStringLiteral(".kept-20261213-054007"));
    EXPECT_EQ(readBytes(*kept), copy);
    EXPECT_FALSE(QFileInfo::exists(temp));

    // A second lone copy at the same second gets a name of its own.
    writeBytes(temp, "another");
    // The same second again gives the same stamp, so "-2" is appended and the first kept copy is
    // untouched.
    const auto second = TaskDatabase::KeepLoneCompactCopy(path, now, &error);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, temp + QStringLiteral(".kept-20261213-054007-2"));
    EXPECT_EQ(readBytes(*kept), copy);

    // With the database present, or without a ".temp", there is nothing to keep.
    EXPECT_FALSE(TaskDatabase::KeepLoneCompactCopy(path, now).has_value());
    writeBytes(temp, "stale");
    writeBytes(path, "database");
    EXPECT_FALSE(TaskDatabase::KeepLoneCompactCopy(path, now).has_value());
    EXPECT_EQ(readBytes(temp), "stale");
}

TEST(CompactDatabase, AFileAnotherProgramHoldsOpenIsNotReplaced)
{
    TempHome home;
    const QString path = makeShrinkableDatabase(home);
    TaskDatabase db(path);
    db.OpenTaskDatabase();
    const QString other = QStringLiteral("other-program");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
        c.setDatabaseName(path);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Tivomars")) && q.next());
        // The open read by the other connection stops the "-wal" file from being removed at close;
        // CompactDatabase must see this and refuse to replace the file.
        db.Close();  // cannot leave the log while the other program reads
        ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
        const QByteArray before = readBytes(path);
        QString error;
        EXPECT_FALSE(TaskDatabase::CompactDatabase(path, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("another program"))) << error.toStdString();
        EXPECT_EQ(readBytes(path), before);
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(other);
}

TEST(CompactDatabase, ADatabaseThatIsALinkIsCompactedAtItsTargetAndStaysALink)
{
    TempHome home;
    const QString target = makeShrinkableDatabase(home);
    const QString link = home.file(QLatin1String(TaskDatabase::FileName));
    ASSERT_TRUE(QFile::link(target, link));
    const qint64 sizeBefore = QFileInfo(target).size();

    QString error;
    QString keepError;
    const QString keep = home.file(QStringLiteral("kept.mdb"));
    // The extra arguments ask for a copy of the file as it was before compaction; keep must end at
    // the original size with no keep error reported.
    ASSERT_TRUE(TaskDatabase::CompactDatabase(link, &error, keep, &keepError)) << error.toStdString();
    EXPECT_TRUE(keepError.isEmpty()) << keepError.toStdString();
    // The link must still be a link to the same target, and only the target shrinks.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    EXPECT_LT(QFileInfo(target).size(), sizeBefore);
    EXPECT_EQ(QFileInfo(keep).size(), sizeBefore);
    EXPECT_FALSE(QFileInfo::exists(target + QLatin1String(TaskDatabase::CompactSuffix)));

    // A change written through the link reaches the target afterwards.
    {
        TaskDatabase db(link);
        db.OpenTaskDatabase();
        db.SetNotes(Day, 1, QStringLiteral("{\\rtf1 after}"));
    }
    TaskDatabase direct(target);
    direct.OpenTaskDatabase();
    // TaskNotes returns an optional; value_or turns a missing note into an empty string so the
    // comparison fails instead of throwing.
    EXPECT_EQ(direct.TaskNotes(Day, 1).value_or(QString()), QStringLiteral("{\\rtf1 after}"));
}
