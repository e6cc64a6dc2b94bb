#include "base/SingleInstance.h"

#include "base/FileReplacement.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tivomar {

namespace {

enum class Holder { Running, Nobody, Gone };

// Whether a live process holds the lock file. The holder keeps an
// exclusive lock on it for its whole life, which the system drops when
// it ends, so a file no one locks was left behind whatever PID it names.
Holder lockHolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Holder::Gone;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also drops our lock, if we got one
    return held ? Holder::Running : Holder::Nobody;
}

// Why the folder would not take a lock file: tries the steps of making one.
QString folderProblem(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("Tivomar.lock.check"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString problem;
    if (::write(fd, "0\n", 2) != 2 || ::fsync(fd) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    if (::close(fd) != 0 && problem.isEmpty())
        problem = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(probe.constData());
    return problem.isEmpty() ? QStringLiteral("the lock file could not be made") : problem;
}

}  // namespace

SingleInstance::SingleInstance(const QString& programFolder)
    : folder_(programFolder),
      lockPath_(programFolder + QLatin1String(LockName)),
      lock_(std::make_unique<QLockFile>(lockPath_))
{
    // A lock is stale only when its holder no longer runs, never by age:
    // the program runs for weeks.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (emptyLockFd_ >= 0) {
        // Removed while still held, so no other start takes it over meanwhile.
        ::unlink(QFile::encodeName(lockPath_).constData());
        ::close(emptyLockFd_);
    }
}

bool SingleInstance::takeEmptyLock()
{
    // Another start tells a held lock by the flock, not by the contents
    // (see lockHolder), and an empty file is never stale by its age.
    const QByteArray path = QFile::encodeName(lockPath_);
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    emptyLockFd_ = fd;
    return true;
}

SingleInstance::Outcome SingleInstance::acquire(QString* cause)
{
    // Twice at most: once more after removing a stale lock file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (lock_->tryLock(0))
            return Outcome::Acquired;
        if (lock_->error() != QLockFile::LockFailedError) {
            // The file could be made but not written: a full disk. The
            // program can still run and show the tasks.
            if (lock_->error() == QLockFile::UnknownError && takeEmptyLock())
                return Outcome::Acquired;
            break;
        }
        Holder holder = lockHolder(lockPath_);
        if (holder == Holder::Nobody) {
            // A starting instance makes the file a moment before it locks it.
            ::usleep(200 * 1000);
            holder = lockHolder(lockPath_);
        }
        if (holder == Holder::Running)
            return Outcome::HeldByOther;
        if (holder == Holder::Nobody && !QFile::remove(lockPath_))
            break;
    }
    if (cause) {
        *cause = QStringLiteral("Cannot use the program folder \"%1\": %2")
                     .arg(QDir::toNativeSeparators(folder_), folderProblem(folder_));
    }
    return Outcome::Failed;
}

bool SingleInstance::LeaveRestoreSignal(const QString& programFolder, const RestoreRequest& request)
{
    const QString path = programFolder + QLatin1String(RestoreSignalName);
    if (QFile::exists(path))
        return true;
    QByteArray contents(RestoreSignalName);
    // A token is one line of printable text; anything else is not passed on.
    const QByteArray token = request.activationToken.toUtf8();
    if (!token.isEmpty() && !token.contains('\n') && !token.contains('\r'))
        contents += "\ntoken=" + token;
    if (request.quickAdd)
        contents += "\nquick-add";
    return ReplaceFileContents(path, contents);
}

std::optional<SingleInstance::RestoreRequest> SingleInstance::TakeRestoreSignal(const QString& programFolder)
{
    const QString path = programFolder + QLatin1String(RestoreSignalName);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    RestoreRequest request;
    // Only the first few lines count: the file is small by construction.
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.read(4096).split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            if (line.startsWith("token="))
                request.activationToken = QString::fromUtf8(line.mid(6)).trimmed();
            else if (line.trimmed() == "quick-add")
                request.quickAdd = true;
        }
        file.close();
    }
    QFile::remove(path);
    return request;
}

}  // namespace tivomar
