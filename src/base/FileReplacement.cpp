/*
 * Replaces a file's contents without leaving it half written. open creates a temporary file beside
 * the target with the old file's permissions, device writes go straight to that file's descriptor,
 * and commit flushes it, renames it over the target and flushes the folder. Any failure removes
 * the temporary file and keeps a message in error_, and the destructor does the same for a file
 * never committed. A symbolic link is followed, so the link stays and the file it points to is
 * replaced.
 */
#include "base/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tivomar {

namespace {

QString ErrnoWords(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

FileWriteCalls& FileWriteCallsInUse()
{
    // One shared table, so writing, flushing and closing can be redirected for every
    // FileReplacement through the returned reference.
    static FileWriteCalls calls{&::write, &::fsync, &::close};
    return calls;
}

// Hands each write straight to the file descriptor.
class FileReplacement::Device : public QIODevice {
public:
    // Unbuffered, so each write reaches writeData at once and an error shows up on that same call.
    explicit Device(FileReplacement& owner) : owner_(owner) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (owner_.fd_ < 0) {
            setErrorString(owner_.error_);
            return -1;
        }
        const FileWriteCalls& calls = FileWriteCallsInUse();
        qint64 done = 0;
        // Loops over partial writes and retries a write cut short by a signal; a write of zero
        // bytes is reported as a full disk (ENOSPC).
        while (done < size) {
            const ssize_t n = calls.write(owner_.fd_, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                owner_.fail(QStringLiteral("cannot write"), n < 0 ? errno : ENOSPC, true);
                setErrorString(owner_.error_);
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    FileReplacement& owner_;
};

FileReplacement::FileReplacement(QString path) : path_(std::move(path))
{
    const QFileInfo info(path_);
    target_ = info.isSymLink() ? info.symLinkTarget() : path_;
}

FileReplacement::~FileReplacement()
{
    cancel();
}

// closeFirst is false where the descriptor is already closed, so it is never closed twice.
bool FileReplacement::fail(const QString& step, int code, bool closeFirst)
{
    if (fd_ >= 0) {
        if (closeFirst)
            FileWriteCallsInUse().close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) {
        ::unlink(tempName_.constData());
        tempName_.clear();
    }
    error_ = QStringLiteral("%1 \"%2\": %3").arg(step, target_, ErrnoWords(code));
    return false;
}

bool FileReplacement::open()
{
    const QByteArray finalName = QFile::encodeName(target_);
    // mkstemp replaces the six X with a unique suffix in the target's own folder, so the later
    // rename stays within one file system.
    tempName_ = finalName + ".XXXXXX";
    fd_ = ::mkstemp(tempName_.data());
    if (fd_ < 0) {
        const int code = errno;
        tempName_.clear();
        error_ = QStringLiteral("cannot create a file beside \"%1\": %2").arg(target_, ErrnoWords(code));
        return false;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    // The new file gets the old one's permissions, or the usual ones.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(finalName.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back. With a mask of 022
        // a new file gets 0644, while an existing 0600 file keeps 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    error_.clear();
    return true;
}

QIODevice& FileReplacement::device()
{
    if (!device_)
        device_ = std::make_unique<Device>(*this);
    return *device_;
}

bool FileReplacement::commit()
{
    if (fd_ < 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("cannot write \"%1\": the file was not opened").arg(target_);
        return false;
    }
    const FileWriteCalls& calls = FileWriteCallsInUse();
    if (calls.fsync(fd_) != 0)
        return fail(QStringLiteral("cannot flush to disk"), errno, true);
    const int fd = fd_;
    // fd_ is cleared before close, so a failed close is not repeated by fail or cancel.
    fd_ = -1;
    if (calls.close(fd) != 0)
        return fail(QStringLiteral("cannot finish writing"), errno, false);
    const QByteArray finalName = QFile::encodeName(target_);
    if (std::rename(tempName_.constData(), finalName.constData()) != 0)
        return fail(QStringLiteral("cannot replace"), errno, false);
    tempName_.clear();
    // The rename is done; a failed flush of the folder cannot undo it.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void FileReplacement::cancel()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) {
        ::unlink(tempName_.constData());
        tempName_.clear();
    }
}

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* error)
{
    FileReplacement file(path);
    // Each step runs only if the one before succeeded, and a short write counts as failure; on any
    // failure the destructor removes the temporary file.
    const bool ok = file.open() && file.device().write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}

}  // namespace tivomar
