#include "store/FileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>
#include <time.h>

namespace tivomar {

namespace {

qint64 Nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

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
    const QByteArray name = QFile::encodeName(dbPath);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // A write later in the same tick of the file system's clock would leave
    // the times as they are: the stamp is taken once that tick has passed.
    for (int i = 0; i < 100 && FileSystemNow() <= Nanoseconds(st.st_ctim); ++i) {
        QThread::msleep(1);
        if (::stat(name.constData(), &st) != 0)
            return {};
    }
    if (FileSystemNow() <= Nanoseconds(st.st_ctim))
        return {};
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3")))
        return {};
    const quint32 counter = qFromBigEndian<quint32>(header.constData() + 24);
    return QStringLiteral("2:%1:%2:%3:%4:%5:%6")
        .arg(qint64(st.st_size))
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(Nanoseconds(st.st_mtim))
        .arg(Nanoseconds(st.st_ctim))
        .arg(counter);
}

}  // namespace tivomar
