#include "base/SingleInstance.h"

#include <QFile>
#include <QSaveFile>

namespace tivomar {

SingleInstance::SingleInstance(const QString& programFolder)
    : lock_(std::make_unique<QLockFile>(programFolder + QLatin1String(LockName)))
{
    // A lock is stale only when its holder no longer runs, never by age:
    // the program runs for weeks.
    lock_->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    return lock_->tryLock(0);
}

bool SingleInstance::LeaveRestoreSignal(const QString& programFolder)
{
    const QString path = programFolder + QLatin1String(RestoreSignalName);
    if (QFile::exists(path))
        return true;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(RestoreSignalName);
    return f.commit();
}

bool SingleInstance::TakeRestoreSignal(const QString& programFolder)
{
    const QString path = programFolder + QLatin1String(RestoreSignalName);
    if (!QFile::exists(path))
        return false;
    QFile::remove(path);
    return true;
}

}  // namespace tivomar
