/*
 * Keeps a stable UUID, a last-change time and a completion time for each row of Tivomars, plus a
 * log of removed UUIDs, all maintained by SQL triggers stored in the database file.
 * EnsureIdentityTables must have run before the readers, which query TivomarsIdentity and
 * TivomarsRemoved. Times are stored as fixed-width UTC text, and the helpers here parse and write
 * that same shape so comparisons in SQL follow time order. RemovedUuid and ReviveIdentity let a
 * row put back by undo reclaim its old UUID, and ForgetTombstones trims the removal log.
 */
#include "store/TaskIdentity.h"

#include "store/TaskDatabase.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <iterator>

namespace tivomar {

namespace {

// Plain SQL only (no function of ours), so that every program that writes
// the file keeps the identities as this one does.
#define NEW_UUID                                                                                 \
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) " \
    "|| '-' || substr('89ab', 1 + (abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-' "   \
    "|| hex(randomblob(6)))"
// UTC text with milliseconds and a trailing Z; timeText below writes the same fixed-width form, so
// comparing the texts orders them by time.
#define NOW "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"

// A change of position alone is not a change of the task: removing one task
// renumbers every task below it.
#define SEEN_FIELDS_DIFFER                                                                       \
    "OLD.Date IS NOT NEW.Date OR OLD.Done IS NOT NEW.Done OR OLD.Task IS NOT NEW.Task "          \
    "OR OLD.Notes IS NOT NEW.Notes OR OLD.Priority IS NOT NEW.Priority "                          \
    "OR OLD.ReminderUsed IS NOT NEW.ReminderUsed OR OLD.ReminderTime IS NOT NEW.ReminderTime "    \
    "OR OLD.Category IS NOT NEW.Category"

// Run in this order: tables before the triggers that write them, and the final backfill last,
// which gives an identity only to rows lacking one, so a rerun leaves existing UUIDs alone. In the
// update trigger, Completed becomes now when Done turns 1, stays while Done remains 1, and becomes
// NULL otherwise, since the CASE has no ELSE. The delete trigger moves the UUID, with the old key,
// into TivomarsRemoved before dropping the identity.
const char* const IdentityStatements[] = {
    "CREATE TABLE IF NOT EXISTS TivomarsIdentity (Row INTEGER PRIMARY KEY, Uuid TEXT NOT NULL UNIQUE, "
    "Modified TEXT NOT NULL, Completed TEXT)",
    "CREATE TABLE IF NOT EXISTS TivomarsRemoved (Uuid TEXT PRIMARY KEY, Removed TEXT NOT NULL, Row INTEGER) "
    "WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS TivomarsRemovedTime ON TivomarsRemoved (Removed)",
    // A key reused after a removal gets a new identity, never the old one.
    "CREATE TRIGGER IF NOT EXISTS TivomarsIdentityAdded AFTER INSERT ON Tivomars BEGIN "
    "INSERT OR REPLACE INTO TivomarsIdentity (Row, Uuid, Modified, Completed) VALUES (NEW.rowid, " NEW_UUID
    ", " NOW ", CASE WHEN NEW.Done = 1 THEN " NOW " END); END",
    "CREATE TRIGGER IF NOT EXISTS TivomarsIdentityRemoved AFTER DELETE ON Tivomars BEGIN "
    "INSERT OR REPLACE INTO TivomarsRemoved (Uuid, Removed, Row) SELECT Uuid, " NOW
    ", Row FROM TivomarsIdentity WHERE Row = OLD.rowid; "
    "DELETE FROM TivomarsIdentity WHERE Row = OLD.rowid; END",
    "CREATE TRIGGER IF NOT EXISTS TivomarsIdentityChanged AFTER UPDATE ON Tivomars "
    "WHEN " SEEN_FIELDS_DIFFER " BEGIN "
    "UPDATE TivomarsIdentity SET Modified = " NOW ", Completed = CASE WHEN NEW.Done = 1 AND OLD.Done IS NOT 1 "
    "THEN " NOW " WHEN NEW.Done = 1 THEN Completed END WHERE Row = NEW.rowid; END",
    "INSERT OR IGNORE INTO TivomarsIdentity (Row, Uuid, Modified, Completed) SELECT rowid, " NEW_UUID ", " NOW
    ", CASE WHEN Done = 1 THEN " NOW " END FROM Tivomars",
};

// The objects named here are the three tables-and-triggers set checked by name; the index and the
// backfill are not listed.
const char* const IdentityObjects[] = {"TivomarsIdentity", "TivomarsRemoved", "TivomarsIdentityAdded",
                                       "TivomarsIdentityRemoved", "TivomarsIdentityChanged"};

QDateTime utcTime(const QVariant& value)
{
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    // The time is forced to UTC whatever the parsed text carried; unparsable text stays an invalid
    // QDateTime.
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Column order must match the SELECTs: Row, Uuid, Modified, Completed. A NULL Completed leaves
// completed as nullopt.
TaskIdentity readIdentity(const QSqlQuery& q)
{
    TaskIdentity id;
    id.key = q.value(0).toLongLong();
    id.uuid = q.value(1).toString();
    id.modified = utcTime(q.value(2));
    if (!q.value(3).isNull())
        id.completed = utcTime(q.value(3));
    return id;
}

QString timeText(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

}  // namespace

void EnsureIdentityTables(TaskDatabase& db)
{
    db.EnsureObjects({std::begin(IdentityObjects), std::end(IdentityObjects)},
                     {std::begin(IdentityStatements), std::end(IdentityStatements)},
                     QStringLiteral("prepare task identities in"));
}

std::optional<TaskIdentity> IdentityOf(const TaskDatabase& db, qint64 key)
{
    // The cached query is reused across calls, so finish() below releases its result before the
    // next call binds again; a missing row yields nullopt.
    QSqlQuery& q = db.cachedQuery(
        QStringLiteral("SELECT Row, Uuid, Modified, Completed FROM TivomarsIdentity WHERE Row = ?"));
    q.bindValue(0, key);
    db.exec(q, QStringLiteral("read from"));
    std::optional<TaskIdentity> id;
    if (q.next())
        id = readIdentity(q);
    q.finish();
    return id;
}

// One lookup per key; a repeated key simply overwrites the same entry.
QHash<qint64, TaskIdentity> IdentitiesOf(const TaskDatabase& db, const QList<qint64>& keys)
{
    QHash<qint64, TaskIdentity> found;
    found.reserve(keys.size());
    for (qint64 key : keys) {
        if (std::optional<TaskIdentity> id = IdentityOf(db, key))
            found.insert(key, *id);
    }
    return found;
}

QHash<qint64, TaskIdentity> AllIdentities(const TaskDatabase& db)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT Row, Uuid, Modified, Completed FROM TivomarsIdentity"));
    db.exec(q, QStringLiteral("read from"));
    QHash<qint64, TaskIdentity> found;
    while (q.next()) {
        const TaskIdentity id = readIdentity(q);
        found.insert(id.key, id);
    }
    q.finish();
    return found;
}

std::optional<qint64> KeyOfUuid(const TaskDatabase& db, const QString& uuid)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT Row FROM TivomarsIdentity WHERE Uuid = ?"));
    // Stored UUIDs are written lowercase by the triggers, so mixed-case input still matches.
    q.bindValue(0, uuid.toLower());
    db.exec(q, QStringLiteral("read from"));
    std::optional<qint64> key;
    if (q.next())
        key = q.value(0).toLongLong();
    q.finish();
    return key;
}

QList<TaskTombstone> Tombstones(const TaskDatabase& db, const QDateTime& since)
{
    QSqlQuery& q = db.cachedQuery(
        QStringLiteral("SELECT Uuid, Removed FROM TivomarsRemoved WHERE Removed >= ? ORDER BY Removed"));
    q.bindValue(0, since.isValid() ? timeText(since) : QStringLiteral(""));
    db.exec(q, QStringLiteral("read from"));
    QList<TaskTombstone> list;
    while (q.next())
        list.append({q.value(0).toString(), utcTime(q.value(1))});
    q.finish();
    return list;
}

void ReviveIdentity(TaskDatabase& db, qint64 key, const QString& uuid)
{
    // Without a UUID there is nothing to reclaim, and the row keeps the one its insert trigger
    // gave it.
    if (uuid.isEmpty())
        return;
    TaskDatabase::Transaction t(db);
    QSqlQuery& taken = db.cachedQuery(QStringLiteral("SELECT 1 FROM TivomarsIdentity WHERE Uuid = ?"));
    taken.bindValue(0, uuid);
    db.exec(taken, QStringLiteral("write to"));
    // Uuid is UNIQUE, so setting a UUID another row holds would fail; checking first turns that
    // case into doing nothing.
    const bool inUse = taken.next();
    taken.finish();
    if (inUse)
        return;
    QSqlQuery& set = db.cachedQuery(QStringLiteral("UPDATE TivomarsIdentity SET Uuid = ? WHERE Row = ?"));
    set.bindValue(0, uuid);
    set.bindValue(1, key);
    db.exec(set, QStringLiteral("write to"));
    // Dropping the tombstone stops the revived row being reported as removed.
    QSqlQuery& gone = db.cachedQuery(QStringLiteral("DELETE FROM TivomarsRemoved WHERE Uuid = ?"));
    gone.bindValue(0, uuid);
    db.exec(gone, QStringLiteral("write to"));
    t.commit();
}

QString RemovedUuid(const TaskDatabase& db, qint64 key)
{
    // A key can be removed more than once, each time under a different UUID; the latest removal
    // wins.
    QSqlQuery& q = db.cachedQuery(
        QStringLiteral("SELECT Uuid FROM TivomarsRemoved WHERE Row = ? ORDER BY Removed DESC LIMIT 1"));
    q.bindValue(0, key);
    db.exec(q, QStringLiteral("read from"));
    QString uuid;
    if (q.next())
        uuid = q.value(0).toString();
    q.finish();
    return uuid;
}

QString RecurrentInstanceUuid(const QString& subject, const QDate& day)
{
    // Templates stay on their computer and carry a UUID of their own there;
    // what two computers share is the copy's subject and day.
    static const QUuid space(QStringLiteral("{6d1f3c52-8a4e-4f0b-9c1e-3b7a2d5e8f10}"));
    // The day in ISO form, a newline, then the case-folded subject: subjects differing only in
    // letter case give the same name, and a version 5 UUID of the same name is always the same.
    const QString name = day.toString(Qt::ISODate) + u'\n' + subject.toCaseFolded();
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces);
}

void ForgetTombstones(TaskDatabase& db, const QDateTime& before)
{
    // Strictly older only: a tombstone exactly at before is kept, matching the >= of Tombstones.
    QSqlQuery& q = db.cachedQuery(QStringLiteral("DELETE FROM TivomarsRemoved WHERE Removed < ?"));
    q.bindValue(0, timeText(before));
    db.exec(q, QStringLiteral("write to"));
}

}  // namespace tivomar
