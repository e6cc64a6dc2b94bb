/*
 * Chooses the folder for the program's data files and checks whether its file system has room for
 * another change.
 */
#include "base/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <sys/statvfs.h>

namespace tivomar {

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool holdsDataFiles(const QString& dir)
{
    // One match among the three names is enough, and a folder with that name counts as well as a
    // file.
    static const char* const markers[] = {".portable", "VaVeVivuvado.mdb", "settings.ini"};
    for (const char* m : markers) {
        if (QFileInfo::exists(QDir(dir).filePath(QLatin1String(m))))
            return true;
    }
    return false;
}

}  // namespace

QString ResolveProgramFolder(const QString& executableDir, QString* error)
{
    QString folder;
    const QString home = qEnvironmentVariable("TIVOMAR_HOME");
    if (!home.isEmpty()) {
        folder = QDir(home).absolutePath();
    } else if (!executableDir.isEmpty() && holdsDataFiles(executableDir)) {
        folder = QDir(executableDir).absolutePath();
    } else {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored, just as an unset one is.
        if (data.isEmpty() || !QDir::isAbsolutePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        folder = data + QStringLiteral("/Tivomar");
    }
    // The folder is returned even when it could not be created; only error tells the caller, and
    // error is left untouched on success.
    if (!QDir().mkpath(folder) && error)
        *error = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
    return withSlash(folder);
}

bool FolderIsFull(const QString& folder)
{
    struct statvfs st {};
    // When the file system cannot be queried, the folder counts as not full. With 4096-byte
    // fragments, three free blocks make 12288 bytes, which is below 16384, so the folder is full.
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // A change rewrites at least a page of the database and the log beside it.
    constexpr unsigned long long RoomForAChange = 16 * 1024;
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize < RoomForAChange;
}

}  // namespace tivomar
