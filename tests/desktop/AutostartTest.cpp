/*
 * Tests desktop autostart entries. SetAutostart takes a scope (1 for the user folder, 2 for the
 * system folder, anything else for none) and writes or removes Tivomar.desktop in those folders.
 * The entry text is read back with DesktopEntryValue and ParseExecValue, which check that every
 * odd program path comes back as the same arguments. AutostartAtStart starts the real application
 * with a prepared settings.ini and checks that it applies RunOnStartup and writes the value back
 * normalized.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/AppFixture.h"
#include "desktop/Autostart.h"
#include "desktop/ExecLine.h"

using namespace tivomar;

namespace {

// Gives an empty string when the file cannot be opened, so contains() and startsWith() checks on a
// missing entry fail instead of throwing.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// User and system autostart folders below a path with spaces.
class AutostartFoldersFixture : public ::testing::Test {
protected:
    // Neither autostart folder exists yet, and every path contains spaces, so SetAutostart must
    // create the folders and cope with the spaces.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/with spaces/");
        folders = {root + QStringLiteral("user config/autostart"), root + QStringLiteral("etc xdg/autostart")};
    }
    QString userEntry() const { return folders.user + QStringLiteral("/Tivomar.desktop"); }
    QString systemEntry() const { return folders.system + QStringLiteral("/Tivomar.desktop"); }

    QTemporaryDir dir;
    QString root;
    AutostartFolders folders;
};

}  // namespace

// The cases run one after another on the same folders, so each one also checks that the entry from
// the previous state is gone. For example, going from {2} to {1} must delete the system entry and
// create the user entry.
TEST_F(AutostartFoldersFixture, ExactlyOneStateForEveryScope)
{
    const QString exe = root + QStringLiteral("My Programs/tivomar");
    struct Case {
        int scope;
        bool user, system;
    };
    // 5 and -1 count as "do not start"; each case follows another state.
    const Case cases[] = {{1, true, false}, {2, false, true}, {1, true, false}, {0, false, false},
                          {2, false, true}, {5, false, false}, {1, true, false}, {-1, false, false}};
    for (const Case& c : cases) {
        EXPECT_TRUE(SetAutostart(c.scope, exe, QString(), folders)) << c.scope;
        EXPECT_EQ(QFile::exists(userEntry()), c.user) << c.scope;
        EXPECT_EQ(QFile::exists(systemEntry()), c.system) << c.scope;
    }
}

// Applied at every start: an unchanged entry is not written again (a new
// file would take the place of the old one), a changed one is.
TEST_F(AutostartFoldersFixture, AnEntryThatAlreadySaysItIsLeftAlone)
{
    const QString exe = root + QStringLiteral("tivomar");
    ASSERT_TRUE(SetAutostart(1, exe, QString(), folders));
    // Returns the file's inode number, or 0 when stat fails. A file written fresh and renamed into
    // place gets a new inode, so an unchanged inode means the file was not rewritten.
    const auto fileId = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(userEntry()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first = fileId();
    ASSERT_NE(first, ino_t(0));
    ASSERT_TRUE(SetAutostart(1, exe, QString(), folders));
    EXPECT_EQ(fileId(), first);
    // Adding a home folder changes the text, because Exec now starts through env with
    // TIVOMAR_HOME, so the entry must be replaced.
    ASSERT_TRUE(SetAutostart(1, exe, root + QStringLiteral("home"), folders));
    EXPECT_NE(fileId(), first);
    EXPECT_TRUE(readText(userEntry()).contains(QStringLiteral("TIVOMAR_HOME=")));
}

TEST_F(AutostartFoldersFixture, EntryStartsTheRealPathHidden)
{
    const QString exe = root + QStringLiteral("My Programs/tivomar");
    ASSERT_TRUE(SetAutostart(1, exe, QString(), folders));
    const QString text = readText(userEntry());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(DesktopEntryValue(text, QStringLiteral("Name")), QStringLiteral("Tivomar"));
    // Exec must parse to exactly the program path followed by "minimized", so the session starts
    // the program hidden.
    bool ok = false;
    EXPECT_EQ(ParseExecValue(DesktopEntryValue(text, QStringLiteral("Exec")), &ok),
              (QStringList{exe, QStringLiteral("minimized")}));
    EXPECT_TRUE(ok);

    // The desktop's own checker agrees, also with a program folder that
    // needs every escape.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Without desktop-file-validate the check is skipped, and the test still passes on the parsing
    // checks above.
    if (validator.isEmpty())
        return;
    // Scope 2 writes the system entry. The path holds quotes, $, a backtick and %, and the home
    // folder ends in a backslash, all of which must be escaped to pass the validator.
    ASSERT_TRUE(SetAutostart(2, QStringLiteral("/opt/a \"b\" $c `d` 100%/tivomar"),
                             QStringLiteral("/home/x/My Tasks\\/"), folders));
    QProcess check;
    check.start(validator, {systemEntry()});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

TEST(AutostartCommand, OddPathsSurviveQuotingAndHomeIsCarried)
{
    const QString odd[] = {
        QStringLiteral("/opt/Tivomar 2/tivomar"),
        QStringLiteral("/home/a/100% \"done\"/tivomar"),
        QStringLiteral("/home/a/$HOME `id` \\x/tivomar"),
        QStringLiteral("/home/a/it's; (mine) & more|*?/tivomar"),
        QStringLiteral("/home/a/tab\there/new\nline/tivomar"),
        QStringLiteral("/home/a/Ωμέγα %%/tivomar"),
    };
    // Each path is tried without and with a home folder. With "/data/My Tasks 100%/", the expected
    // arguments are {"env", "TIVOMAR_HOME=/data/My Tasks 100%/", exe, "minimized"}. The % must be
    // written as %% and read back as a single %. The tab and newline in one path must be escaped,
    // or the count of 8 line breaks would grow.
    for (const QString& exe : odd) {
        for (const QString& home : {QString(), QStringLiteral("/data/My Tasks 100%/")}) {
            const QString text = AutostartEntryText(exe, home);
            const QString exec = DesktopEntryValue(text, QStringLiteral("Exec"));
            bool ok = false;
            const QStringList args = ParseExecValue(exec, &ok);
            QStringList wanted{exe, QStringLiteral("minimized")};
            if (!home.isEmpty())
                wanted = QStringList{QStringLiteral("env"), QStringLiteral("TIVOMAR_HOME=") + home} + wanted;
            EXPECT_EQ(args, wanted) << exec.toStdString();
            EXPECT_TRUE(ok) << exec.toStdString();
            // The entry stays one line per key.
            EXPECT_EQ(text.count(u'\n'), 8) << exec.toStdString();
        }
    }
}

// The file named "etc xdg" blocks the creation of the system folder. Moving from scope 1 to 2
// therefore fails, and the test expects the user entry to be removed even so.
TEST_F(AutostartFoldersFixture, UnwritableSystemFolderFailsQuietlyAndLeavesNoUserEntry)
{
    // A file where the folder should be stands for a folder without rights.
    QDir().mkpath(root);
    QFile blocker(root + QStringLiteral("etc xdg"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString exe = root + QStringLiteral("tivomar");
    ASSERT_TRUE(SetAutostart(1, exe, QString(), folders));
    EXPECT_FALSE(SetAutostart(2, exe, QString(), folders));
    EXPECT_FALSE(QFile::exists(userEntry()));
}

// The program applies "RunOnStartup" at every start and writes it back.
class AutostartAtStart : public AppFixture {
protected:
    // This is left empty so that start() only runs inside startWith, after settings.ini has been
    // written.
    void SetUp() override {}

    // A null runOnStartup leaves settings.ini unwritten. The return value is what the program
    // itself wrote back, not what went in.
    QString startWith(const char* runOnStartup)
    {
        if (runOnStartup) {
            QFile f(home.file(QStringLiteral("settings.ini")));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[General]\r\nRunOnStartup=") + runOnStartup + "\r\n");
        }
        start();
        return app->settings().ReadSetting(QStringLiteral("General"), QStringLiteral("RunOnStartup"));
    }
    QString userEntry() const { return home.config() + QStringLiteral("/autostart/Tivomar.desktop"); }
    QString systemEntry() const { return home.systemConfig() + QStringLiteral("/autostart/Tivomar.desktop"); }
};

// The entry goes into $XDG_CONFIG_HOME/autostart, the test's own folder.
TEST_F(AutostartAtStart, FirstStartJoinsTheUsersSession)
{
    // With no setting at all, the program writes back 1 and creates only the user entry.
    EXPECT_EQ(startWith(nullptr), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(userEntry()));
    EXPECT_FALSE(QFile::exists(systemEntry()));
}

TEST_F(AutostartAtStart, ValuesZeroOneTwoAndFive)
{
    struct Case {
        const char* value;
        const char* written;
        bool user, system;
    };
    // "5" comes back as "0", so a value outside 0 to 2 is stored as "do not start". The cases run
    // in a chain, so each start must also clear the other scope's entry.
    const Case cases[] = {{"1", "1", true, false}, {"2", "2", false, true}, {"0", "0", false, false},
                          {"2", "2", false, true}, {"5", "0", false, false}, {"1", "1", true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(startWith(c.value), QLatin1String(c.written)) << c.value;
        EXPECT_EQ(QFile::exists(userEntry()), c.user) << c.value;
        EXPECT_EQ(QFile::exists(systemEntry()), c.system) << c.value;
        // Shutting down between cases makes the next startWith a fresh start that reads the newly
        // written file.
        app->ShutdownApp();
    }
    // The entry names this very program and hands on the program folder.
    const QString exec = DesktopEntryValue(readText(userEntry()), QStringLiteral("Exec"));
    EXPECT_EQ(ParseExecValue(exec),
              (QStringList{QStringLiteral("env"), QStringLiteral("TIVOMAR_HOME=") + home.home(),
                           QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                           QStringLiteral("minimized")}));
}
