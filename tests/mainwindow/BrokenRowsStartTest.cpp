// A file with rows that break a field check, found at start-up: the rows
// are named and mended (after a backup), not called damage.
#include <QDir>
#include <QSqlError>

#include "common/AppFixture.h"
#include "common/FileBytes.h"
#include "store/Backups.h"

using namespace tivomar;

namespace {

// Before each test, a task file is built that breaks its own field checks, so the next start-up
// meets rows it has to name and offer to mend.
class BrokenRowsStart : public AppFixture {
protected:
    void SetUp() override
    {
        start();
        addTasks(Today(), {QStringLiteral("T1"), QStringLiteral("T2")});
        // The first application is shut down and released, so the file can be changed from outside
        // while the application holds no connection of its own.
        app->ShutdownApp();
        app.reset();
        {
            // A separate named connection writes the bad rows. Its block ends before
            // removeDatabase, so no QSqlDatabase handle still refers to the connection when it is
            // removed.
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            c.setDatabaseName(dbPath());
            ASSERT_TRUE(c.open());
            QSqlQuery q(c);
            // With check constraints ignored, SQLite accepts Done = 7 and the date 'garbage!',
            // which the table's checks would otherwise refuse.
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA ignore_check_constraints=1")));
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Tivomars SET Done = 7 WHERE Task = 'T1'")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Tivomars (OrderID, Date, Task, Priority, ReminderTime, Category)"
                                              " VALUES (1, 'garbage!', 'lost day', 3, '0', 1)")));
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // These are the bytes after the damage. The declining test compares against them to show
        // the file was never rewritten.
        before = readBytes(dbPath());
    }
    QString dbPath() const { return home.file(QStringLiteral("VaVeVivuvado.mdb")); }

    // Starts with the answer to the first question queued.
    void startAnswering(MsgAnswer answer)
    {
        // A second application opens over the same file. The queued answer goes to the start-up
        // question, and any later question gets No.
        Application::Options o;
        o.clock = &clock;
        o.handleUnixSignals = false;
        o.idleLoopLevel = 0;
        app = std::make_unique<Application>(o);
        app->messages().setNextAnswer(answer);
        app->messages().setAutoAnswer(MsgAnswer::No);
        QObject::connect(app.get(), &Application::readyToQuit, app.get(), [a = app.get()] { a->ShutdownApp(); });
        // Start-up must end up running, not stopped, and must have asked something; the first
        // shown message is taken as the question.
        ASSERT_EQ(app->Main(), Application::StartResult::Running);
        ASSERT_FALSE(messages().shown().isEmpty());
        question = messages().shown().first().text;
    }

    QByteArray before;
    QString question;
};

}  // namespace

TEST_F(BrokenRowsStart, TheRowsAreNamedAndMendedAfterABackupAndNoRowIsLost)
{
    startAnswering(MsgAnswer::Yes);
    EXPECT_FALSE(question.contains(QLatin1String("damaged"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QLatin1String("backup from"))) << "a restore was offered";
    for (const char* part : {"\"T1\": Done is 7", "\"lost day\": Date is \"garbage!\"", "Mend them?"})
        EXPECT_TRUE(question.contains(QLatin1String(part))) << part << "\n" << question.toStdString();

    // The bad-dated row is not dropped. It lands on the shown day, with its old date kept in front
    // of the subject.
    EXPECT_EQ(rowTexts(), (QStringList{"T1", "T2", "(date was \"garbage!\") lost day"}));
    // T1's stored Done of 7 is read back as done.
    EXPECT_TRUE(db().FindTask(Today(), 1)->done);
    QStringList kept;
    // Exactly one backup tagged before-mending must exist, so the file as it was can be recovered.
    for (const BackupFile& b : Backups(dbPath()).List()) {
        if (b.purpose == QLatin1String("before-mending"))
            kept << b.path;
    }
    ASSERT_EQ(kept.size(), 1) << "the file as it was is kept first";
    EXPECT_FALSE(win().windowTitle().contains(QLatin1String("read-only")));
}

TEST_F(BrokenRowsStart, DecliningLeavesTheFileAsItIsAndShowsItReadOnly)
{
    startAnswering(MsgAnswer::No);
    EXPECT_TRUE(win().windowTitle().contains(QLatin1String("(read-only)")));
    // Declining lists only the readable rows. By the byte comparison below, the lost day stays in
    // the file.
    EXPECT_EQ(rowTexts(), (QStringList{"T1", "T2"}));
    app->ShutdownApp();
    EXPECT_EQ(readBytes(dbPath()), before);
}
