#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>

class QTimer;

namespace tivomar {

// Copies the write-ahead log into the database from a thread of its own, a
// little after the commits that grew it. That copy flushes both files to
// disk; done by the committing connection it would land on one keystroke
// in forty and hold the window up for the length of two flushes.
class WalCheckpointer {
public:
    // How long after a commit the copy starts; later commits in that time
    // are taken along.
    static constexpr int DelayMs = 500;

    // uri and options open the same file the way the owner's connection does.
    WalCheckpointer(QString uri, QString connectOptions);
    // Waits for a copy that is under way and closes the thread's connection.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Called after a commit; costs one atomic test unless a copy has to be
    // scheduled.
    void request();

private:
    void run();  // in the thread

    QString uri_;
    QString options_;
    QString connectionName_;
    QThread thread_;
    QObject* context_ = nullptr;  // lives in thread_
    QTimer* timer_ = nullptr;     // lives in thread_
    QSqlDatabase db_;             // used in thread_ only
    std::atomic<bool> requested_{false};
};

}  // namespace tivomar
