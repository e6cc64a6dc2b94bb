#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace tivomar {

// The running instance holds a lock file in the program folder for its
// whole life; a second start finds it held, leaves the restore-signal file
// for the running one and ends.
class SingleInstance {
public:
    static constexpr const char* LockName = "Tivomar.lock";
    static constexpr const char* RestoreSignalName = "RORevedavuRE$";

    explicit SingleInstance(const QString& programFolder);

    // True when this process now holds the lock (it is the first instance).
    bool acquire();

    // Leaves the restore-signal file unless it already exists.
    static bool LeaveRestoreSignal(const QString& programFolder);
    // Deletes the restore-signal file; true when it was there.
    static bool TakeRestoreSignal(const QString& programFolder);

private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace tivomar
