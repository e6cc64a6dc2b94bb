#include "common/TempHome.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    const QString folder = home.home() + QStringLiteral("O'Hara \"Ünïcode\" tasks");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QLatin1String(TaskDatabase::FileName);
    TaskDatabase db(path);
    db.CreateTaskDatabase();
    DayListOps ops(db);
    {
        TaskDatabase::Transaction t(db);
        for (int i = 1; i <= 300; ++i)
            ops.AddTaskRecord(QStringLiteral("Task %1 ").arg(i) + QString(150, u'n'), Day, 3, 1,
                              false, QString(), i, i % 2 == 0);
        t.commit();
    }
    db.SetNotes(Day, 2, QStringLiteral("{\\rtf1 kept}"));
    QList<int> drop;
    for (int i = 11; i <= 300; ++i)
        drop << i;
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
        EXPECT_TRUE(error.contains(path)) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.cause))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), existed) << c.what;
        EXPECT_EQ(readBytes(path), before) << c.what;
        const QFileInfo temp(path + QLatin1String(TaskDatabase::CompactSuffix));
        EXPECT_TRUE(!temp.exists() || temp.isDir()) << c.what << ": partial copy left behind";
    }
}
