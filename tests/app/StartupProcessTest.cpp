// The real executable, started as a user starts it.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "common/DamageFile.h"
#include "common/FullDisk.h"
#include "common/TempHome.h"
#include "common/WaitFor.h"

namespace {

QString binary()
{
    // Uses the TIVOMAR_BINARY environment variable when it is set and otherwise the path compiled
    // in as TIVOMAR_BINARY_DEFAULT, so another build can be tested without rebuilding the tests.
    return qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT));
}

// Gives the SHA-256 of the whole file so tests can show a file was left byte for byte as it was. A
// file that cannot be opened gives an empty array, so two missing files compare equal.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lists each key in file order, prefixed with the bracketed header it sits under. For example,
// "FontSize=9" below "[General]" becomes "[General]FontSize". Keys above any header get no prefix,
// and lines with neither '[' nor '=' are skipped. The order matters because the first-start test
// compares leading runs of this list.
QStringList iniKeys(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList keys;
    QString section;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            section = line;
        else if (line.contains(u'='))
            keys << section + line.section(u'=', 0, 0);
    }
    return keys;
}

// Each test gets its own TempHome. launch points the program at that home, so a run touches only
// the test's folders and configuration.
class StartupProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Failing here when the binary is missing gives one clear message instead of every launch
        // timing out.
        ASSERT_TRUE(QFile::exists(binary())) << "the built program is missing: " << binary().toStdString();
    }

    // folder: the program folder, when not the test's own.
    std::unique_ptr<QProcess> launch(const QStringList& args = {}, const QString& folder = {},
                                     const QStringList& extraEnv = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty folder means the test's own home. extraEnv is inserted afterwards, so it can
        // override this value. It cannot override the three variables set after it.
        env.insert(QStringLiteral("TIVOMAR_HOME"), folder.isEmpty() ? home.home() : folder);
        // Each entry is split at its first '=' only. For example, "A=b=c" sets A to "b=c".
        for (const QString& e : extraEnv)
            env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.config());
        // The offscreen platform lets the windowed program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // waitUntilRunning waits for a "started" line on standard output, which the tests expect
        // the program to print under this setting.
        env.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        // With runAs set, its first entry is the program that gets started. The rest of runAs
        // comes before the binary and its arguments, for example setpriv --reuid=65534 ... --
        // <binary> --MINIMIZED.
        if (runAs.isEmpty())
            p->start(binary(), args);
        else
            p->start(runAs.first(), runAs.mid(1) + QStringList{binary()} + args);
        // This uses EXPECT because gtest's ASSERT cannot be used in a function that returns a
        // value. A failed start is recorded and the process is still returned.
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Started and past its start-up: the first list is shown and the main
    // loop runs.
    void waitUntilRunning(QProcess& p)
    {
        // Output is collected across polls because the "started\n" line may arrive split over
        // several reads.
        QByteArray out;
        ASSERT_TRUE(waitFor([&] {
            p.waitForReadyRead(20);
            out += p.readAllStandardOutput();
            // The wait also ends when the process is no longer running. A crash at start then
            // fails at once and shows standard error, instead of waiting the full 10 seconds.
            return out.contains("started\n") || p.state() != QProcess::Running;
        }, 10000));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    }

    // Sends SIGTERM as a session end would. NormalExit means the program handled the signal and
    // left on its own instead of being killed by it. The exit code is returned for the caller to
    // check.
    int terminate(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    // home() is the program folder, config() is the folder given as XDG_CONFIG_HOME, and file()
    // names a path inside home().
    TempHome home;
    // A command that starts the program as another user (setpriv ...), when set.
    QStringList runAs;
};

}  // namespace

