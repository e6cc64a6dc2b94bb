/*
 * Carries a sync between the command and the running program through files in the program folder.
 * The command writes a request in one piece, with one line per answer (first-sync= and removals=),
 * then polls TakeReply and Waiting, and calls Withdraw when it gives up. The running program reads
 * and deletes every request in TakeRequests, oldest by modification time first, syncs, and writes
 * a reply. The reply's first line is the exit code, and its other lines are prefixed out: or err:.
 */
#include "sync/SyncHandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

#include "sync/SyncEngine.h"

namespace tivomar {
namespace SyncHandOver {

namespace {

const QLatin1String RequestPrefix("SyncRequest-");
const QLatin1String ReplyPrefix("SyncReply-");
const QLatin1String Suffix(".txt");

QString requestPath(const QString& folder, const QString& id)
{
    return QDir(folder).filePath(RequestPrefix + id + Suffix);
}

QString replyPath(const QString& folder, const QString& id)
{
    return QDir(folder).filePath(ReplyPrefix + id + Suffix);
}

// Written whole or not at all: a reader never sees half a file.
bool writeLines(const QString& path, const QStringList& lines, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Every line ends with a newline, and takeLines drops one trailing newline, so the reader gets
    // back exactly the lines given with no empty last line.
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Reads the file and then removes it, so a request or reply is handled once; a file that cannot be
// opened gives nullopt.
std::optional<QStringList> takeLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    file.remove();
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// An id names a file: nothing but the characters a UUID is written with.
bool plainId(const QString& id)
{
    // Lowercase only, as QUuid writes it in LeaveRequest; the check also keeps a path separator
    // out of the reply file name built from the id.
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) {
        return c.isDigit() || (c >= u'a' && c <= u'f') || c == u'-';
    });
}

}  // namespace

Reply ReplyFor(const SyncResult& result, bool firstSyncChosen, bool removalsChosen)
{
    Reply reply;
    reply.exitCode = result.ok ? 0 : 1;
    (result.ok ? reply.out : reply.err) = result.Lines();
    // Only one hint is given: a failed first sync without a choice gets the first-sync hint;
    // otherwise a run that stopped after writing snapshots, with no removals choice given, gets
    // the removals hint.
    if (!result.ok) {
        if (result.firstSync && !firstSyncChosen)
            reply.err << QStringLiteral("Run again with --first-sync merge, --first-sync local or --first-sync server.");
        else if (!result.snapshots.isEmpty() && !removalsChosen && !result.firstSync)
            reply.err << QStringLiteral("Run again with --removals remove to remove them here, or --removals keep to "
                                        "keep them and send them to the server again.");
    }
    return reply;
}

std::optional<Request> LeaveRequest(const QString& programFolder, const QString& firstSync, const QString& removals,
                                    QString* error)
{
    Request request{QUuid::createUuid().toString(QUuid::WithoutBraces), firstSync, removals};
    if (!writeLines(requestPath(programFolder, request.id),
                    {QStringLiteral("first-sync=") + firstSync, QStringLiteral("removals=") + removals}, error))
        return std::nullopt;
    return request;
}

std::optional<Reply> TakeReply(const QString& programFolder, const QString& id)
{
    const std::optional<QStringList> lines = takeLines(replyPath(programFolder, id));
    // A reply that is still being written reads as missing, because writeLines only renames it
    // into place once it is complete.
    if (!lines || lines->isEmpty())
        return std::nullopt;
    Reply reply;
    reply.exitCode = lines->first().toInt();
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const QString& line = lines->at(i);
        // Lines with neither prefix are ignored.
        if (line.startsWith(QLatin1String("out:")))
            reply.out << line.mid(4);
        else if (line.startsWith(QLatin1String("err:")))
            reply.err << line.mid(4);
    }
    return reply;
}

bool Waiting(const QString& programFolder, const QString& id)
{
    return QFileInfo::exists(requestPath(programFolder, id));
}

void Withdraw(const QString& programFolder, const QString& id)
{
    QFile::remove(requestPath(programFolder, id));
    QFile::remove(replyPath(programFolder, id));
}

QList<Request> TakeRequests(const QString& programFolder)
{
    QFileInfoList files = QDir(programFolder).entryInfoList({RequestPrefix + u'*' + Suffix}, QDir::Files);
    // Sorting by modification time answers requests in the order they were left.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    QList<Request> requests;
    for (const QFileInfo& info : files) {
        // Strips prefix and suffix, so "SyncRequest-" + id + ".txt" gives back id.
        const QString id = info.fileName().mid(RequestPrefix.size()).chopped(Suffix.size());
        const std::optional<QStringList> lines = takeLines(info.filePath());
        // The file is already removed at this point, so a request with an unreadable file or a bad
        // id is dropped for good.
        if (!lines || !plainId(id))
            continue;
        Request request{id, {}, {}};
        for (const QString& line : *lines) {
            if (line.startsWith(QLatin1String("first-sync=")))
                request.firstSync = line.mid(11);
            else if (line.startsWith(QLatin1String("removals=")))
                request.removals = line.mid(9);
        }
        requests << request;
    }
    return requests;
}

bool LeaveReply(const QString& programFolder, const QString& id, const Reply& reply)
{
    QStringList lines{QString::number(reply.exitCode)};
    for (const QString& line : reply.out)
        lines << QStringLiteral("out:") + QString(line).replace(u'\n', u' ');
    for (const QString& line : reply.err)
        lines << QStringLiteral("err:") + QString(line).replace(u'\n', u' ');
    return writeLines(replyPath(programFolder, id), lines, nullptr);
}

}  // namespace SyncHandOver
}  // namespace tivomar
