#include "store/UndoHistory.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"

namespace tivomar {

namespace {

#define UNDO_COLUMNS "OrderID, Date, Done, Task, Notes, Priority, ReminderUsed, ReminderTime, Category"

bool sameRow(const TaskRecord& a, const TaskRecord& b)
{
    return a.orderId == b.orderId && a.date == b.date && a.done == b.done && a.task == b.task
        && a.notes == b.notes && a.priority == b.priority && a.reminderUsed == b.reminderUsed
        && a.reminderTime == b.reminderTime && a.category == b.category;
}

QVariant textOrNull(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

void bindRow(QSqlQuery& q, const TaskRecord& t)
{
    q.bindValue(QStringLiteral(":orderId"), t.orderId);
    q.bindValue(QStringLiteral(":date"), t.date.toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":done"), t.done ? 1 : 0);
    q.bindValue(QStringLiteral(":task"), StoredFieldText(t.task));
    q.bindValue(QStringLiteral(":notes"), textOrNull(t.notes));
    q.bindValue(QStringLiteral(":priority"), t.priority);
    q.bindValue(QStringLiteral(":used"), t.reminderUsed ? 1 : 0);
    q.bindValue(QStringLiteral(":time"), StoredFieldText(t.reminderTime));
    q.bindValue(QStringLiteral(":category"), t.category);
}

// The fields of `current` that the step changed between `from` and `to`
// take their `to` values; the rest stay as they are now.
TaskRecord restoredRow(const TaskRecord& current, const TaskRecord& from, const TaskRecord& to)
{
    TaskRecord row = current;
    auto take = [](auto& field, const auto& was, const auto& wanted) {
        if (was != wanted)
            field = wanted;
    };
    take(row.orderId, from.orderId, to.orderId);
    take(row.date, from.date, to.date);
    take(row.done, from.done, to.done);
    take(row.task, from.task, to.task);
    take(row.notes, from.notes, to.notes);
    take(row.priority, from.priority, to.priority);
    take(row.reminderUsed, from.reminderUsed, to.reminderUsed);
    take(row.reminderTime, from.reminderTime, to.reminderTime);
    take(row.category, from.category, to.category);
    return row;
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
    try {
        setRecording(false);
        UndoStep step{name_, {}};
        // The columns in the order every task reader takes them, the key for the row key.
        QSqlQuery& q = db_.cachedQuery(QStringLiteral(
            "SELECT OrderID, Date, Done, Task, Priority, ReminderUsed, ReminderTime, Category, Key, Notes, "
            "Present FROM temp.UndoBefore ORDER BY Key"));
        db_.exec(q, QStringLiteral("record a change in"));
        while (q.next()) {
            UndoRowChange change;
            change.key = q.value(8).toLongLong();
            if (q.value(10).toInt() != 0)
                change.before = TaskDatabase::ReadTaskRow(q, true);
            step.changes.append(change);
        }
        q.finish();
        QSqlQuery& clearLog = db_.cachedQuery(QStringLiteral("DELETE FROM temp.UndoBefore"));
        db_.exec(clearLog, QStringLiteral("record a change in"));

        QList<UndoRowChange> kept;
        for (UndoRowChange& change : step.changes) {
            change.after = db_.TaskByKey(change.key, true);
            // Only a row that is added or removed needs its identity to put it back.
            if (change.after && !change.before) {
                if (const std::optional<TaskIdentity> id = IdentityOf(db_, change.key))
                    change.uuid = id->uuid;
            } else if (!change.after && change.before) {
                change.uuid = RemovedUuid(db_, change.key);
            }
            const bool same = change.before && change.after ? sameRow(*change.before, *change.after)
                                                            : !change.before && !change.after;
            if (!same)
                kept.append(change);
        }
        if (kept.isEmpty())
            return;
        step.changes = kept;
        undo_.append(step);
        while (undo_.size() > limit_)
            undo_.removeFirst();
        redo_.clear();
    } catch (const DatabaseError& e) {
        // Without a sound record the older steps could undo the wrong rows.
        std::fprintf(stderr, "Tivomar: undo is reset: %s\n", qPrintable(QString::fromUtf8(e.what())));
        undo_.clear();
        redo_.clear();
    }
    notify();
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
    undo_.clear();
    redo_.clear();
    notify();
}

QSet<QDate> UndoHistory::apply(UndoStep& step, bool towardsBefore)
{
    const QString action = QStringLiteral("undo a change in");
    QSet<QDate> days;
    QHash<qint64, qint64> renamed;
    // What to show afterwards: rows that came back, else rows with more
    // than a new position, else the rows that moved.
    QList<qint64> cameBack;
    QList<qint64> changed;
    QList<qint64> moved;
    TaskDatabase::Transaction transaction(db_);
    for (const UndoRowChange& change : std::as_const(step.changes)) {
        const std::optional<TaskRecord>& to = towardsBefore ? change.before : change.after;
        const std::optional<TaskRecord>& from = towardsBefore ? change.after : change.before;
        const std::optional<TaskRecord> current = db_.TaskByKey(change.key, true);
        if (!to) {
            if (current && from) {
                QSqlQuery& q = db_.cachedQuery(QStringLiteral("DELETE FROM Tivomars WHERE rowid = ?"));
                q.bindValue(0, change.key);
                db_.exec(q, action);
                days.insert(current->date);
            }
            continue;
        }
        if (!from) {
            // The row comes back. Its key is taken only when a change
            // outside the history reused it; then it gets a new one.
            QSqlQuery& q = db_.cachedQuery(QStringLiteral(
                "INSERT INTO Tivomars (rowid, " UNDO_COLUMNS ") VALUES (:key, :orderId, :date, :done, "
                ":task, :notes, :priority, :used, :time, :category)"));
            q.bindValue(QStringLiteral(":key"), current ? QVariant(QMetaType::fromType<qint64>())
                                                        : QVariant(change.key));
            bindRow(q, *to);
            db_.exec(q, action);
            const qint64 key = current ? q.lastInsertId().toLongLong() : change.key;
            ReviveIdentity(db_, key, change.uuid);
            if (current)
                renamed.insert(change.key, key);
            cameBack.append(key);
            days.insert(to->date);
            continue;
        }
        if (!current)
            continue;  // removed since by something else: nothing to put back
        const TaskRecord row = restoredRow(*current, *from, *to);
        QSqlQuery& q = db_.cachedQuery(QStringLiteral(
            "UPDATE Tivomars SET OrderID = :orderId, Date = :date, Done = :done, Task = :task, "
            "Notes = :notes, Priority = :priority, ReminderUsed = :used, ReminderTime = :time, "
            "Category = :category WHERE rowid = :key"));
        bindRow(q, row);
        q.bindValue(QStringLiteral(":key"), change.key);
        db_.exec(q, action);
        TaskRecord samePlace = *to;
        samePlace.orderId = from->orderId;
        (sameRow(samePlace, *from) ? moved : changed).append(change.key);
        days.insert(current->date);
        days.insert(row.date);
    }

    // Anything that changed meanwhile may have left a gap or a repeat.
    for (const QDate& day : std::as_const(days)) {
        QSqlQuery& read = db_.cachedQuery(
            QStringLiteral("SELECT rowid, OrderID FROM Tivomars WHERE Date = ? ORDER BY OrderID, rowid"));
        read.bindValue(0, day.toString(Qt::ISODate));
        db_.exec(read, action);
        QList<QPair<qint64, int>> rows;
        while (read.next())
            rows.append({read.value(0).toLongLong(), read.value(1).toInt()});
        read.finish();
        QSqlQuery& write = db_.cachedQuery(QStringLiteral("UPDATE Tivomars SET OrderID = ? WHERE rowid = ?"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].second == i + 1)
                continue;
            write.bindValue(0, int(i + 1));
            write.bindValue(1, rows[i].first);
            db_.exec(write, action);
        }
    }
    transaction.commit();
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
        renameKey(it.key(), it.value());
    touched_ = !cameBack.isEmpty() ? cameBack : !changed.isEmpty() ? changed : moved;
    return days;
}

void UndoHistory::renameKey(qint64 from, qint64 to)
{
    for (QList<UndoStep>* stack : {&undo_, &redo_}) {
        for (UndoStep& step : *stack) {
            for (UndoRowChange& change : step.changes) {
                if (change.key != from)
                    continue;
                change.key = to;
                if (change.before)
                    change.before->key = to;
                if (change.after)
                    change.after->key = to;
            }
        }
    }
}

void UndoHistory::notify()
{
    if (listener_)
        listener_();
}

}  // namespace tivomar
