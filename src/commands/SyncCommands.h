#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "commands/TaskCommands.h"
#include "store/SyncState.h"
#include "store/TaskIdentity.h"
#include "store/TaskRecord.h"
#include "sync/TaskMerge.h"

namespace tivomar {

// How a pulled item meets this computer's task of the same UID.
enum class SyncApplyMode {
    Merge,       // three-way, per field
    ServerWins,  // the server's values replace this computer's
    LocalWins,   // this computer's values stay; the server is overwritten by the push
};

// What applying one pulled item did.
struct SyncApplied {
    bool added = false;        // a new task was made
    bool changed = false;      // an existing task took new values
    bool merged = false;       // both sides had changes of their own
    QList<KeptText> kept;      // losing texts now in the task's notes
};

// What an iCalendar import did.
struct ImportCounts {
    int added = 0;            // new tasks
    int updated = 0;          // tasks of the same UID that took the file's values
    int unchanged = 0;        // tasks of the same UID that already had them
    int otherComponents = 0;  // events, journals and the like, skipped
    QStringList problems;     // the file, or items that could not be read
};

// A task of this computer as the push sees it.
struct SyncLocalTask {
    qint64 key = 0;
    SyncedTask task;
};

// A stored task as read for the push, before its notes are turned into the
// text the server holds: reading is quick and belongs on the thread of the
// database, the turning takes longer and does not.
struct SyncLocalRow {
    TaskRecord record;  // with its notes
    TaskIdentity identity;
    QString categoryName;
};
// Every day task that goes to the calendar (templates and tasks kept here
// only stay), with its identity, read in a few statements; on the thread
// of db, which may be a reader of the sync's own. Throws DatabaseError.
QList<SyncLocalRow> ReadSyncRows(const TaskDatabase& db);
// On any thread.
SyncLocalTask LocalTaskOf(const SyncLocalRow& row);
// A digest of everything in row that LocalTaskOf reads: equal digests give
// equal tasks, so a task found equal to its item's base need not be turned
// and compared again until its row or the base changes. On any thread.
QByteArray LocalDigest(const SyncLocalRow& row);

// The task changes a sync makes here, as commands: each is one transaction
// through TaskCommands (the task change and the sync state that goes with
// it commit together, so a kill leaves both or neither). They record no
// undo step: they are another computer's changes, which Undo must not take
// back one by one (the next sync would push the undone value as a new edit
// and the two computers would fight). Run on the thread of the commands.
class SyncCommands {
public:
    SyncCommands(TaskCommands& commands, TaskDatabase& db, DayListOps& ops);

    // --- reads (a store error is reported through the commands and gives nothing) ---
    bool ReadToken(const QString& calendar, std::optional<QString>* token);
    bool ReadItem(const QString& calendar, const QString& uuid, std::optional<SyncItemState>* item);
    // Every day task that goes to the calendar (templates and tasks kept
    // here only stay), with its identity, read in a few statements.
    bool ReadLocalRows(QList<SyncLocalRow>* rows);
    bool ReadLocalTask(const QString& uuid, std::optional<SyncLocalTask>* task);

    // --- commands ---
    // Brings the server's item (href, etag, data, read as remote) into the
    // task of its UID, or makes that task, and records the item as the
    // version both sides agree on. A task removed here whose item the
    // server did not change since stays removed (the push removes it
    // there); one the server changed comes back. arrival is the day an item
    // without a day lands on.
    CommandOutcome ApplyRemote(const QString& calendar, const QString& href, const QString& etag,
                               const QByteArray& data, const SyncedTask& remote, SyncApplyMode mode,
                               const QDate& arrival, SyncApplied* applied);
    // The server no longer has uuid's item. The task goes too, unless it
    // was changed here since the last sync (then it stays and is sent
    // again as new). removed: whether the task went.
    CommandOutcome RemoveRemoved(const QString& calendar, const QString& uuid, bool* removed);
    // Removes every day task the server does not hold (the first sync that
    // keeps the server's tasks); count: how many went.
    CommandOutcome RemoveTasksNotOnServer(const QString& calendar, int* count);
    // The done occurrence of a repeating item, split off: uuid's task opens
    // again on next, and a done copy of it, kept here only, takes its place
    // on its day. split: whether it happened (not when the task is gone or
    // no longer done).
    CommandOutcome SplitOccurrence(const QString& uuid, const QDate& next, bool* split);
    CommandOutcome SaveItem(const QString& calendar, const SyncItemState& item);
    CommandOutcome ForgetItem(const QString& calendar, const QString& uuid);
    CommandOutcome SaveToken(const QString& calendar, const QString& token);
    // Remembers tasks found equal to their items' bases. Only spares later
    // syncs some work, so it is no command: a busy file just leaves it out.
    bool SaveAgreements(const QString& calendar, const QList<SyncAgreement>& agreements);

    // Every VTODO of an iCalendar file (Tivomar's own export, another
    // program's) as one command and one undo step: an item whose UID a task
    // here has updates that task, the others become tasks; an item without
    // a day lands on arrival. A file that is not iCalendar changes nothing.
    CommandOutcome ImportICalendar(const QByteArray& ics, const QDate& arrival, ImportCounts* counts);

    // The copy of the database the first sync and a mass removal leave in
    // Backups/ first; nullopt with the cause.
    std::optional<QString> Snapshot(const QString& purpose, const QDateTime& now, QString* error);

    TaskDatabase& database() { return db_; }

private:
    SyncedTask localOf(const TaskRecord& task);
    // Brings remote into the task of its UID, or makes that task (unless
    // keepRemoved), inside the running command.
    void applyHere(const SyncedTask& remote, std::optional<SyncedTask> base, SyncApplyMode mode, const QDate& arrival,
                   bool keepRemoved, SyncApplied& result);

    TaskCommands& commands_;
    TaskDatabase& db_;
    DayListOps& ops_;
};

// Whether local differs from base in anything the server holds, after
// AlignForMerge.
bool DiffersFromBase(const SyncedTask& local, const SyncedTask& base);

// base and remote read for a merge with local: a missing day means "where
// this computer put it", the order within the day is this computer's alone
// (it follows the list, not the server), and a subject cut to fit the list
// is the same subject.
QString ListSubject(const QString& subject);
void AlignForMerge(const SyncedTask& local, std::optional<SyncedTask>& base, SyncedTask& remote);

}  // namespace tivomar
