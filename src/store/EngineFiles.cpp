/*
 * Helpers that open SQLite files and report on them: they turn engine errors and errno into text,
 * name connections, build file: URIs, flush files to disk and gather what an integrity check
 * finds.
 */
#include "store/EngineFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tivomar {

QString EngineText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    // Falls back to Qt's description when the engine's own text is empty after trimming.
    return text.isEmpty() ? error.text().trimmed() : text;
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString UniqueConnectionName(const char* kind)
{
    // The atomic counter keeps names unique across threads; pre-increment makes the first name end
    // in 1, as in "tivomar-rw-1".
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tivomar-%1-%2").arg(QLatin1String(kind)).arg(++counter);
}

QString SqliteUri(const QString& path, const char* mode)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=") + QLatin1String(mode);
}

bool SyncPath(const QString& path, bool directory, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0 || ::fsync(fd) != 0) {
        // The message is built before close(), so errno still holds the cause from the failed open
        // or fsync.
        if (error)
            *error = QStringLiteral("cannot flush \"%1\" to disk: %2").arg(path, ErrnoText());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

QStringList CheckProblems(QSqlDatabase& db, const char* pragma)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA %1(5)").arg(QLatin1String(pragma))))
        return {EngineText(q.lastError())};
    QStringList problems;
    while (q.next()) {
        // The engine heads its findings with a line naming the schema.
        QStringList lines = q.value(0).toString().split(u'\n', Qt::SkipEmptyParts);
        lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("*** in database")); });
        const QString found = lines.join(u'\n').trimmed();
        // A check that finds nothing wrong reports just "ok", which is not counted as a problem.
        if (!found.isEmpty() && found != QLatin1String("ok"))
            problems << found;
    }
    // An error raised while stepping through the rows is reported too.
    if (q.lastError().isValid())
        problems << EngineText(q.lastError());
    return problems;
}

}  // namespace tivomar
