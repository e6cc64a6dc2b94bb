/*
 * Carries out the data commands run from a shell instead of the window: checking the task database
 * and its backups, putting a backup in the database's place, and one sync with the account from
 * the settings file. Restore and sync first take the folder's single-instance lock so the database
 * is never open in two processes. When another process holds that lock, restore refuses, while
 * sync leaves a request for the running program and polls for its reply. Each command prints lines
 * to the streams it is given and returns an exit status: 0 on success, 1 otherwise.
 */
#include "app/DataCommands.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/SettingsFile.h"
#include "base/SingleInstance.h"
#include "commands/SyncCommands.h"
#include "commands/TaskCommands.h"
#include "store/Backups.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"
#include "sync/Keyring.h"
#include "sync/SyncEngine.h"
#include "sync/SyncHandOver.h"

namespace tivomar {

namespace {

void print(std::FILE* out, const QString& line)
{
    std::fprintf(out, "%s\n", qPrintable(line));
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The command line's answers, given up front.
class GivenAnswers : public SyncQuestions {
public:
    // Gives every question from the sync engine the answer fixed at construction and ignores the
    // address and counts passed in, so no one needs to answer these questions during the sync.
    GivenAnswers(FirstSyncChoice first, RemovalAnswer removals) : first_(first), removals_(removals) {}
    FirstSyncChoice firstSync(const QUrl&) override { return first_; }
    RemovalAnswer removals(int, int, bool, const QString&) override { return removals_; }

private:
    FirstSyncChoice first_;
    RemovalAnswer removals_;
};

}  // namespace

int RunCheckCommand(const QString& programFolder, std::FILE* out)
{
    const QString database = programFolder + QLatin1String(TaskDatabase::FileName);
    const Backups backups(database);
    // Stays false when the database is missing, so a missing database gives status 1 just as a
    // damaged one does.
    bool sound = false;
    if (!QFileInfo::exists(database)) {
        print(out, QStringLiteral("Task database \"%1\": missing").arg(shown(database)));
    } else {
        QString why;
        sound = Backups::IsSound(database, &why);
        print(out, sound ? QStringLiteral("Task database \"%1\": sound").arg(shown(database))
                         : QStringLiteral("Task database \"%1\": damaged: %2").arg(shown(database), why));
    }
    // Backups are listed and each one checked even when the database is missing or damaged, so the
    // output shows which backup a restore could use.
    const QList<BackupFile> files = backups.List();
    if (files.isEmpty()) {
        print(out, QStringLiteral("No backups in \"%1\".").arg(shown(backups.folder())));
    } else {
        print(out, QStringLiteral("Backups in \"%1\", newest first:").arg(shown(backups.folder())));
        for (const BackupFile& f : files) {
            QString why;
            const bool ok = Backups::IsSound(f.path, &why);
            print(out, QStringLiteral("  %1  %2  %3")
                           .arg(QFileInfo(f.path).fileName(), f.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                ok ? QStringLiteral("sound") : QStringLiteral("damaged: ") + why));
        }
    }
    return sound ? 0 : 1;
}

int RunRestoreCommand(const QString& programFolder, const QString& file, std::FILE* out)
{
    SingleInstance instance(programFolder);
    QString cause;
    // Restoring goes ahead only when this process gets the folder's lock; HeldByOther and Failed
    // both return 1 before any file is touched.
    switch (instance.acquire(&cause)) {
    case SingleInstance::Outcome::HeldByOther:
        print(out, QStringLiteral("Tivomar is running on \"%1\"; quit it before restoring.").arg(shown(programFolder)));
        return 1;
    case SingleInstance::Outcome::Failed:
        print(out, cause);
        return 1;
    case SingleInstance::Outcome::Acquired:
        break;
    }
    const QString database = programFolder + QLatin1String(TaskDatabase::FileName);
    const QString source = QFileInfo(file).absoluteFilePath();
    if (TaskDatabase::FileIsReadOnly(database)) {
        // The folder would let the file be renamed away, but it is not ours to replace.
        print(out, QStringLiteral("Nothing was changed: you may not write to the task database \"%1\".")
                       .arg(shown(database)));
        return 1;
    }
    QString error;
    // Restore gives nullopt on failure, with the reason in error; on success, an empty name means
    // no second line about a kept file is printed.
    const std::optional<QString> kept = Backups(database).Restore(source, QDateTime::currentDateTime(), &error,
                                                                 Backups::ReplacedFile::Replaced);
    if (!kept) {
        print(out, QStringLiteral("Nothing was changed: %1").arg(error));
        return 1;
    }
    print(out, QStringLiteral("The task database \"%1\" is now a copy of \"%2\".").arg(shown(database), shown(source)));
    if (!kept->isEmpty())
        print(out, QStringLiteral("The file it replaced was kept as \"%1\".").arg(shown(*kept)));
    return 0;
}

int RunSyncCommand(const QString& programFolder, const SyncCommandOptions& options, std::FILE* in,
                   std::FILE* out, std::FILE* err)
{
    // Every refusal goes to err with the program's prefix and gives status 1.
    const auto refuse = [err](const QString& why) {
        print(err, QStringLiteral("tivomar: ") + why);
        return 1;
    };
    // An empty option leaves None or Stop, meaning no answer was given; an unknown word is refused
    // before settings or the database are read. For example, --removals keep gives KeepAndSend,
    // while --removals drop ends with status 1.
    FirstSyncChoice first = FirstSyncChoice::None;
    if (options.firstSync == QLatin1String("merge"))
        first = FirstSyncChoice::Merge;
    else if (options.firstSync == QLatin1String("local"))
        first = FirstSyncChoice::KeepLocal;
    else if (options.firstSync == QLatin1String("server"))
        first = FirstSyncChoice::KeepServer;
    else if (!options.firstSync.isEmpty())
        return refuse(QStringLiteral("--first-sync takes merge, local or server, not \"%1\"").arg(options.firstSync));
    RemovalAnswer removals = RemovalAnswer::Stop;
    if (options.removals == QLatin1String("remove"))
        removals = RemovalAnswer::Remove;
    else if (options.removals == QLatin1String("keep"))
        removals = RemovalAnswer::KeepAndSend;
    else if (!options.removals.isEmpty())
        return refuse(QStringLiteral("--removals takes remove or keep, not \"%1\"").arg(options.removals));

    const IniFile settings(programFolder + QLatin1String(SettingsFile::FileName));
    IniFile::Status status = IniFile::Status::Ok;
    QString readError;
    const QString url = settings.read(setting::SyncUrl.section, setting::SyncUrl.key, &status, &readError).trimmed();
    // Only the Unreadable status is refused here; any other case that yields an empty value after
    // trimming falls to the no-account message.
    if (status == IniFile::Status::Unreadable)
        return refuse(readError);
    if (url.isEmpty())
        return refuse(QStringLiteral("no sync account: \"%1\" has no \"Url\" in its [Sync] section")
                          .arg(shown(settings.path())));
    CalDavAccount account;
    // StrictMode leaves a malformed address invalid rather than repairing it, and only the http
    // and https schemes pass.
    account.url = QUrl(url, QUrl::StrictMode);
    if (!account.url.isValid() || (account.url.scheme() != QLatin1String("https")
                                   && account.url.scheme() != QLatin1String("http")))
        return refuse(QStringLiteral("the sync address \"%1\" is no http or https address").arg(url));
    account.user = settings.read(setting::SyncUser.section, setting::SyncUser.key);
    account.pinnedCertificate = settings.read(setting::SyncPinnedCertificate.section, setting::SyncPinnedCertificate.key);
    // Reads one line in 512-byte pieces until a piece ends in a newline or input ends, so a longer
    // password is joined whole; trailing CR and LF are then stripped, so a line ending in \r\n
    // gives the bare password.
    if (options.passwordFromInput) {
        QByteArray line;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, in)) {
            line += buffer;
            if (line.endsWith('\n'))
                break;
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        account.password = QString::fromUtf8(line);
    }

