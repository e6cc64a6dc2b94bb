#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "sync/CalDavClient.h"

class QObject;

namespace tivomar {

class SyncCommands;

// How the first sync of a program folder with a calendar begins.
enum class FirstSyncChoice {
    None,        // not chosen: the sync does not start
    Merge,       // both lists, tasks of one UID merged
    KeepLocal,   // the calendar becomes this computer's list
    KeepServer,  // this computer's list becomes the calendar's
};

// What to do with a pull that would remove many tasks here.
enum class RemovalAnswer {
    Stop,         // change nothing here; the sync ends with an error
    Remove,       // remove them
    KeepAndSend,  // keep them and send them to the server again
};

// What the sync must ask the user. Asked on the thread the sync runs on;
// the snapshot is already written when a question comes.
class SyncQuestions {
public:
    virtual ~SyncQuestions() = default;
    virtual FirstSyncChoice firstSync(const QUrl& calendar) = 0;
    virtual RemovalAnswer removals(int count, int total, bool serverLooksEmpty, const QString& snapshot) = 0;
};

struct SyncSkipped {
    QString href;
    QString reason;
};

struct SyncResult {
    bool ok = false;
    QString error;              // why the sync stopped, with the server's words
    QStringList problems;       // items that failed without stopping the sync
    bool firstSync = false;
    bool fullResync = false;    // the token was refused: everything was compared
    int added = 0;              // tasks new here
    int changed = 0;            // tasks changed here
    int removed = 0;            // tasks removed here
    int pushed = 0;             // items written to the server
    int removedThere = 0;       // items removed from the server
    int merged = 0;             // tasks changed on both sides
    int keptTexts = 0;          // losing texts kept in notes
    int occurrencesDone = 0;    // repeating items moved on to their next occurrence
    QList<SyncSkipped> skipped; // events and unreadable items
    QStringList snapshots;      // copies written before the sync changed anything
    int requests = 0;

    // What the sync did, one line each, for the user.
    QStringList Lines() const;
};

// One sync of one calendar: pull (sync-collection with the stored token,
// else a listing), three-way merge with the last synced version, push
// (new items with If-None-Match, others with If-Match; a 412 fetches and
// merges). The network calls block, so Run belongs on a worker thread; the
// task database is reached only through store, on storeContext's thread
// (waited for), so every change passes through the task commands there and
// a window stays responsive while the network is slow. Without a
// storeContext (or on its thread) the store is called directly.
class SyncEngine {
public:
    SyncEngine(SyncCommands& store, QObject* storeContext, SyncQuestions& questions);

    // account.url is the calendar collection.
    SyncResult Run(const CalDavAccount& account, const QDateTime& now);

    // Stops the request under way and every later one; the run ends with
    // "stopped" and nothing more is written. Any thread; once stopped, an
    // engine stays stopped.
    void Abort();

    // The calendar's key in the sync state.
    static QString CalendarKey(const QUrl& calendar);

    // For tests of a killed sync: the environment variable that ends the
    // process hard (SIGKILL) right after that many requests were answered.
    static constexpr const char* KillAfterRequestsVariable = "TIVOMAR_TEST_SYNC_KILL_AFTER_REQUESTS";

private:
    struct Run_;
    // work on the store's thread; false when the sync was stopped first.
    bool onStore(const std::function<void()>& work);

    SyncCommands& store_;
    QPointer<QObject> context_;
    SyncQuestions& questions_;
    std::atomic<CalDavClient*> client_ = nullptr;
    std::atomic<bool> aborted_ = false;
};

}  // namespace tivomar