TEST_F(StartupProcess, FirstStartCreatesTheFilesAndSigtermShutsDownInOrder)
{
    auto p = launch();
    waitUntilRunning(*p);
    EXPECT_EQ(terminate(*p), 0);

    // After a clean exit, neither the ".temp" sibling of the database nor the lock file may
    // remain.
    const QString db = home.file(QStringLiteral("VaVeVivuvado.mdb"));
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".temp")));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Tivomar.lock"))));
    {
        // The inner block destroys the connection handle and the query before removeDatabase runs.
        // Otherwise Qt warns that the "check" connection is still in use.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        c.setDatabaseName(db);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID, Category, Color FROM CategoryList ORDER BY ID")));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString()).arg(q.value(2).toInt());
        EXPECT_EQ(rows, (QStringList{"1 Work 255", "2 Personal 32768", "3 Other 16711680"}));
        QStringList fields;
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(Tivomars)")));
        while (q.next())
            fields << q.value(1).toString();
        EXPECT_EQ(fields, (QStringList{"OrderID", "Date", "Done", "Task", "Notes", "Priority",
                                       "ReminderUsed", "ReminderTime", "Category"}));
        // A freshly compacted file has no free pages.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA freelist_count")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    const QStringList keys = iniKeys(home.file(QStringLiteral("settings.ini")));
    const QStringList defaults = {
        "[General]HotkeyUsed", "[General]HotkeyMod", "[General]HotkeyKey", "[General]RunOnStartup",
        "[General]ViewNotesPanel", "[General]AutoGetTasks", "[General]FontSize", "[General]Charset"};
    // This is checked first so that a short key list fails clearly before mid() is compared.
    ASSERT_GE(keys.size(), defaults.size());
    // The defaults must be the first eight keys, in this order. The ten keys in later must follow
    // them directly.
    EXPECT_EQ(keys.mid(0, defaults.size()), defaults);
    const QStringList later = {"[General]LastRecurrentInjectDay", "[General]LastRecurrentInjectMonth",
                               "[General]LastRecurrentInjectYear", "[Reminder]PlaySound",
                               "[Export]FontSize", "[Export]HeadingSize", "[Export]IncludeNotes",
                               "[TaskClean]InstallYear", "[TaskClean]InstallMonth", "[TaskClean]InstallDay"};
    EXPECT_EQ(keys.mid(defaults.size(), later.size()), later);
    // The window and column keys only have to appear somewhere in the file.
    for (const char* k : {"[WindowPos]frmMainX", "[WindowPos]frmMainY", "[WindowPos]frmMainWasMaximized",
                          "[ColumnHeaders]Column1", "[ColumnHeaders]Column2"})
        EXPECT_TRUE(keys.contains(QLatin1String(k))) << k;
}

TEST_F(StartupProcess, SecondStartHandsOverAndEnds)
{
    auto first = launch();
    waitUntilRunning(*first);
    // The running instance is expected to remove this file once it takes the restore request. Only
    // its disappearance is checked.
    const QString signal = home.file(QStringLiteral("RORevedavuRE$"));

    // Three starts in a row show that the hand-over works more than once. Each second start must
    // end with code 0 within 1.5 seconds.
    for (int i = 0; i < 3; ++i) {
        auto second = launch({QStringLiteral("--MINIMIZED")});
        ASSERT_TRUE(second->waitForFinished(1500));
        EXPECT_EQ(second->exitCode(), 0);
    }
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(signal); }, 2500))
        << "the running instance did not take the restore signal";
    // The first instance must survive the hand-overs and still shut down cleanly.
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(terminate(*first), 0);
}

TEST_F(StartupProcess, ADamagedDatabaseIsReportedAndLeftAlone)
{
    const QString db = home.file(QStringLiteral("VaVeVivuvado.mdb"));
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("This is not a database, but somebody's notes.\n");
    }
    // The digest is taken before the start so that the end can prove the damaged file was not
    // touched.
    const QByteArray before = digest(db);

    auto p = launch();
    // waitForReadyRead waits on the current read channel, so without this line the loop would wake
    // for standard output instead of the error message.
    p->setReadChannel(QProcess::StandardError);
    // The message is said whole, then the box opens (a quit request waits
    // for its loop).
    QByteArray said;
    ASSERT_TRUE(waitFor([&] {
        p->waitForReadyRead(20);
        said += p->readAllStandardError();
        return (said.contains("not a database") && said.endsWith('\n')) || p->state() != QProcess::Running;
    }, 10000));
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(10000));
    // Bytes already read in the loop are joined with what was written after it, so the whole
    // message is checked.
    const QString err = QString::fromLocal8Bit(said + p->readAllStandardError());
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_TRUE(err.contains(db)) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("not a database"))) << err.toStdString();
    // The file must be byte for byte unchanged and no ".temp" copy may remain, so a failed open
    // rewrites nothing.
    EXPECT_EQ(digest(db), before);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".temp")));
}

