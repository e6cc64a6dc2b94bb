// A database damaged on disk, found at start-up with a backup beside it.
#include <QDir>
#include <QFileInfo>

#include "common/AppFixture.h"
#include "common/DamageFile.h"
#include "common/FileBytes.h"
#include "store/Backups.h"

using namespace tivomar;

namespace {

class Recovery : public AppFixture {
protected:
    void SetUp() override
    {
        // A run with enough tasks to damage inside the file, whose exit
        // leaves a backup; then the file is damaged.
        start();
        for (int i = 0; i < 300; ++i)
            ops().AddTaskRecord(QStringLiteral("task %1").arg(i), Today(), 3, 1, false, QString(), i + 1, false);
        for (int i = 0; i < 300; ++i)
            db().SetNotes(Today(), i + 1, QString(200, u'n'));
        app->ShutdownApp();
        app.reset();
        ASSERT_EQ(Backups(dbPath).List().size(), 1);
        DamagePages(dbPath);
        damaged = readBytes(dbPath);
    }

    // Starts with the answer to the backup question queued.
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

    QString dbPath = home.file(QStringLiteral("VaVeVivuvado.mdb"));
    QByteArray damaged;
};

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
