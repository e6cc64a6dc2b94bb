/*
 * Starts Tivomar. The shell commands (sync, check, restore, add) run under a bare core application
 * and exit, help and version print and exit, and anything else starts the tray program under a
 * GuardedApplication. The Application object starts up through Main, then the event loop runs
 * until its readyToQuit or finished signal, and shutdown runs after that. The exit status comes
 * from the command that ran or from the Application.
 */
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <cstring>

#include "app/Application.h"
#include "app/GuardedApplication.h"
#include "app/DataCommands.h"
#include "base/ProgramFolder.h"
#include "desktop/QuickAdd.h"
#include "store/TaskDatabase.h"

namespace {

const char* const kUsage =
    "Usage: tivomar [minimized] [--help] [--version] [--check] [--restore FILE]\n"
    "               [--add TEXT] [--quick-add]\n"
    "               [--sync [--first-sync merge|local|server] [--removals remove|keep]\n"
    "                       [--password-stdin]]\n"
    "\n"
    "A to-do list organised by day.\n"
    "\n"
    "  minimized   start hidden in the tray (the word may appear anywhere)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --check     check the task database and its backups; the exit status\n"
    "              is 0 only when the database is sound\n"
    "  --restore FILE\n"
    "              replace the task database with a copy of FILE (a backup);\n"
    "              the file it replaces is kept under a new name\n"
    "  --add TEXT  add a task read from TEXT, e.g. \"call Bob tomorrow 9:00\n"
    "              !high #Work\"; a running Tivomar takes it over\n"
    "  --quick-add open the quick add window (of the running Tivomar); for a\n"
    "              key bound in the desktop's own keyboard settings\n"
    "  --sync      sync once with the calendar in settings.ini's [Sync] section\n"
    "              (Url, User) and print what was done; the first sync of a\n"
    "              folder needs --first-sync (merge both lists, keep this\n"
    "              computer's tasks, or keep the server's); a sync that would\n"
    "              remove many tasks here stops unless --removals says what to\n"
    "              do; the password is the one Options > Sync kept in the\n"
    "              desktop's keyring, or with --password-stdin the one read from\n"
    "              standard input; a certificate that cannot be verified is\n"
    "              refused (its fingerprint is printed) unless it was accepted\n"
    "              in Options > Sync\n"
    "\n"
    "Data lives in $TIVOMAR_HOME when set, else next to the program when a\n"
    "\".portable\" file or the data files are there, else in\n"
    "$XDG_DATA_HOME/Tivomar (~/.local/share/Tivomar).\n";

// The program folder for a command run from a shell; nothing (said on
// standard error) when it cannot be used.
std::optional<QString> commandFolder()
{
    // Any error text from resolving the folder counts as failure, even if a folder name came back
    // as well.
    QString error;
    const QString folder = tivomar::ResolveProgramFolder(QCoreApplication::applicationDirPath(), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tivomar: %s\n", qPrintable(error));
        return std::nullopt;
    }
    return folder;
}

// "--sync" and its options; nullopt when the arguments hold no --sync.
std::optional<int> RunSync(int argc, char** argv)
{
    bool sync = false;
    tivomar::SyncCommandOptions options;
    // Every argument is looked at, so --sync and its options may come in any order among other
    // words; all others are ignored here.
    for (int i = 1; i < argc; ++i) {
        const bool first = std::strcmp(argv[i], "--first-sync") == 0;
        const bool removals = std::strcmp(argv[i], "--removals") == 0;
        if (std::strcmp(argv[i], "--sync") == 0) {
            sync = true;
        } else if (std::strcmp(argv[i], "--password-stdin") == 0) {
            options.passwordFromInput = true;
        } else if (first || removals) {
            // A value option as the last argument is a usage error with status 2.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tivomar: %s needs a value\n", argv[i]);
                return 2;
            }
            (first ? options.firstSync : options.removals) = QString::fromLocal8Bit(argv[++i]);
        }
    }
    if (!sync)
        return std::nullopt;
    // The core application exists before commandFolder because applicationDirPath needs one.
    QCoreApplication core(argc, argv);
    const std::optional<QString> folder = commandFolder();
    if (!folder)
        return 1;
    return tivomar::RunSyncCommand(*folder, options, stdin, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    // --sync is handled before everything else, so with both --sync and --check only the sync
    // runs.
    if (const std::optional<int> synced = RunSync(argc, argv))
        return *synced;
    // Arguments are taken in order, and the first of --check, --restore, --add, --help/-h or
    // --version decides; other words are passed on to the window program through
    // options.arguments.
    for (int i = 1; i < argc; ++i) {
        const bool check = std::strcmp(argv[i], "--check") == 0;
        const bool restore = std::strcmp(argv[i], "--restore") == 0;
        const bool add = std::strcmp(argv[i], "--add") == 0;
        if (check || restore || add) {
            if (restore && i + 1 >= argc) {
                std::fputs("tivomar: --restore needs the file to restore from\n", stderr);
                return 2;
            }
            if (add && i + 1 >= argc) {
                std::fputs("tivomar: --add needs the text of the task\n", stderr);
                return 2;
            }
            QCoreApplication core(argc, argv);
            const std::optional<QString> folder = commandFolder();
            if (!folder)
                return 1;
            if (add)
                return tivomar::RunQuickAddCommand(*folder, QString::fromLocal8Bit(argv[i + 1]), stdout, stderr);
            return check ? tivomar::RunCheckCommand(*folder, stdout)
                         : tivomar::RunRestoreCommand(*folder, QString::fromLocal8Bit(argv[i + 1]), stdout);
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tivomar %s\n", TIVOMAR_VERSION);
            return 0;
        }
    }

    tivomar::GuardedApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tivomar"));
    QApplication::setApplicationVersion(QStringLiteral(TIVOMAR_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Tivomar"));
    QApplication::setDesktopFileName(QStringLiteral("org.tivomar.Tivomar"));
    // The program lives on in the tray when its window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    tivomar::Application::Options options;
    options.arguments = QApplication::arguments().mid(1);
    options.executableDir = QFileInfo(QApplication::applicationFilePath()).absolutePath();
    tivomar::Application app(options);
    // The handler is called later from the event loop and refers to app, which lives until main
    // returns.
    qapp.setEscapeHandler([&app](const QString& text) { app.AfterEscapedError(text); });
    // The main loop ends only once every nested loop has returned; the
    // shutdown then runs below it, with nothing else on the stack.
    QObject::connect(&app, &tivomar::Application::readyToQuit, &qapp, [] { QCoreApplication::exit(0); });
    QObject::connect(&app, &tivomar::Application::finished, &qapp,
                     [](int code) { QCoreApplication::exit(code); });

    tivomar::Application::StartResult started = tivomar::Application::StartResult::Failed;
    // A DatabaseError during start-up is reported through app.Fail and ends the process with
    // status 1 without entering the event loop.
    try {
        started = app.Main();
    } catch (const tivomar::DatabaseError& e) {
        app.Fail(QString::fromUtf8(e.what()));
        return 1;
    }
    switch (started) {
    case tivomar::Application::StartResult::SecondInstance:
        return 0;
    case tivomar::Application::StartResult::Failed:
        // A nonzero exit code already set on app is kept; otherwise Failed gives 1.
        return app.exitCode() ? app.exitCode() : 1;
    case tivomar::Application::StartResult::Running:
        break;
    }
    if (qEnvironmentVariableIsSet("TIVOMAR_REPORT_STARTUP")) {
        // For the start-up benchmark: said once the first list is on screen.
        QTimer::singleShot(0, [] {
            std::fputs("started\n", stdout);
            std::fflush(stdout);
        });
    }
    int code = 0;
    // Start-up may already have asked to quit; then the loop is skipped and shutdown follows
    // directly.
    if (!app.quitRequested())
        code = QApplication::exec();
    // Shutdown runs here only when the application has not already shut down; a DatabaseError from
    // it gives status 1.
    if (!app.shutDown()) {
        try {
            app.ShutdownApp();
        } catch (const tivomar::DatabaseError& e) {
            std::fprintf(stderr, "Tivomar: %s\n", e.what());
            return 1;
        }
    }
    // After a shutdown the application's exit code counts; otherwise the event loop's code does.
    return app.shutDown() ? app.exitCode() : code;
}
