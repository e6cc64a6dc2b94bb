// Compaction: a fresh copy of the closed file put in its place.
#include "store/TaskDatabase.h"

#include "store/TaskDatabaseRows.h"

#include "store/EngineFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <cstdio>
#include <cstring>

namespace tivomar {

using namespace rows;

// --- compaction ---

namespace {

// The file that path names: a symbolic link's target, so that the
// compaction replaces the file the link points to and the link stays.
QString LinkedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}

// Removes a file left by an interrupted compaction, read-only or not.
bool removeStale(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? true
                               : (*error = QStringLiteral("cannot inspect \"%1\": %2")
                                               .arg(path, ErrnoText()),
                                  false);
    int rc;
    if (S_ISDIR(st.st_mode)) {
        rc = ::rmdir(name.constData());
    } else {
        if (S_ISREG(st.st_mode))
            ::chmod(name.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
        rc = ::unlink(name.constData());
    }
    if (rc != 0) {
        *error = QStringLiteral("cannot remove the old \"%1\": %2").arg(path, ErrnoText());
        return false;
    }
    return true;
}

// PRAGMA quick_check; false with what it found in error. Through a
// read-write connection: on a read-only one the engine skips the CHECK
// constraints.
bool quickCheck(const QString& source, QString* error)
{
    QStringList problems;
    QString openError;
    if (!WithConnection(source, "rw", &openError, [&](QSqlDatabase& db, QString*) {
            problems = CheckProblems(db, "quick_check");
            return true;
        }))
        problems << openError;
    if (problems.isEmpty())
        return true;
    *error = QStringLiteral("the file failed its check (%1); it was left as it is")
                 .arg(problems.join(QStringLiteral("; ")));
    return false;
}

// VACUUM INTO through a connection of its own, so the caller's (closed)
// connection and its cached statements are not involved.
bool vacuumInto(const QString& source, const QString& target, QString* error)
{
    const QString name = UniqueConnectionName("compact");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Read-write reads faster, and this connection writes nothing; a
        // file that only allows reading is copied through a read-only one.
        db.setDatabaseName(SqliteUri(source, "rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(TaskDatabase::BusyTimeoutMs));
        if (!db.open()) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(TaskDatabase::BusyTimeoutMs));
            db.setDatabaseName(source);
            db.open();
        }
        if (!db.isOpen()) {
            *error = EngineText(db.lastError());
        } else {
            QSqlQuery q(db);
            // A file that is not a database fails here, before a target
            // file is made.
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                *error = EngineText(q.lastError());
            } else {
                q.finish();
                q.prepare(QStringLiteral("VACUUM INTO ?"));
                q.bindValue(0, target);
                ok = q.exec();
                if (!ok)
                    *error = EngineText(q.lastError());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace

bool TaskDatabase::CompactDatabase(const QString& shownPath, QString* error, const QString& keepReplacedAs,
                                   QString* keepError)
{
    const QString dbPath = LinkedFile(shownPath);
    QString cause;
    const QString target = dbPath + QLatin1String(CompactSuffix);
    auto failed = [&](bool removeTarget) {
        if (removeTarget)
            QFile::remove(target);
        if (error)
            *error = QStringLiteral("Cannot compact the task database \"%1\": %2")
                         .arg(QDir::toNativeSeparators(shownPath), cause);
        return false;
    };

    // Without the database a ".temp" may be the only copy left: it stays.
    if (!QFileInfo(dbPath).isFile()) {
        cause = QStringLiteral("the file does not exist");
        return failed(false);
    }
    // A log left beside the file means another program still has it open:
    // a new file under the old name would later meet that program's log.
    if (QFileInfo::exists(dbPath + QStringLiteral("-wal"))) {
        cause = QStringLiteral("another program has the file open");
        return failed(false);
    }
    if (!removeStale(target, &cause))
        return failed(false);
    // A damaged file is not copied forward: the copy would carry the
    // damage on and replace the only evidence of it. The check reads the
    // file while the copy is made, on another core; the copy replaces
    // nothing unless the check passed.
    QString checkCause;
    bool sound = false;
    std::thread checker([&] { sound = quickCheck(dbPath, &checkCause); });
    const bool copied = vacuumInto(dbPath, target, &cause);
    checker.join();
    if (!sound) {
        cause = checkCause;
        return failed(true);
    }
    if (!copied)
        return failed(true);
    // The copy keeps the original's permissions.
    QFile::setPermissions(target, QFile::permissions(dbPath));
    if (!SyncPath(target, false, &cause))
        return failed(true);
    const QByteArray from = QFile::encodeName(target);
    const QByteArray to = QFile::encodeName(dbPath);
    bool keptByRename = false;
    if (!keepReplacedAs.isEmpty()) {
        // A second name for the file about to be replaced: no copying, and
        // the database never goes missing. Without links, a rename.
        const QByteArray keep = QFile::encodeName(keepReplacedAs);
        if (::link(to.constData(), keep.constData()) != 0) {
            const int linkErrno = errno;
            if (linkErrno != EEXIST && std::rename(to.constData(), keep.constData()) == 0) {
                keptByRename = true;
            } else if (keepError) {
                errno = linkErrno;
                *keepError = QStringLiteral("Cannot keep a backup as \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(keepReplacedAs), ErrnoText());
            }
        }
    }
    if (std::rename(from.constData(), to.constData()) != 0) {
        cause = QStringLiteral("cannot replace the file: %1").arg(ErrnoText());
        if (keptByRename)
            std::rename(QFile::encodeName(keepReplacedAs).constData(), to.constData());
        return failed(true);
    }
    // The rename is done; a failed directory flush cannot undo it and the
    // data is complete either way, so it does not count as a failure.
    QString ignored;
    SyncPath(QFileInfo(dbPath).absolutePath(), true, &ignored);
    return true;
}

std::optional<QString> TaskDatabase::KeepLoneCompactCopy(const QString& shownPath,
                                                        const QDateTime& now, QString* error)
{
    const QString dbPath = LinkedFile(shownPath);
    const QString temp = dbPath + QLatin1String(CompactSuffix);
    const QFileInfo tempInfo(temp);
    if (QFileInfo(dbPath).exists() || (!tempInfo.exists() && !tempInfo.isSymLink()))
        return std::nullopt;
    const QString stem = temp + QStringLiteral(".kept-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stem;
    for (int n = 2; QFileInfo(kept).exists() || QFileInfo(kept).isSymLink(); ++n)
        kept = stem + u'-' + QString::number(n);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(kept).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot keep \"%1\" aside: %2")
                         .arg(QDir::toNativeSeparators(temp), ErrnoText());
        return QString();
    }
    return kept;
}

}  // namespace tivomar
