#include "store/UndoHistory.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <iterator>

#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"

namespace tivomar {

namespace {

#define UNDO_COLUMNS "OrderID, Date, Done, Task, Notes, Priority, ReminderUsed, ReminderTime, Category"

const char* const Columns[] = {"OrderID", "Date", "Done", "Task", "Notes", "Priority", "ReminderUsed",
                               "ReminderTime", "Category"};
constexpr int OrderColumn = 0;

// "<prefix>OrderID, <prefix>Date, ..." with each column named as given.
QString columnList(const QString& prefix)
{
    QStringList names;
    for (const char* c : Columns)
        names << prefix + QLatin1String(c);
    return names.join(QStringLiteral(", "));
}

// The columns of image `self` for the undo table; its notes only where
// they are needed: where the row was added or removed, or its notes changed.
QString imageColumns(const QString& self)
{
    QStringList names;
    for (const char* c : Columns) {
        if (qstrcmp(c, "Notes") == 0) {
            names << QStringLiteral("CASE WHEN b.Present = 1 AND t.rowid IS NOT NULL AND b.Notes IS t.Notes "
                                    "THEN NULL ELSE %1Notes END")
                         .arg(self);
        } else {
            names << self + QLatin1String(c);
        }
    }
    return names.join(QStringLiteral(", "));
}

// Which columns differ between the two images, one bit per column in
// the order of Columns.
QString changedMask(const QString& a, const QString& b)
{
    QStringList parts;
    for (int i = 0; i < int(std::size(Columns)); ++i)
        parts << QStringLiteral("((%1%3 IS NOT %2%3) << %4)").arg(a, b, QLatin1String(Columns[i])).arg(i);
    return parts.join(QStringLiteral(" | "));
}

QDate dayOf(const QVariant& v)
{
    return QDate::fromString(v.toString(), Qt::ISODate);
}

}  // namespace

UndoHistory::UndoHistory(TaskDatabase& db, int limit) : db_(db), limit_(limit)
{
    install();
}

void UndoHistory::install()
{
    // Temporary objects of this connection: the file never sees them. The
    // first image of a row wins, so a row changed twice in one step keeps
    // its state from before the step. Notes typed outside a step are not
    // list changes and fire nothing.
    static const char* const statements[] = {
        "CREATE TEMP TABLE IF NOT EXISTS UndoState (Recording INTEGER NOT NULL)",
        "INSERT INTO temp.UndoState (Recording) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM temp.UndoState)",
        "CREATE TEMP TABLE IF NOT EXISTS UndoBefore (Key INTEGER PRIMARY KEY, Present INTEGER NOT NULL, "
        UNDO_COLUMNS ")",
        // Every kept step's rows, as they were before it (B...) and after it
        // (A...); Present is 0 where the row did not exist, Changed has a
        // bit for each column that differs.
        "CREATE TEMP TABLE IF NOT EXISTS UndoRows (Step INTEGER NOT NULL, Key INTEGER NOT NULL, Uuid TEXT, "
        "BeforePresent INTEGER NOT NULL, AfterPresent INTEGER NOT NULL, Changed INTEGER NOT NULL, "
        "BOrderID, BDate, BDone, BTask, BNotes, BPriority, BReminderUsed, BReminderTime, BCategory, "
        "AOrderID, ADate, ADone, ATask, ANotes, APriority, AReminderUsed, AReminderTime, ACategory, "
        "PRIMARY KEY (Step, Key))",
        "CREATE TEMP TRIGGER IF NOT EXISTS UndoRowChanged BEFORE UPDATE OF OrderID, Date, Done, Task, "
        "Priority, ReminderUsed, ReminderTime, Category ON main.Tivomars "
        "WHEN (SELECT Recording FROM temp.UndoState) BEGIN "
        "INSERT OR IGNORE INTO UndoBefore (Key, Present, " UNDO_COLUMNS ") VALUES (OLD.rowid, 1, "
        "OLD.OrderID, OLD.Date, OLD.Done, OLD.Task, OLD.Notes, OLD.Priority, OLD.ReminderUsed, "
        "OLD.ReminderTime, OLD.Category); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS UndoRowRemoved BEFORE DELETE ON main.Tivomars "
        "WHEN (SELECT Recording FROM temp.UndoState) BEGIN "
        "INSERT OR IGNORE INTO UndoBefore (Key, Present, " UNDO_COLUMNS ") VALUES (OLD.rowid, 1, "
        "OLD.OrderID, OLD.Date, OLD.Done, OLD.Task, OLD.Notes, OLD.Priority, OLD.ReminderUsed, "
        "OLD.ReminderTime, OLD.Category); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS UndoRowAdded AFTER INSERT ON main.Tivomars "
        "WHEN (SELECT Recording FROM temp.UndoState) BEGIN "
        "INSERT OR IGNORE INTO UndoBefore (Key, Present) VALUES (NEW.rowid, 0); END",
    };
    for (const char* sql : statements) {
        QSqlQuery q(db_.connection());
        if (!q.exec(QString::fromLatin1(sql)))
            db_.fail(QStringLiteral("prepare undo for"), q.lastError());
    }
}

UndoHistory::Recording::Recording(UndoHistory& history, QString name) : history_(history)
{
    if (history_.depth_++ == 0)
        history_.begin(name);
}

UndoHistory::Recording::~Recording()
{
    if (--history_.depth_ == 0)
        history_.end();
}

void UndoHistory::setRecording(bool on)
{
    QSqlQuery& q = db_.cachedQuery(QStringLiteral("UPDATE temp.UndoState SET Recording = ?"));
    q.bindValue(0, on ? 1 : 0);
    db_.exec(q, QStringLiteral("record a change in"));
}

void UndoHistory::begin(const QString& name)
{
    name_ = name;
    try {
        QSqlQuery& q = db_.cachedQuery(QStringLiteral("DELETE FROM temp.UndoBefore"));
        db_.exec(q, QStringLiteral("record a change in"));
        setRecording(true);
    } catch (const DatabaseError& e) {
        // The command itself will meet the same engine and say so.
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(QString::fromUtf8(e.what())));
    }
}

