#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tivomar {

class TaskDatabase;

// What another calendar needs to know a task by: a UUID that never passes
// to another task, when anything the user sees last changed, and when it
// was ticked. Kept beside the task table by triggers stored in the file, so
// rows written by any program get them too.
struct TaskIdentity {
    qint64 key = 0;
    QString uuid;
    QDateTime modified;                  // UTC
    std::optional<QDateTime> completed;  // UTC; nullopt while undone
};

// A removed task: its UUID and when it went (UTC).
struct TaskTombstone {
    QString uuid;
    QDateTime removed;
};

// Makes the identity tables and triggers when the file lacks them and gives
// every existing task an identity, in one transaction. A file that has them
// is only read.
void EnsureIdentityTables(TaskDatabase& db);

std::optional<TaskIdentity> IdentityOf(const TaskDatabase& db, qint64 key);
// Identities of several rows at once; rows without one are left out.
QHash<qint64, TaskIdentity> IdentitiesOf(const TaskDatabase& db, const QList<qint64>& keys);
// Every row's identity, read in one statement.
QHash<qint64, TaskIdentity> AllIdentities(const TaskDatabase& db);
std::optional<qint64> KeyOfUuid(const TaskDatabase& db, const QString& uuid);
// Removals at or after since (all of them for an invalid since), oldest first.
QList<TaskTombstone> Tombstones(const TaskDatabase& db, const QDateTime& since = QDateTime());

// The UUID the row with this key had when it was last removed; empty when
// none is known.
QString RemovedUuid(const TaskDatabase& db, qint64 key);

// A removed row put back (undo) takes its old UUID again and is no longer
// a removal. Nothing happens when another row holds that UUID.
void ReviveIdentity(TaskDatabase& db, qint64 key, const QString& uuid);

// The UUID of a recurrent template's copy on day: the same on every computer
// that injects a template of that subject on that day, so that their copies
// meet as one item on a calendar server instead of two.
QString RecurrentInstanceUuid(const QString& subject, const QDate& day);

// Forgets removals older than before: other calendars have long been told.
void ForgetTombstones(TaskDatabase& db, const QDateTime& before);

}  // namespace tivomar
