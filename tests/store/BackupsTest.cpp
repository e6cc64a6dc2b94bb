/*
 * Exercises Backups against a real task database in a temporary home: the daily copy taken at exit
 * and how older copies are thinned, snapshots taken before a cleaner run, restoring over a damaged
 * or incomplete file, and how a failed backup is reported. Each test starts from the database that
 * SetUp creates at the fixture's path. It fills that database through DayListOps inside one
 * transaction, then calls Backups with fixed times so the kept days can be predicted. Results are
 * checked both through List() and by opening each backup file as a database and reading its rows.
 */
#include "common/DamageFile.h"
#include "common/FileBytes.h"
#include "common/TempHome.h"
#include "store/Backups.h"
#include "store/DayCleaner.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tivomar;

namespace {

// Builds the time handed to Backups as the moment of an exit, snapshot or restore, always on the
// hour; 18:00 unless a test needs several distinct times on one day.
QDateTime at(const QDate& day, int hour = 18)
{
    return QDateTime(day, QTime(hour, 0));
}

// The subjects stored in the database file at path, oldest row first.
QStringList subjectsIn(const QString& path)
{
    // Opens path through TaskDatabase, so it reads backups, snapshots and kept copies as well as
    // the live file. A failing query is only recorded by EXPECT_TRUE, and the rows read so far are
    // still returned.
    TaskDatabase db(path);
    db.OpenTaskDatabase();
    QStringList subjects;
    QSqlQuery q(db.connection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT Task FROM Tivomars ORDER BY rowid")));
    while (q.next())
        subjects << q.value(0).toString();
    return subjects;
}

// Members are initialised in declaration order (home, then path, then backups), so backups is
// bound to the file that SetUp creates before each test.
class BackupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TaskDatabase db(path);
        db.CreateTaskDatabase();
    }

    // Each subject starts with the day in ISO form, so the last row of a backup shows which day's
    // exit produced it. The notes are addressed by i + 1, which is the new task's OrderID only
    // when day had no tasks before the call. One transaction commits all rows together.
    void addTasks(const QDate& day, int count, int notesSize = 0)
    {
        TaskDatabase db(path);
        db.OpenTaskDatabase();
        DayListOps ops(db);
        TaskDatabase::Transaction t(db);
        for (int i = 0; i < count; ++i) {
            ops.AddTaskRecord(QStringLiteral("%1 #%2").arg(day.toString(Qt::ISODate)).arg(i + 1), day, 3, 1,
                              false, QString(), ops.NextOrderId(day), false);
            if (notesSize > 0)
                db.SetNotes(day, i + 1, QString(notesSize, u'n'));
        }
        t.commit();
    }

    TempHome home;
    QString path = home.file(QString::fromLatin1(TaskDatabase::FileName));
    Backups backups{path};
};

}  // namespace