    // The lock is taken only after options and settings are checked, so bad arguments fail the
    // same way whether or not the program runs.
    SingleInstance instance(programFolder);
    QString cause;
    switch (instance.acquire(&cause)) {
    case SingleInstance::Outcome::HeldByOther:
        // A password crosses to the other process through no file.
        if (options.passwordFromInput)
            print(err, QStringLiteral("tivomar: Tivomar is running: it syncs with the password it holds; the one "
                                      "read from standard input is not passed on."));
        // The running program does the sync, and its exit status becomes this command's.
        return HandOverSync(programFolder, options, out, err);
    case SingleInstance::Outcome::Failed:
        return refuse(cause);
    case SingleInstance::Outcome::Acquired:
        break;
    }
    // A password given on standard input wins over the keyring's.
    QString keyringProblem;
    // The keyring is asked only when a user name is set; a failed read leaves the password empty
    // and keeps the reason in keyringProblem for the hint at the end.
    if (!options.passwordFromInput && !account.user.isEmpty()) {
        if (const std::optional<QString> kept = Keyring::ReadNow(account, &keyringProblem))
            account.password = *kept;
    }

    SystemClock clock;
    clock.startAt(ClockStartFromEnvironment());
    const QString database = programFolder + QLatin1String(TaskDatabase::FileName);
    SyncResult result;
    QString storeError;
    try {
        TaskDatabase db(database);
        if (QFileInfo::exists(database))
            db.OpenTaskDatabase();
        else
            db.CreateTaskDatabase();
        DayListOps ops(db);
        UndoHistory undo(db);
        {
            TaskCommands commands(db, ops, undo);
            // Only the last error text the task commands report is kept; it is printed only when
            // the sync failed.
            commands.setErrorReporter([&storeError](const QString& text) { storeError = text; });
            SyncCommands store(commands, db, ops);
            GivenAnswers answers(first, removals);
            SyncEngine engine(store, nullptr, answers);
            result = engine.Run(account, clock.now());
        }
        db.Close();
    } catch (const DatabaseError& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    // ReplyFor builds the printed lines and exit status from the result, and is told whether an
    // answer was given to each of the two questions.
    const SyncHandOver::Reply reply =
        SyncHandOver::ReplyFor(result, first != FirstSyncChoice::None, removals != RemovalAnswer::Stop);
    for (const QString& line : reply.out)
        print(out, line);
    for (const QString& line : reply.err)
        print(err, line);
    if (!result.ok && !storeError.isEmpty())
        print(err, storeError);
    // The keyring hint appears only for a failed sync that ended with no password, where a user
    // name is set and nothing was read from standard input.
    if (!result.ok && !options.passwordFromInput && account.password.isEmpty() && !account.user.isEmpty())
        print(err, keyringProblem.isEmpty()
                       ? QStringLiteral("tivomar: the desktop's keyring holds no password for \"%1\"; "
                                        "--password-stdin reads one from standard input.").arg(Keyring::KeyFor(account))
                       : QStringLiteral("tivomar: no password from the desktop's keyring (%1); --password-stdin "
                                        "reads one from standard input.").arg(keyringProblem));
    return reply.exitCode;
}

int HandOverSync(const QString& programFolder, const SyncCommandOptions& options, std::FILE* out, std::FILE* err)
{
    QString error;
    const std::optional<SyncHandOver::Request> request =
        SyncHandOver::LeaveRequest(programFolder, options.firstSync, options.removals, &error);
    if (!request) {
        print(err, QStringLiteral("tivomar: Tivomar is running on \"%1\" and the sync request could not be left "
                                  "for it: %2").arg(shown(programFolder), error));
        return 1;
    }
    QElapsedTimer waited;
    waited.start();
    bool taken = false;
    // Both limits count from the start: pickUpTimeoutMs until the request is taken, then
    // handOverTimeoutMs in all. With the defaults, a request taken after 3 s may wait for a reply
    // until 600 s have passed since the start, not 603 s.
    while (waited.elapsed() < (taken ? options.handOverTimeoutMs : options.pickUpTimeoutMs)) {
        if (const std::optional<SyncHandOver::Reply> reply = SyncHandOver::TakeReply(programFolder, request->id)) {
            for (const QString& line : reply->out)
                print(out, line);
            for (const QString& line : reply->err)
                print(err, line);
            return reply->exitCode;
        }
        // Once the request is seen as no longer waiting, it counts as taken for good.
        taken = taken || !SyncHandOver::Waiting(programFolder, request->id);
        // A reply is checked before each sleep, so one already there is printed at once; after
        // that the check runs about ten times a second.
        QThread::msleep(100);
    }
    SyncHandOver::Withdraw(programFolder, request->id);
    print(err, QStringLiteral("tivomar: Tivomar is running on \"%1\" but %2 within %3 s; sync from its Options "
                              "menu, or quit it and run the command again.")
                   .arg(shown(programFolder),
                        taken ? QStringLiteral("its sync did not end") : QStringLiteral("did not take the sync request"))
                   .arg((taken ? options.handOverTimeoutMs : options.pickUpTimeoutMs) / 1000));
    return 1;
}

}  // namespace tivomar
