#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tivomar {

class TaskDatabase;

// What the sync keeps of one item of a calendar: where it lives, the ETag
// of the version both sides last agreed on, and that version itself (the
// calendar object as sent or received), which is the base of the next
// three-way merge.
struct SyncItemState {
    QString uuid;
    QString href;
    QString etag;
    QByteArray base;
    // What this computer's task looked like when it was last found equal to
    // base (a digest of the stored row); empty when not known. Cleared by
    // the database itself whenever the item's row is written or removed.
    QByteArray agreed = {};
};

// One task found equal to its item's base by a sync: the digest of its row
// and the base it was held against.
struct SyncAgreement {
    QString uuid;
    QString etag;
    QByteArray base;
    QByteArray digest;
};

// Makes the sync tables in the task database when it lacks them. Kept per
// calendar address, so another calendar (another server, another account)
// starts from nothing instead of from this one's state.
void EnsureSyncStateTables(TaskDatabase& db);

// The sync token of calendar: nullopt when this database never finished a
// sync with it (the first sync, which asks the user how to begin); empty
// when a sync finished without a token (the server offers none).
std::optional<QString> SyncToken(const TaskDatabase& db, const QString& calendar);
void SetSyncToken(TaskDatabase& db, const QString& calendar, const QString& token);

// withBases false leaves every base empty, for when only where the items
// are and their ETags are asked for.
QList<SyncItemState> SyncItems(const TaskDatabase& db, const QString& calendar, bool withBases = true);
std::optional<SyncItemState> SyncItemOf(const TaskDatabase& db, const QString& calendar, const QString& uuid);
std::optional<SyncItemState> SyncItemAt(const TaskDatabase& db, const QString& calendar, const QString& href);
// Inserts or replaces the state of item.uuid.
void SaveSyncItem(TaskDatabase& db, const QString& calendar, const SyncItemState& item);
void ForgetSyncItem(TaskDatabase& db, const QString& calendar, const QString& uuid);
// Records each agreement whose item still has the ETag and base it was
// held against (a later save of the item leaves it out).
void SaveSyncAgreements(TaskDatabase& db, const QString& calendar, const QList<SyncAgreement>& agreements);
// Forgets the token and every item of calendar (the user left it).
void ForgetSyncCalendar(TaskDatabase& db, const QString& calendar);

// Tasks that never go to any calendar: the done copy of a repeating item's
// occurrence stays here as a record while the item itself moves on.
void MarkLocalOnly(TaskDatabase& db, const QString& uuid);
QSet<QString> LocalOnlyUuids(const TaskDatabase& db);  // lower case

}  // namespace tivomar
