#include "app/DataCommands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "base/SingleInstance.h"
#include "store/Backups.h"
#include "store/TaskDatabase.h"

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

}  // namespace

int RunCheckCommand(const QString& programFolder, std::FILE* out)
{
    const QString database = programFolder + QLatin1String(TaskDatabase::FileName);
    const Backups backups(database);
    bool sound = false;
    if (!QFileInfo::exists(database)) {
        print(out, QStringLiteral("Task database \"%1\": missing").arg(shown(database)));
    } else {
        QString why;
        sound = Backups::IsSound(database, &why);
        print(out, sound ? QStringLiteral("Task database \"%1\": sound").arg(shown(database))
                         : QStringLiteral("Task database \"%1\": damaged: %2").arg(shown(database), why));
    }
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

}  // namespace tivomar