// Both options must print something and exit with code 0. No database may exist afterwards, which
// shows they return before start-up creates files.
TEST_F(StartupProcess, HelpAndVersionAnswerWithoutStarting)
{
    for (const char* arg : {"--help", "--version"}) {
        auto p = launch({QLatin1String(arg)});
        ASSERT_TRUE(p->waitForFinished(5000));
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_FALSE(p->readAllStandardOutput().isEmpty()) << arg;
    }
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("VaVeVivuvado.mdb"))));
}

TEST_F(StartupProcess, CheckAndRestoreWorkOnTheDatabaseAndItsBackups)
{
    const QString db = home.file(QStringLiteral("VaVeVivuvado.mdb"));
    // Runs the program to completion and returns its exit code. It also stores standard output
    // when out is given.
    auto run = [&](const QStringList& args, QString* out = nullptr) {
        auto p = launch(args);
        EXPECT_TRUE(p->waitForFinished(10000));
        if (out)
            *out = QString::fromLocal8Bit(p->readAllStandardOutput());
        return p->exitCode();
    };
    QString out;
    // --check exits with code 1 while there is no database yet.
    EXPECT_EQ(run({QStringLiteral("--check")}, &out), 1) << "no database yet";

    // A run whose exit leaves a backup, then enough rows to damage inside.
    auto p = launch();
    waitUntilRunning(*p);
    ASSERT_EQ(terminate(*p), 0);
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        c.setDatabaseName(db);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        // One transaction holds all 300 inserts, so the file is written once. Three hundred rows
        // with 200-character notes spread the data over many pages, giving DamagePages something
        // inside the file to damage.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        for (int i = 1; i <= 300; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Tivomars (OrderID, Date, Task, Notes, Priority, ReminderTime,"
                                              " Category) VALUES (%1, '2026-12-13', 'task %1', '%2', 3, '0', 1)")
                                   .arg(i)
                                   .arg(QString(200, u'n'))));
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    const QStringList backups = QDir(home.file(QStringLiteral("Backups"))).entryList({QStringLiteral("*.mdb")});
    // The first run's exit left exactly one backup. --check must then list that backup's name
    // followed by two spaces.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(run({QStringLiteral("--check")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(backups[0] + QStringLiteral("  "))) << out.toStdString();

    DamagePages(db);
    const QByteArray damaged = digest(db);
    // After the damage, --check must exit with code 1 and say "damaged".
    EXPECT_EQ(run({QStringLiteral("--check")}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("damaged"))) << out.toStdString();

    const QString backup = home.file(QStringLiteral("Backups/") + backups[0]);
    // The restore must succeed and leave a database that passes --check. The damaged file is kept
    // once, as a ".replaced-" copy with the damaged digest, and no ".damaged-" copy is made.
    EXPECT_EQ(run({QStringLiteral("--restore"), backup}, &out), 0) << out.toStdString();
    EXPECT_EQ(run({QStringLiteral("--check")}), 0);
    const QStringList kept = QDir(home.home()).entryList({QStringLiteral("VaVeVivuvado.mdb.replaced-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("VaVeVivuvado.mdb.damaged-*")}).isEmpty());
    EXPECT_EQ(digest(home.file(kept[0])), damaged);
}

// Files that the program writes on its way out, on a disk that is full by
// then: the one quit request ends it, and what fails is said on standard
// error (no box is left open that nothing would close).
TEST_F(StartupProcess, OneQuitRequestEndsTheProgramWhenTheDiskFilledUpWhileItRan)
{
    FullDisk disk(2048);
    // FullDisk may be unavailable on the test machine. The test is then skipped and the reason is
    // given.
    if (!disk.ready())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString folder = disk.file(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto p = launch({}, folder);
    waitUntilRunning(*p);
    // The disk is filled only after start-up, so only the writes made on the way out meet a full
    // disk.
    ASSERT_TRUE(disk.fill());

    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    // The process gets one SIGTERM and 10 seconds. A process still running is then killed so it
    // does not outlive the test, and the expectation below still fails.
    const bool ended = p->waitForFinished(10000);
    if (!ended) {
        ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished(5000);
    }
    EXPECT_TRUE(ended) << "still running after one SIGTERM";
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("Unable to write settings."))) << err.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("VaVeVivuvado.mdb"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("VaVeVivuvado.mdb.temp"))));
}

