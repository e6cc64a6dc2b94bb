#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include "sync/SyncEngine.h"

class QThread;

namespace tivomar {

class Clock;
class SyncCommands;

// Runs syncs of one account for the running program: each on a worker
// thread of its own, while the task database stays on this object's thread
// (the store and the questions are used only there, through the task
// commands, so the list, typing and reminders never wait for the network
// and every change the sync makes is told to the windows like any other).
// Syncs come when asked and every interval.
class SyncRunner : public QObject {
    Q_OBJECT

public:
    SyncRunner(SyncCommands& store, SyncQuestions& questions, const Clock& clock, QObject* parent = nullptr);
    ~SyncRunner() override;

    // The password stays in memory only.
    void setAccount(const CalDavAccount& account) { account_ = account; }
    const CalDavAccount& account() const { return account_; }

    // Minutes between syncs; 0 syncs only when asked.
    void setInterval(int minutes);
    int interval() const { return minutes_; }

    // Starts a sync unless one runs or no account is set; false then.
    bool syncNow();
    bool running() const { return worker_ != nullptr; }

    // Stops a sync under way and waits for its thread, without an event
    // loop: the worker gives up waiting for this thread instead. Nothing
    // is reported for a stopped sync.
    void stop();

    const std::optional<SyncResult>& lastResult() const { return last_; }
    const QDateTime& lastTime() const { return lastTime_; }

signals:
    void started();
    void finished(const tivomar::SyncResult& result);
    // A failure to show the user: said once, not at every interval, until
    // a sync succeeds or fails otherwise.
    void failedAnew(const QString& error);

private:
    class QuestionsHere;
    void done();

    SyncCommands& store_;
    SyncQuestions& questions_;
    const Clock& clock_;
    CalDavAccount account_;
    int minutes_ = 0;
    QTimer timer_;
    std::atomic<bool> stopping_ = false;
    std::unique_ptr<QuestionsHere> asker_;
    std::unique_ptr<SyncEngine> engine_;
    QThread* worker_ = nullptr;
    SyncResult result_;
    std::optional<SyncResult> last_;
    QDateTime lastTime_;
    QString lastError_;
};

}  // namespace tivomar
