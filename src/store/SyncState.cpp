/*
 * Keeps the sync state of each calendar in side tables of the task database: one token per
 * calendar, one row per item with its href, ETag and merge base, agreements tying a task's row
 * digest to that base, and a set of task uuids that stay off every calendar. Reads bind a cached
 * prepared query by position and finish it once read, so the next call can reuse it. Writes go
 * through Change, and a write of several statements runs inside one TaskDatabase::Transaction.
 * Triggers on the item table delete an item's agreement whenever its row is inserted, updated or
 * deleted, so an agreement read back always belongs to the current base. The other calls query
 * these tables, so EnsureSyncStateTables has to have run on the database first.
 */
#include "store/SyncState.h"

#include "store/TaskDatabase.h"

#include <QSqlQuery>
#include <QVariant>

#include <iterator>

namespace tivomar {

namespace {

// Run in this order by EnsureObjects when any object is missing. The unique (Calendar, Href) index
// lets an href name at most one item per calendar, which SaveSyncItem relies on.
const char* const Statements[] = {
    "CREATE TABLE IF NOT EXISTS TivomarsSyncCalendar (Calendar TEXT PRIMARY KEY, Token TEXT NOT NULL) "
    "WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS TivomarsSyncItem (Calendar TEXT NOT NULL, Uuid TEXT NOT NULL, "
    "Href TEXT NOT NULL, ETag TEXT NOT NULL, Base BLOB NOT NULL, PRIMARY KEY (Calendar, Uuid)) WITHOUT ROWID",
    "CREATE UNIQUE INDEX IF NOT EXISTS TivomarsSyncItemHref ON TivomarsSyncItem (Calendar, Href)",
    "CREATE TABLE IF NOT EXISTS TivomarsLocalOnly (Uuid TEXT PRIMARY KEY) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS TivomarsSyncAgreed (Calendar TEXT NOT NULL, Uuid TEXT NOT NULL, "
    "Digest BLOB NOT NULL, PRIMARY KEY (Calendar, Uuid)) WITHOUT ROWID",
    // An agreement holds only for the base it was found with: any write of
    // the item's row ends it, whoever makes it (an INSERT OR REPLACE fires
    // no delete trigger, hence the insert one).
    "CREATE TRIGGER IF NOT EXISTS TivomarsSyncItemSaved AFTER INSERT ON TivomarsSyncItem BEGIN "
    "DELETE FROM TivomarsSyncAgreed WHERE Calendar = NEW.Calendar AND Uuid = NEW.Uuid; END",
    "CREATE TRIGGER IF NOT EXISTS TivomarsSyncItemChanged AFTER UPDATE ON TivomarsSyncItem BEGIN "
    "DELETE FROM TivomarsSyncAgreed WHERE Calendar = OLD.Calendar AND Uuid = OLD.Uuid; END",
    "CREATE TRIGGER IF NOT EXISTS TivomarsSyncItemGone AFTER DELETE ON TivomarsSyncItem BEGIN "
    "DELETE FROM TivomarsSyncAgreed WHERE Calendar = OLD.Calendar AND Uuid = OLD.Uuid; END",
};

// Selects the columns in the order ReadItem reads them. The LEFT JOIN yields a NULL Digest when no
// agreement exists, which reads back as an empty array. The base expression is spliced in so a
// list can select NULL instead of the blob.
#define ITEMS_WITH(base)                                                                               \
    "SELECT i.Uuid, i.Href, i.ETag, " base ", a.Digest FROM TivomarsSyncItem i LEFT JOIN TivomarsSyncAgreed a " \
    "ON a.Calendar = i.Calendar AND a.Uuid = i.Uuid "
#define ITEM_COLUMNS ITEMS_WITH("i.Base")

// Positions 0 to 4 must match the column order of ITEMS_WITH.
SyncItemState ReadItem(const QSqlQuery& q)
{
    return SyncItemState{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toByteArray(), q.value(4).toByteArray()};
}

// The SQL must hold exactly two placeholders, calendar first. The key of (Calendar, Uuid) and the
// unique href index leave at most one matching row, so only the first is read.
std::optional<SyncItemState> OneItem(const TaskDatabase& db, const QString& sql, const QString& calendar,
                                     const QString& value)
{
    QSqlQuery& q = db.cachedQuery(sql);
    q.bindValue(0, calendar);
    q.bindValue(1, value);
    db.exec(q, QStringLiteral("read the sync state from"));
    std::optional<SyncItemState> item;
    if (q.next())
        item = ReadItem(q);
    // Releases the result so the cached statement can run again and no read stays open.
    q.finish();
    return item;
}

// Outside a transaction, db.exec counts each non-select statement as a commit and tells the
// checkpointer and the change listener. Inside one, nothing is told until the outermost commit.
void Change(TaskDatabase& db, const QString& sql, const QList<QVariant>& values)
{
    QSqlQuery& q = db.cachedQuery(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    db.exec(q, QStringLiteral("write the sync state to"));
    q.finish();
}

}  // namespace

void EnsureSyncStateTables(TaskDatabase& db)
{
    db.EnsureObjects({"TivomarsSyncCalendar", "TivomarsSyncItem", "TivomarsSyncItemHref", "TivomarsLocalOnly",
                      "TivomarsSyncAgreed", "TivomarsSyncItemSaved", "TivomarsSyncItemChanged", "TivomarsSyncItemGone"},
                     {std::begin(Statements), std::end(Statements)}, QStringLiteral("prepare the sync state in"));
}

// nullopt only when no row exists. SetSyncToken stores a null token as empty text, so a finished
// sync without a token reads back as empty.
std::optional<QString> SyncToken(const TaskDatabase& db, const QString& calendar)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT Token FROM TivomarsSyncCalendar WHERE Calendar = ?"));
    q.bindValue(0, calendar);
    db.exec(q, QStringLiteral("read the sync state from"));
    std::optional<QString> token;
    if (q.next())
        token = q.value(0).toString();
    q.finish();
    return token;
}

void SetSyncToken(TaskDatabase& db, const QString& calendar, const QString& token)
{
    Change(db, QStringLiteral("INSERT OR REPLACE INTO TivomarsSyncCalendar (Calendar, Token) VALUES (?, ?)"),
           {calendar, token.isNull() ? QStringLiteral("") : token});  // a null text would bind as NULL
}

// Rows come sorted by uuid. Without bases, NULL is selected in place of the blob, so no base is
// read.
QList<SyncItemState> SyncItems(const TaskDatabase& db, const QString& calendar, bool withBases)
{
    QSqlQuery& q = db.cachedQuery(
        withBases ? QStringLiteral(ITEM_COLUMNS "WHERE i.Calendar = ? ORDER BY i.Uuid")
                  : QStringLiteral(ITEMS_WITH("NULL") "WHERE i.Calendar = ? ORDER BY i.Uuid"));
    q.bindValue(0, calendar);
    db.exec(q, QStringLiteral("read the sync state from"));
    QList<SyncItemState> items;
    while (q.next())
        items << ReadItem(q);
    q.finish();
    return items;
}

std::optional<SyncItemState> SyncItemOf(const TaskDatabase& db, const QString& calendar, const QString& uuid)
{
    return OneItem(db,
                   QStringLiteral(ITEM_COLUMNS "WHERE i.Calendar = ? AND i.Uuid = ?"),
                   calendar, uuid);
}

std::optional<SyncItemState> SyncItemAt(const TaskDatabase& db, const QString& calendar, const QString& href)
{
    return OneItem(db,
                   QStringLiteral(ITEM_COLUMNS "WHERE i.Calendar = ? AND i.Href = ?"),
                   calendar, href);
}

void SaveSyncItem(TaskDatabase& db, const QString& calendar, const SyncItemState& item)
{
    // An item that moved to another href replaces the old row of that href.
    TaskDatabase::Transaction t(db);
    // For example, if uuid A moves to href h while uuid B's row still holds h, B's row goes first,
    // so the insert cannot break the unique href index. A's own row is kept and replaced by the
    // insert; both writes fire the triggers that end agreements.
    Change(db, QStringLiteral("DELETE FROM TivomarsSyncItem WHERE Calendar = ? AND Href = ? AND Uuid <> ?"),
           {calendar, item.href, item.uuid});
    Change(db,
           QStringLiteral("INSERT OR REPLACE INTO TivomarsSyncItem (Calendar, Uuid, Href, ETag, Base) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {calendar, item.uuid, item.href, item.etag, item.base});
    t.commit();
}

void ForgetSyncItem(TaskDatabase& db, const QString& calendar, const QString& uuid)
{
    Change(db, QStringLiteral("DELETE FROM TivomarsSyncItem WHERE Calendar = ? AND Uuid = ?"), {calendar, uuid});
}

void SaveSyncAgreements(TaskDatabase& db, const QString& calendar, const QList<SyncAgreement>& agreements)
{
    TaskDatabase::Transaction t(db);
    for (const SyncAgreement& a : agreements) {
        // The SELECT yields no row when the item's ETag or base changed since the agreement was
        // found. Nothing is then written and no error is raised.
        Change(db,
               QStringLiteral("INSERT OR REPLACE INTO TivomarsSyncAgreed (Calendar, Uuid, Digest) SELECT ?, ?, ? "
                              "WHERE EXISTS (SELECT 1 FROM TivomarsSyncItem WHERE Calendar = ? AND Uuid = ? "
                              "AND ETag = ? AND Base = ?)"),
               {calendar, a.uuid, a.digest, calendar, a.uuid, a.etag, a.base});
    }
    t.commit();
}

void ForgetSyncCalendar(TaskDatabase& db, const QString& calendar)
{
    TaskDatabase::Transaction t(db);
    // The delete trigger removes the agreements of these items too. The local-only set is left
    // alone.
    Change(db, QStringLiteral("DELETE FROM TivomarsSyncItem WHERE Calendar = ?"), {calendar});
    Change(db, QStringLiteral("DELETE FROM TivomarsSyncCalendar WHERE Calendar = ?"), {calendar});
    t.commit();
}

void MarkLocalOnly(TaskDatabase& db, const QString& uuid)
{
    // Stored lower case so lookups ignore case. OR IGNORE makes a repeated mark a no-op.
    Change(db, QStringLiteral("INSERT OR IGNORE INTO TivomarsLocalOnly (Uuid) VALUES (?)"), {uuid.toLower()});
}

QSet<QString> LocalOnlyUuids(const TaskDatabase& db)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT Uuid FROM TivomarsLocalOnly"));
    db.exec(q, QStringLiteral("read the sync state from"));
    QSet<QString> uuids;
    while (q.next())
        uuids.insert(q.value(0).toString());
    q.finish();
    return uuids;
}

}  // namespace tivomar