// A full disk at start: the program starts and shows the tasks, says once
// that changes cannot be saved, and replaces no file.
TEST_F(StartupProcess, AFullDiskAtStartShowsTheTasksAndSaysOnceThatNothingCanBeSaved)
{
    FullDisk disk(2048);
    if (!disk.ready())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QDir folder(disk.file(QStringLiteral("home")));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    {
        // A first run, made while the disk still has room, creates the database and settings on
        // it.
        auto first = launch({}, folder.path());
        waitUntilRunning(*first);
        ASSERT_EQ(terminate(*first), 0);
    }
    const QString db = folder.filePath(QStringLiteral("VaVeVivuvado.mdb"));
    const QString ini = folder.filePath(QStringLiteral("settings.ini"));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        c.setDatabaseName(db);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        // Adds one task so the full-disk start has a list to show.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Tivomars (OrderID, Date, Task, Priority, ReminderTime, Category)"
                                          " VALUES (1, date('now', 'localtime'), 'kept', 3, '0', 1)")));
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    // The disk is filled only after the files exist. The digests and the file list, hidden files
    // included, are taken next so that any change or any new or missing file shows up at the end.
    ASSERT_TRUE(disk.fill());
    const QByteArray dbBefore = digest(db);
    const QByteArray iniBefore = digest(ini);
    const QStringList before = folder.entryList(QDir::Files | QDir::Hidden);

    auto p = launch({}, folder.path(), {QStringLiteral("TIVOMAR_REPORT_STARTUP=1")});
    QByteArray out;
    ASSERT_TRUE(waitFor([&] {
        p->waitForReadyRead(20);
        out += p->readAllStandardOutput();
        return p->state() != QProcess::Running || out.contains("started");
    }, 10000))
        << "the program did not show its list";
    ASSERT_EQ(p->state(), QProcess::Running) << p->readAllStandardError().toStdString();
    EXPECT_EQ(terminate(*p), 0);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    // The full-disk warning must appear exactly once. The message for an unusable program folder
    // must not appear, so a full disk is not taken for a folder that cannot be used.
    EXPECT_EQ(err.count(QLatin1String("cannot be saved until space is freed")), 1) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("Cannot use the program folder"))) << err.toStdString();
    EXPECT_EQ(digest(db), dbBefore);
    EXPECT_EQ(digest(ini), iniBefore);
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), before);
}

// A database file owned by another user (mode 644) in a folder this user
// owns: the program shows it and leaves it alone, also at exit, where the
// folder would let it rename a copy over it.
TEST_F(StartupProcess, ADatabaseTheUserMayNotWriteIsNeverReplaced)
{
    // Only root can give files to another user, and setpriv runs the program as that user.
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    {
        auto first = launch();
        waitUntilRunning(*first);
        ASSERT_EQ(terminate(*first), 0);
    }
    const QString db = home.file(QStringLiteral("VaVeVivuvado.mdb"));
    const uid_t nobody = 65534;
    // The program folder and everything but the database belong to the user.
    ::chmod(QFile::encodeName(QDir(home.home()).absoluteFilePath(QStringLiteral(".."))).constData(), 0755);
    // The folder, the configuration and the settings go to the other user, so the database is the
    // only file it may not write.
    for (const QString& path : {home.home(), home.config(), home.file(QStringLiteral("settings.ini"))})
        ::chown(QFile::encodeName(path).constData(), nobody, nobody);
    // No backup of today yet: the exit would compact the file (and keep the old one as that backup).
    ASSERT_TRUE(QDir(home.file(QStringLiteral("Backups"))).removeRecursively());
    ::chmod(QFile::encodeName(db).constData(), 0644);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &st), 0);
    // The inode and owner are recorded because renaming a copy over the file would change both.
    // The folder belongs to the user, so such a rename would be allowed.
    const ino_t inode = st.st_ino;
    const QByteArray before = digest(db);

    // setpriv switches the real and effective user and group to 65534 and drops supplementary
    // groups. "--" ends its own options.
    runAs = {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QStringLiteral("--")};
    auto p = launch();
    waitUntilRunning(*p);
    EXPECT_EQ(terminate(*p), 0);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    // The program must say on standard error that the database is read-only.
    EXPECT_TRUE(err.contains(QLatin1String("read-only"))) << err.toStdString();

    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the file was replaced by a copy of the user's";
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(digest(db), before);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".temp")));
}
