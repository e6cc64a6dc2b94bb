#include "store/FileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <time.h>

#include "base/FileStat.h"

namespace tivomar {

namespace {

// The clock the file system stamps changes with.
qint64 FileSystemNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanoseconds(now);
}

}  // namespace

QString ClosedFileStamp(const QString& dbPath)
{
    // Changes still in the log are part of the database the next open sees.
    const QFileInfo wal(dbPath + QStringLiteral("-wal"));
    if (wal.exists() && wal.size() > 0)
        return {};
    std::optional<FileStat> st = StatFile(dbPath);
    if (!st || !st->regular)
        return {};
    // A write later in the same tick of the file system's clock would leave
    // the times as they are: the stamp is taken once that tick has passed.
    for (int i = 0; i < 100 && FileSystemNow() <= st->changedNs; ++i) {
        QThread::msleep(1);
        if (!(st = StatFile(dbPath)))
            return {};
    }
    if (FileSystemNow() <= st->changedNs)
        return {};
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3")))
        return {};
    const quint32 counter = qFromBigEndian<quint32>(header.constData() + 24);
    return QStringLiteral("2:%1:%2:%3:%4:%5:%6")
        .arg(st->size)
        .arg(st->device)
        .arg(st->inode)
        .arg(st->modifiedNs)
        .arg(st->changedNs)
        .arg(counter);
}

}  // namespace tivomar