// With forty exits the seven newest days are kept whole; of the earlier days only the last day of
// each of the two weeks before them survives. The week holding the oldest of those seven days adds
// nothing, since its newest day is already among them.
TEST_F(BackupsTest, DailyExitsKeepSevenDaysAndTheNewestOfEarlierWeeks)
{
    // kept is compared with List() as a whole, so its order must match the newest-first order
    // List() returns.
    struct Case {
        const char* name;
        QDate first;
        int exits;
        QList<QDate> kept;  // newest first
    };
    const Case cases[] = {
        {"ten days", QDate(2026, 12, 1), 10,
         {QDate(2026, 12, 10), QDate(2026, 12, 9), QDate(2026, 12, 8), QDate(2026, 12, 7), QDate(2026, 12, 6),
          QDate(2026, 12, 5), QDate(2026, 12, 4)}},
        // Weeks start on Monday: 29 Nov ends one, 22 Nov the one before.
        {"forty days", QDate(2026, 11, 1), 40,
         {QDate(2026, 12, 10), QDate(2026, 12, 9), QDate(2026, 12, 8), QDate(2026, 12, 7), QDate(2026, 12, 6),
          QDate(2026, 12, 5), QDate(2026, 12, 4), QDate(2026, 11, 29), QDate(2026, 11, 22)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one database and one Backups, so the backup folder is wiped between
        // them. The database keeps its rows from the first case, which the per-backup check
        // tolerates because it looks only at the last row.
        QDir(backups.folder()).removeRecursively();
        for (int i = 0; i < c.exits; ++i) {
            const QDate day = c.first.addDays(i);
            addTasks(day, 1);
            QString report;
            EXPECT_TRUE(backups.CompactAtExit(at(day), &report));
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
        }
        QList<QDate> kept;
        for (const BackupFile& f : backups.List()) {
            kept << f.time.date();
            // Each backup is the database as that day's exit left it.
            const QStringList subjects = subjectsIn(f.path);
            ASSERT_FALSE(subjects.isEmpty());
            EXPECT_TRUE(subjects.last().startsWith(f.time.date().toString(Qt::ISODate)));
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(BackupsTest, ASecondExitOnTheSameDayCopiesOnlyWhenThereIsRoomToReclaim)
{
    const QDate day(2026, 12, 13);
    // Three hundred tasks with 2000-character notes give a file that the later removal can shrink
    // a lot.
    addTasks(day, 300, 2000);
    ASSERT_TRUE(backups.CompactAtExit(at(day, 9), nullptr));
    // The inode is recorded so the next exit can be checked for leaving the live file in place
    // instead of writing a new one over it.
    struct stat first {};
    ::stat(QFile::encodeName(path).constData(), &first);

    // Little changed: the file is left as it is, no second backup.
    addTasks(day, 1);
    // A single added task leaves little to reclaim, so the second exit returns false, keeps the
    // same inode and adds no backup.
    EXPECT_FALSE(backups.CompactAtExit(at(day, 12), nullptr));
    struct stat second {};
    ::stat(QFile::encodeName(path).constData(), &second);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(backups.List().size(), 1);

    // Most tasks removed: worth a copy; the day keeps only its newest backup.
    {
        TaskDatabase db(path);
        db.OpenTaskDatabase();
        RemoveDayRange(db, day, day);
    }
    EXPECT_TRUE(backups.CompactAtExit(at(day, 15), nullptr));
    const QList<BackupFile> files = backups.List();
    ASSERT_EQ(files.size(), 1);
    // The 9:00 backup is gone: only the 15:00 copy is kept for this day, and it holds no rows
    // because it was taken after the removal.
    EXPECT_EQ(files[0].time, at(day, 15));
    EXPECT_EQ(subjectsIn(files[0].path).size(), 0);
}

TEST_F(BackupsTest, ASnapshotBeforeTheCleanerHoldsEveryTaskItDeletes)
{
    const QDate first(2026, 8, 1);
    for (int i = 0; i < 100; ++i)
        addTasks(first.addDays(i), 2);
    TaskDatabase db(path);
    db.OpenTaskDatabase();
    QString error;
    // The snapshot is taken through the open connection before the cleaner runs, so it still holds
    // all 200 rows after RemoveDayRange deletes them from the live file.
    const std::optional<QString> snapshot =
        backups.WriteSnapshot(db, QStringLiteral("task-cleaner"), at(QDate(2026, 12, 13)), &error);
    ASSERT_TRUE(snapshot) << error.toStdString();
    EXPECT_EQ(RemoveDayRange(db, first, first.addDays(99)).tasks, 200);

    EXPECT_EQ(subjectsIn(*snapshot).size(), 200);
    const QList<BackupFile> files = backups.List();
    ASSERT_EQ(files.size(), 1);
    // The purpose passed in is reported by List() and appears in the file name as "before-"
    // followed by that purpose.
    EXPECT_EQ(files[0].purpose, QStringLiteral("task-cleaner"));
    EXPECT_TRUE(QFileInfo(*snapshot).fileName().contains(QStringLiteral("before-task-cleaner")));
}

TEST_F(BackupsTest, ADamagedDatabaseIsExchangedForTheNewestSoundBackupAndKept)
{
    const QDate day(2026, 12, 12);
    addTasks(day, 200, 300);
    ASSERT_TRUE(backups.CompactAtExit(at(day), nullptr));
    // This task exists only in the live file; after the restore it survives only in the set-aside
    // damaged copy.
    addTasks(day.addDays(1), 1);  // a change the backup lacks
    DamagePages(path);
    const QByteArray damaged = readBytes(path);

    QString why;
    EXPECT_FALSE(Backups::IsSound(path, &why));
    EXPECT_FALSE(why.isEmpty());
    // NewestSound skips nothing here but must still pick the exit backup, which is the only copy
    // made.
    const std::optional<BackupFile> newest = backups.NewestSound();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->time, at(day));

    QString error;
    // Restore returns where it kept the file it replaced; that copy must match the damaged bytes
    // exactly, and the backup it restored from must still exist.
    const std::optional<QString> kept = backups.Restore(newest->path, at(day.addDays(1)), &error);
    ASSERT_TRUE(kept) << error.toStdString();
    EXPECT_EQ(readBytes(*kept), damaged);
    EXPECT_TRUE(QFileInfo::exists(newest->path));
    EXPECT_TRUE(Backups::IsSound(path));
    EXPECT_EQ(subjectsIn(path).size(), 200);

    // A damaged file is never put in place.
    EXPECT_FALSE(backups.Restore(*kept, at(day.addDays(1)), &error));
    EXPECT_EQ(subjectsIn(path).size(), 200);
}

TEST_F(BackupsTest, AFailedBackupIsReportedAndTheExitStillCompacts)
{
    const QDate day(2026, 12, 13);
    addTasks(day, 20);
    {
        // A plain file at the folder's path makes the backup fail. CompactAtExit still returns
        // true, names the folder in native separators in its report, keeps all 20 rows and leaves
        // no ".temp" file.
        QFile blocker(backups.folder());  // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QString report;
    EXPECT_TRUE(backups.CompactAtExit(at(day), &report));
    EXPECT_TRUE(report.contains(QDir::toNativeSeparators(backups.folder()))) << report.toStdString();
    EXPECT_EQ(subjectsIn(path).size(), 20);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".temp")));
}

TEST_F(BackupsTest, ARestoreCopiesWhatTheEngineHoldsAndKeepsItsSource)
{
    const QDate day(2026, 12, 14);
    addTasks(day, 3);
    const QString source = home.file(QStringLiteral("elsewhere.mdb"));
    ASSERT_TRUE(QFile::copy(path, source));
    {
        // Changes committed into the source's log and never checkpointed,
        // as another program that still has the file open leaves them.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        c.setDatabaseName(source);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        // WAL mode with automatic checkpoints off keeps the update only in the "-wal" file. A byte
        // copy of the main file alone would miss it, so the subject list below shows that Restore
        // reads the source through SQLite.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Tivomars SET Task = 'in the log' WHERE OrderID = 2")));
        ASSERT_GT(QFileInfo(source + QStringLiteral("-wal")).size(), 0);

        QString error;
        // Replaced names the set-aside live file with ".replaced-" after the database file name.
        const std::optional<QString> kept =
            backups.Restore(source, at(day), &error, Backups::ReplacedFile::Replaced);
        ASSERT_TRUE(kept) << error.toStdString();
        EXPECT_TRUE(QFileInfo(*kept).fileName().startsWith(QStringLiteral("VaVeVivuvado.mdb.replaced-")));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    EXPECT_EQ(subjectsIn(path), (QStringList{QStringLiteral("2026-12-14 #1"), QStringLiteral("in the log"),
                                             QStringLiteral("2026-12-14 #3")}));

    // What a crash between the copy and the rename leaves: restoring from
    // it neither deletes it nor fails.
    const QString leftOver = path + QStringLiteral(".restoring");
    ASSERT_TRUE(QFile::copy(source, leftOver));
    const QByteArray leftOverBytes = readBytes(leftOver);
    QString error;
    ASSERT_TRUE(backups.Restore(leftOver, at(day.addDays(1)), &error)) << error.toStdString();
    EXPECT_EQ(readBytes(leftOver), leftOverBytes);
    EXPECT_EQ(subjectsIn(path).size(), 3);
}

TEST_F(BackupsTest, AFileWithoutTheFieldsTheStartUpNeedsIsNotSound)
{
    // Both tables exist but lack the columns a start-up reads. IsSound rejects the file and names
    // OrderID, and Restore refuses it, leaving the live file's bytes unchanged.
    const QString hollow = home.file(QStringLiteral("hollow.mdb"));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hollow"));
        c.setDatabaseName(hollow);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Tivomars (x)")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE CategoryList (y)")));
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hollow"));
    QString why;
    EXPECT_FALSE(Backups::IsSound(hollow, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("OrderID"))) << why.toStdString();

    const QByteArray before = readBytes(path);
    QString error;
    EXPECT_FALSE(backups.Restore(hollow, at(QDate(2026, 12, 14)), &error));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(Backups::IsSound(path, &why)) << why.toStdString();
}
