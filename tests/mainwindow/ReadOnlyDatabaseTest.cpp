// A task database this user may not write: shown, never changed.
#include <QDir>
#include <QProcess>

#include "commands/TaskCommands.h"
#include "common/AppFixture.h"
#include "common/FileBytes.h"
#include "store/Backups.h"

using namespace tivomar;

namespace {

// chattr +i: even root may not write the file, as when another user owns it.
bool setImmutable(const QString& path, bool on)
{
    // Succeeds only when chattr exits with status 0; a program that cannot start or a file system
    // without the flag gives false, and SetUp then skips the test.
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

class ReadOnlyDatabase : public AppFixture {
protected:
    // The order matters: a first run writes two tasks and a note, then shuts down and drops the
    // app so the file is closed before it is locked; the backup list and the file's bytes are
    // taken before the second start, so the final checks see only what the locked run did.
    void SetUp() override
    {
        start();
        addTasks(Today(), {QStringLiteral("T1"), QStringLiteral("T2")});
        db().SetNotes(Today(), 1, QStringLiteral("note"));
        app->ShutdownApp();
        app.reset();
        backupsBefore = QDir(home.file(QStringLiteral("Backups"))).entryList(QDir::Files);
        if (!setImmutable(dbPath(), true))
            GTEST_SKIP() << "this file system takes no immutable flag";
        immutable = true;
        before = readBytes(dbPath());
        start();
    }
    // The base teardown ends the app while the file is still locked; the flag comes off only
    // afterwards, since an immutable file could not be removed with the rest of the home folder.
    void TearDown() override
    {
        AppFixture::TearDown();
        if (immutable)
            setImmutable(dbPath(), false);
    }
    QString dbPath() const { return home.file(QStringLiteral("VaVeVivuvado.mdb")); }

    QStringList shownTexts()
    {
        QStringList out;
        for (const auto& s : messages().shown())
            out << s.text;
        return out;
    }

    bool immutable = false;
    QByteArray before;
    QStringList backupsBefore;
};

}  // namespace

TEST_F(ReadOnlyDatabase, TheTasksAreShownTheTitleSaysSoAndEveryChangeIsRefusedWithOneMessage)
{
    EXPECT_TRUE(win().windowTitle().contains(QLatin1String("(read-only)"))) << win().windowTitle().toStdString();
    EXPECT_EQ(rowTexts().size(), 2);

    messages().clearShown();
    TaskValues values;
    values.subject = QStringLiteral("new");
    EXPECT_EQ(app->commands().AddTask(Today(), values, false), CommandOutcome::Failed);
    selectRows({0});
    messages().setNextAnswer(MsgAnswer::Yes);  // the removal question
    trigger("mnuRemoveTask");
    // The add and the confirmed removal each give one read-only message; the removal's may come
    // only once the event loop runs, hence the wait before counting.
    waitUntil([&] { return shownTexts().filter(QLatin1String("read-only")).size() >= 2; });
    const QStringList refused = shownTexts().filter(QLatin1String("read-only"));
    ASSERT_EQ(refused.size(), 2) << shownTexts().join(u'\n').toStdString();
    for (const QString& text : refused) {
        EXPECT_TRUE(text.contains(dbPath())) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("attempt to write"))) << text.toStdString();
    }
    // Notes typed into a file that may not be written: said once.
    app->commands().SaveNotes(db().FindTask(Today(), 1)->key, QStringLiteral("a"));
    app->commands().SaveNotes(db().FindTask(Today(), 1)->key, QStringLiteral("ab"));
    // Two saves of the same note must produce a single "notes are not saved" message; the short
    // wait gives a second one time to show if it were sent.
    waitUntil([&] { return shownTexts().filter(QLatin1String("notes")).size() >= 1; }, 300);
    EXPECT_EQ(shownTexts().filter(QLatin1String("notes are not saved")).size(), 1);
    EXPECT_EQ(daySubjects(Today()), (QStringList{"T1", "T2"}));

    app->ShutdownApp();
    EXPECT_EQ(readBytes(dbPath()), before);
    EXPECT_EQ(QDir(home.file(QStringLiteral("Backups"))).entryList(QDir::Files), backupsBefore)
        << "nothing is kept in place of a file that stays";
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".temp")));
}
