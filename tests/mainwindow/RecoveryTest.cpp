// A database damaged on disk, found at start-up with a backup beside it.
#include <QDir>
#include <QFileInfo>

#include "common/AppFixture.h"
#include "common/DamageFile.h"
#include "common/FileBytes.h"
#include "store/Backups.h"

using namespace tivomar;

namespace {

// Starts with the answer to the backup question queued.
class StartsAnswering : public AppFixture {
protected:
    Application::StartResult startAnswering(MsgAnswer answer)
    {
        Application::Options o;
        o.clock = &clock;
        o.handleUnixSignals = false;
        o.idleLoopLevel = 0;
        app = std::make_unique<Application>(o);
        app->messages().setAutoAnswer(MsgAnswer::Ok);
        app->messages().setNextAnswer(answer);
        QObject::connect(app.get(), &Application::readyToQuit, app.get(), [a = app.get()] { a->ShutdownApp(); });
        return app->Main();
    }

    // Enough tasks to damage inside the file.
    void fill()
    {
        for (int i = 0; i < 300; ++i)
            ops().AddTaskRecord(QStringLiteral("task %1").arg(i), Today(), 3, 1, false, QString(), i + 1, false);
        for (int i = 0; i < 300; ++i)
            db().SetNotes(Today(), i + 1, QString(200, u'n'));
    }

    QString dbPath = home.file(QStringLiteral("VaVeVivuvado.mdb"));
};

class Recovery : public StartsAnswering {
protected:
    void SetUp() override
    {
        // A run whose exit leaves a backup; then the file is damaged.
        start();
        fill();
        app->ShutdownApp();
        app.reset();
        ASSERT_EQ(Backups(dbPath).List().size(), 1);
        DamagePages(dbPath);
        damaged = readBytes(dbPath);
    }

    QByteArray damaged;
};

using ClosedStamp = StartsAnswering;

}  // namespace

TEST_F(Recovery, AcceptingKeepsTheDamagedFileAndStartsWithTheBackup)
{
    ASSERT_EQ(startAnswering(MsgAnswer::Yes), Application::StartResult::Running);
    ASSERT_GE(messages().shown().size(), 2);
    EXPECT_TRUE(messages().shown()[0].text.contains(dbPath));
    EXPECT_TRUE(messages().shown()[0].text.contains(QStringLiteral("Start from it?")));
    EXPECT_EQ(daySubjects(Today()).size(), 300);
    const QStringList kept = QDir(home.home()).entryList({QStringLiteral("VaVeVivuvado.mdb.damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readBytes(home.file(kept[0])), damaged);
}

TEST_F(Recovery, DecliningLeavesBothFilesUntouched)
{
    const QString backup = Backups(dbPath).List().first().path;
    const QByteArray backupBytes = readBytes(backup);
    EXPECT_EQ(startAnswering(MsgAnswer::No), Application::StartResult::Failed);
    app.reset();
    EXPECT_EQ(readBytes(dbPath), damaged);
    EXPECT_EQ(readBytes(backup), backupBytes);
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
}

// The file an orderly exit left is not read page by page at the next start;
// damage since then is still found, even with its size and time put back.
TEST_F(ClosedStamp, OnlyAFileExactlyAsTheLastExitLeftItSkipsTheFullCheck)
{
    fill();
    app->ShutdownApp();
    app.reset();
    start();
    EXPECT_FALSE(app->pagesChecked());
    EXPECT_EQ(daySubjects(Today()).size(), 300);
    app->ShutdownApp();
    app.reset();

    const QDateTime modified = QFileInfo(dbPath).lastModified();
    DamagePages(dbPath);
    {
        QFile f(dbPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(dbPath).lastModified(), modified);
    EXPECT_EQ(startAnswering(MsgAnswer::No), Application::StartResult::Failed);
    ASSERT_FALSE(messages().shown().isEmpty());
    EXPECT_TRUE(messages().shown()[0].text.contains(QStringLiteral("damaged"))) << messages().shown()[0].text.toStdString();
}
