#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace tivomar {

// The running instance holds a lock file in the program folder for its
// whole life; a second start finds it held, leaves the restore-signal file
// for the running one and ends.
class SingleInstance {
public:
    static constexpr const char* LockName = "Tivomar.lock";
    static constexpr const char* RestoreSignalName = "RORevedavuRE$";

    enum class Outcome {
        Acquired,     // this process is the first instance
        HeldByOther,  // a running instance holds the lock
        Failed,       // the folder would not take the lock; see cause
    };

    explicit SingleInstance(const QString& programFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. A lock file that no running process holds (left by
    // a crash, or naming this very process after a reboot) is taken over.
    // On Failed, cause names the folder and the reason.
    Outcome acquire(QString* cause = nullptr);

    // What a second start asks of the running instance beyond showing its
    // window. The file starts with its own name; each further line is
    // "token=<XDG activation token>" or "quick-add".
    struct RestoreRequest {
        // Lets a Wayland compositor bring the window forward.
        QString activationToken;
        bool quickAdd = false;
    };

    // Leaves the restore-signal file unless it already exists.
    static bool LeaveRestoreSignal(const QString& programFolder, const RestoreRequest& request);
    // Reads and deletes the restore-signal file; nothing when it was not there.
    static std::optional<RestoreRequest> TakeRestoreSignal(const QString& programFolder);

private:
    QString folder_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    // The lock taken without the usual contents, when the folder takes a
    // new file but no bytes (a full disk): held by flock alone.
    int emptyLockFd_ = -1;
    bool takeEmptyLock();
};

}  // namespace tivomar
