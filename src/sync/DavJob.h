#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

#include "sync/CalDavClient.h"

class QThread;

namespace tivomar {

class CalDavClient;

// One piece of CalDAV work (discovery, a listing, a new calendar) on a
// worker thread with a client of its own, so a window stays responsive
// while the server is slow. The work keeps its results in state the caller
// reads once done() is said, on this object's thread.
class DavJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(CalDavClient&)>;

    explicit DavJob(QObject* parent = nullptr);
    ~DavJob() override;

    // Starts work unless some work runs; false then.
    bool start(const CalDavAccount& account, Work work);
    bool running() const { return worker_ != nullptr; }
    // Stops the request under way and waits for the thread, without an
    // event loop; done() is not said for stopped work.
    void stop();

signals:
    void done();

private:
    void finish();

    QThread* worker_ = nullptr;
    std::mutex lock_;
    CalDavClient* client_ = nullptr;  // guarded by lock_
    std::atomic<bool> stopping_ = false;
};

}  // namespace tivomar
