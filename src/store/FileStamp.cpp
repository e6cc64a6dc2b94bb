#include "store/FileStamp.h"

#include <QFile>
#include <QFileInfo>

#include <xxhash.h>

#include <memory>

namespace tivomar {

QString ClosedFileStamp(const QString& dbPath)
{
    // Changes still in the log are part of the database the next open sees.
    const QFileInfo wal(dbPath + QStringLiteral("-wal"));
    if (wal.exists() && wal.size() > 0)
        return {};
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) != XXH_OK)
        return {};
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), chunk);
        if (n < 0)
            return {};
        if (n == 0)
            break;
        XXH3_64bits_update(state.get(), buffer.constData(), size_t(n));
        total += n;
    }
    if (total != file.size())
        return {};
    return QStringLiteral("%1:%2").arg(total).arg(quint64(XXH3_64bits_digest(state.get())), 16, 16, QLatin1Char('0'));
}

}  // namespace tivomar
