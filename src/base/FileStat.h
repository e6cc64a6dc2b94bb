#pragma once

#include <QFile>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace tivomar {

// Which file a path names and what its last change left: enough to tell,
// without reading it, whether a file is still the one seen before.
struct FileStat {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;  // status change: moves at every write, and no program can set it
    bool regular = false;
    bool operator==(const FileStat&) const = default;
};

inline qint64 Nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// nullopt when the path names nothing that can be looked at.
inline std::optional<FileStat> StatFile(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStat{quint64(st.st_dev), quint64(st.st_ino),   qint64(st.st_size),
                    Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim), S_ISREG(st.st_mode)};
}

}  // namespace tivomar