void UndoHistory::end()
{
    const QString action = QStringLiteral("record a change in");
    try {
        setRecording(false);
        const qint64 id = lastStep_ + 1;
        // Each row's image before beside the row as it is now, in one pass;
        // rows the step left as they were are not kept.
        static const QString keep = QStringLiteral(
            "INSERT INTO temp.UndoRows (Step, Key, BeforePresent, AfterPresent, Changed, %1, %2) "
            "SELECT ?, b.Key, b.Present, t.rowid IS NOT NULL, %6, %3, %4 "
            "FROM temp.UndoBefore AS b LEFT JOIN main.Tivomars AS t ON t.rowid = b.Key "
            "WHERE CASE WHEN b.Present = 0 THEN t.rowid IS NOT NULL WHEN t.rowid IS NULL THEN 1 "
            "ELSE (%5) != 0 END")
            .arg(columnList(QStringLiteral("B")), columnList(QStringLiteral("A")),
                 imageColumns(QStringLiteral("b.")),
                 imageColumns(QStringLiteral("t.")),
                 changedMask(QStringLiteral("b."), QStringLiteral("t.")),
                 changedMask(QStringLiteral("b."), QStringLiteral("t.")));
        QSqlQuery& q = db_.cachedQuery(keep);
        q.bindValue(0, id);
        db_.exec(q, action);
        const int kept = q.numRowsAffected();
        if (kept > 0) {
            // Only a row that is added or removed needs its identity to put it back.
            QSqlQuery& added = db_.cachedQuery(QStringLiteral(
                "UPDATE temp.UndoRows SET Uuid = (SELECT Uuid FROM main.TivomarsIdentity WHERE Row = Key) "
                "WHERE Step = ? AND BeforePresent = 0"));
            added.bindValue(0, id);
            db_.exec(added, action);
            QSqlQuery& removed = db_.cachedQuery(QStringLiteral(
                "UPDATE temp.UndoRows SET Uuid = r.Uuid FROM (SELECT Row, Uuid, max(Removed) "
                "FROM main.TivomarsRemoved WHERE Row IN (SELECT Key FROM temp.UndoRows WHERE Step = ? "
                "AND AfterPresent = 0) GROUP BY Row) AS r "
                "WHERE Step = ? AND AfterPresent = 0 AND Key = r.Row"));
            removed.bindValue(0, id);
            removed.bindValue(1, id);
            db_.exec(removed, action);
        }
        QSqlQuery& clearLog = db_.cachedQuery(QStringLiteral("DELETE FROM temp.UndoBefore"));
        db_.exec(clearLog, action);
        if (kept <= 0)
            return;
        lastStep_ = id;
        undo_.append(UndoStep{name_, id});
        while (undo_.size() > limit_)
            forget({undo_.takeFirst()});
        forget(redo_);
        redo_.clear();
    } catch (const DatabaseError& e) {
        // Without a sound record the older steps could undo the wrong rows.
        std::fprintf(stderr, "Tivomar: undo is reset: %s\n", qPrintable(QString::fromUtf8(e.what())));
        undo_.clear();
        redo_.clear();
        try {
            QSqlQuery& all = db_.cachedQuery(QStringLiteral("DELETE FROM temp.UndoRows"));
            db_.exec(all, action);
        } catch (const DatabaseError&) {
            // The steps are gone from the lists: their rows are never read.
        }
    }
    notify();
}

