#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/types.h>

class QIODevice;

namespace tivomar {

// The system calls that put a new file on disk. Tests swap them to make a
// step fail as it would on a full or failing disk.
struct FileWriteCalls {
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
};
// The calls in use (the system's own unless a test changed them).
FileWriteCalls& FileWriteCallsInUse();

// New content for the file at path, written to a temporary file beside it
// that takes its place only once every byte is written and flushed to disk.
// Every step is checked, a write at once (nothing is buffered where a
// failure could go unseen); on any failure, or when the object goes without
// commit(), the temporary file goes and the file at path keeps its old
// content. A symbolic link at path is written through to its target, as an
// editor would; the new file gets the old one's permissions.
class FileReplacement {
public:
    explicit FileReplacement(QString path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; false with the cause in error().
    bool open();
    // Where the content goes once open: a write that fails returns -1 and
    // leaves the cause in error() (and the device's errorString()).
    QIODevice& device();
    // Flushes, closes and renames over the file; false with the cause.
    bool commit();
    // Gives the new content up; the file keeps its old content.
    void cancel();

    // What went wrong, naming the file: "cannot write "/x/y": No space
    // left on device".
    const QString& error() const { return error_; }

private:
    class Device;
    bool fail(const QString& step, int code, bool closeFirst);

    QString path_;
    QString target_;
    QByteArray tempName_;
    int fd_ = -1;
    std::unique_ptr<Device> device_;
    QString error_;
};

// The whole content at once; false with the cause in *error (may be null).
bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace tivomar