void UndoHistory::forget(const QList<UndoStep>& steps)
{
    QSqlQuery& q = db_.cachedQuery(QStringLiteral("DELETE FROM temp.UndoRows WHERE Step = ?"));
    for (const UndoStep& step : steps) {
        q.bindValue(0, step.id);
        db_.exec(q, QStringLiteral("record a change in"));
    }
}

QSet<QDate> UndoHistory::Undo()
{
    if (undo_.isEmpty())
        return {};
    const QSet<QDate> days = apply(undo_.last(), true);
    redo_.append(undo_.takeLast());
    notify();
    return days;
}

QSet<QDate> UndoHistory::Redo()
{
    if (redo_.isEmpty())
        return {};
    const QSet<QDate> days = apply(redo_.last(), false);
    undo_.append(redo_.takeLast());
    notify();
    return days;
}

void UndoHistory::clear()
{
    try {
        forget(undo_);
        forget(redo_);
    } catch (const DatabaseError& e) {
        // The steps are gone from the lists: their rows are never read.
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(QString::fromUtf8(e.what())));
    }
    undo_.clear();
    redo_.clear();
    notify();
}

QSet<QDate> UndoHistory::apply(const UndoStep& step, bool towardsBefore)
{
    const QString action = QStringLiteral("undo a change in");
    const QString to = towardsBefore ? QStringLiteral("B") : QStringLiteral("A");
    const QString toPresent = towardsBefore ? QStringLiteral("u.BeforePresent") : QStringLiteral("u.AfterPresent");
    const QString fromPresent = towardsBefore ? QStringLiteral("u.AfterPresent") : QStringLiteral("u.BeforePresent");
    // The statements differ only by direction.
    auto sql = [&](const char* text) {
        return QString::fromLatin1(text)
            .replace(QLatin1String("%toPresent"), toPresent)
            .replace(QLatin1String("%fromPresent"), fromPresent);
    };
    auto run = [&](const QString& text) -> QSqlQuery& {
        QSqlQuery& q = db_.cachedQuery(text);
        q.bindValue(0, step.id);
        db_.exec(q, action);
        return q;
    };
    QSet<QDate> days;
    auto readDays = [&](QSqlQuery& q) {
        while (q.next())
            days.insert(dayOf(q.value(0)));
        q.finish();
    };
    QList<qint64> cameBack;
    QList<qint64> changed;
    QList<qint64> moved;

    TaskDatabase::Transaction transaction(db_);
    // The days the rows stand on now, before any of them moves.
    readDays(run(sql("SELECT DISTINCT t.Date FROM temp.UndoRows AS u JOIN main.Tivomars AS t ON t.rowid = u.Key "
                     "WHERE u.Step = ? AND %fromPresent = 1")));

    // Rows the step added (or, undone, removed) go again.
    run(sql("DELETE FROM main.Tivomars WHERE rowid IN (SELECT u.Key FROM temp.UndoRows AS u "
            "WHERE u.Step = ? AND %fromPresent = 1 AND %toPresent = 0)"));

    // Rows that stayed take back the fields the step changed, and only
    // those: one statement for each set of changed columns, so a column is
    // never written where the step left it alone.
    QList<int> masks;
    QSqlQuery& kinds = run(QStringLiteral("SELECT DISTINCT Changed FROM temp.UndoRows WHERE Step = ? "
                                          "AND BeforePresent = 1 AND AfterPresent = 1"));
    while (kinds.next())
        masks.append(kinds.value(0).toInt());
    kinds.finish();
    for (int mask : std::as_const(masks)) {
        QStringList sets;
        for (int i = 0; i < int(std::size(Columns)); ++i) {
            if (mask & (1 << i))
                sets << QStringLiteral("%1 = u.%2%1").arg(QLatin1String(Columns[i]), to);
        }
        if (sets.isEmpty())
            continue;
        QSqlQuery& update = db_.cachedQuery(
            QStringLiteral("UPDATE main.Tivomars SET %1 FROM temp.UndoRows AS u WHERE u.Step = ? AND u.Changed = ? "
                           "AND u.BeforePresent = 1 AND u.AfterPresent = 1 AND Tivomars.rowid = u.Key")
                .arg(sets.join(QStringLiteral(", "))));
        update.bindValue(0, step.id);
        update.bindValue(1, mask);
        db_.exec(update, action);
    }
    if (!masks.isEmpty()) {
        // What to show afterwards: rows with more than a new position, else
        // the rows that moved (rows removed since are left out).
        QSqlQuery& rows = run(QStringLiteral("SELECT u.Key, u.Changed FROM temp.UndoRows AS u WHERE u.Step = ? "
                                             "AND u.BeforePresent = 1 AND u.AfterPresent = 1 "
                                             "AND EXISTS (SELECT 1 FROM main.Tivomars WHERE rowid = u.Key) "
                                             "ORDER BY u.Key"));
        while (rows.next())
            (rows.value(1).toInt() == (1 << OrderColumn) ? moved : changed).append(rows.value(0).toLongLong());
        rows.finish();
    }

    // Rows the step removed (or, undone, added) come back under their keys,
    // all at once. A key is taken only when a change outside the history
    // reused it; such a row then gets a new one, after the others, so that
    // it never takes a key still to come back.
    struct Returning {
        qint64 key;
        QString uuid;
        bool taken;
    };
    QList<Returning> returning;
    QSqlQuery& back = run(sql("SELECT u.Key, u.Uuid, EXISTS (SELECT 1 FROM main.Tivomars WHERE rowid = u.Key) "
                              "FROM temp.UndoRows AS u WHERE u.Step = ? AND %fromPresent = 0 AND %toPresent = 1 "
                              "ORDER BY u.Key"));
    while (back.next())
        returning.append({back.value(0).toLongLong(), back.value(1).toString(), back.value(2).toInt() != 0});
    back.finish();
    if (!returning.isEmpty()) {
        run(sql("INSERT INTO main.Tivomars (rowid, " UNDO_COLUMNS ") SELECT u.Key, %1 FROM temp.UndoRows AS u "
                "WHERE u.Step = ? AND %fromPresent = 0 AND %toPresent = 1 "
                "AND NOT EXISTS (SELECT 1 FROM main.Tivomars WHERE rowid = u.Key)")
                .arg(columnList(QStringLiteral("u.") + to)));
    }
    for (const Returning& r : std::as_const(returning)) {
        if (r.taken)
            continue;
        ReviveIdentity(db_, r.key, r.uuid);
        cameBack.append(r.key);
    }
    for (const Returning& r : std::as_const(returning)) {
        if (!r.taken)
            continue;
        QSqlQuery& insert = db_.cachedQuery(
            QStringLiteral("INSERT INTO main.Tivomars (" UNDO_COLUMNS ") SELECT %1 FROM temp.UndoRows AS u "
                           "WHERE u.Step = ? AND u.Key = ?")
                .arg(columnList(QStringLiteral("u.") + to)));
        insert.bindValue(0, step.id);
        insert.bindValue(1, r.key);
        db_.exec(insert, action);
        const qint64 key = insert.lastInsertId().toLongLong();
        ReviveIdentity(db_, key, r.uuid);
        renameKey(r.key, key);
        cameBack.append(key);
    }

    // The days the rows stand on afterwards.
    readDays(run(sql("SELECT DISTINCT t.Date FROM temp.UndoRows AS u JOIN main.Tivomars AS t ON t.rowid = u.Key "
                     "WHERE u.Step = ? AND %toPresent = 1")));

    // Anything that changed meanwhile may have left a gap or a repeat.
    QSqlQuery& renumber = db_.cachedQuery(QStringLiteral(
        "UPDATE main.Tivomars SET OrderID = n.Number FROM (SELECT rowid AS Row, "
        "row_number() OVER (ORDER BY OrderID, rowid) AS Number FROM main.Tivomars WHERE Date = ?) AS n "
        "WHERE Tivomars.rowid = n.Row AND Tivomars.OrderID IS NOT n.Number"));
    for (const QDate& day : std::as_const(days)) {
        renumber.bindValue(0, day.toString(Qt::ISODate));
        db_.exec(renumber, action);
    }
    transaction.commit();
    touched_ = !cameBack.isEmpty() ? cameBack : !changed.isEmpty() ? changed : moved;
    return days;
}

void UndoHistory::renameKey(qint64 from, qint64 to)
{
    QSqlQuery& q = db_.cachedQuery(QStringLiteral("UPDATE temp.UndoRows SET Key = ? WHERE Key = ?"));
    q.bindValue(0, to);
    q.bindValue(1, from);
    db_.exec(q, QStringLiteral("undo a change in"));
}

void UndoHistory::notify()
{
    if (listener_)
        listener_();
}

}  // namespace tivomar
