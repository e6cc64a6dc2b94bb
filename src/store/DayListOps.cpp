#include "store/DayListOps.h"

#include "store/TaskDatabase.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace tivomar {

namespace {

// An invalid date binds as an empty text, which the Date constraint
// refuses, instead of as a Null that it would let through.
QVariant dateValue(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("");
}

QString changeAction(const QDate& date)
{
    return QStringLiteral("change the tasks of %1 in").arg(date.toString(Qt::ISODate));
}

// The row of the task at (date, orderId); the first stored one when a
// damaged list holds duplicates.
std::optional<qint64> rowAt(TaskDatabase& db, const QDate& date, int orderId)
{
    // Positions start at 1: a lower one names no task, whatever the caller.
    if (orderId < 1)
        return std::nullopt;
    QSqlQuery& q = db.cachedQuery(QStringLiteral(
        "SELECT rowid FROM Tivomars WHERE Date = ? AND OrderID = ? ORDER BY rowid LIMIT 1"));
    q.bindValue(0, dateValue(date));
    q.bindValue(1, orderId);
    db.exec(q, [&] { return changeAction(date); });
    std::optional<qint64> row;
    if (q.next())
        row = q.value(0).toLongLong();
    q.finish();
    return row;
}

// dateText, when given, is date as bound, made once for many rows.
void placeRow(TaskDatabase& db, qint64 row, const QDate& date, int orderId, const QVariant* dateText = nullptr)
{
    QSqlQuery& q =
        db.cachedQuery(QStringLiteral("UPDATE Tivomars SET Date = ?, OrderID = ? WHERE rowid = ?"));
    q.bindValue(0, dateText ? *dateText : dateValue(date));
    q.bindValue(1, orderId);
    q.bindValue(2, row);
    db.exec(q, [&] { return changeAction(date); });
}

// Shifts OrderIDs first..last of date by delta in one statement; the index
// is not unique, so passing through equal numbers is harmless.
void shiftRange(TaskDatabase& db, const QDate& date, int first, int last, int delta)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral(
        "UPDATE Tivomars SET OrderID = OrderID + ? WHERE Date = ? AND OrderID BETWEEN ? AND ?"));
    q.bindValue(0, delta);
    q.bindValue(1, dateValue(date));
    q.bindValue(2, first);
    q.bindValue(3, last);
    db.exec(q, [&] { return changeAction(date); });
}

}  // namespace

DayListOps::DayListOps(TaskDatabase& db) : db_(db) {}

int DayListOps::NextOrderId(const QDate& date)
{
    QSqlQuery& q = db_.cachedQuery(QStringLiteral("SELECT max(OrderID) FROM Tivomars WHERE Date = ?"));
    q.bindValue(0, dateValue(date));
    db_.exec(q, [&] { return QStringLiteral("read the tasks of %1 from").arg(date.toString(Qt::ISODate)); });
    int next = 1;
    if (q.next() && !q.value(0).isNull())
        next = q.value(0).toInt() + 1;
    q.finish();
    return next;
}

void DayListOps::AddTaskRecord(const QString& task, const QDate& date, int priority, int category,
                               bool reminderUsed, const QString& reminderTime, int orderId,
                               bool done)
{
    TaskRecord r;
    r.task = task;
    r.date = date;
    r.priority = priority;
    r.category = category;
    r.reminderUsed = reminderUsed;
    r.reminderTime = StoredFieldText(reminderTime);
    r.orderId = orderId;
    r.done = done;
    db_.InsertTask(r);
}

void DayListOps::CloseOrderGap(int n, const QDate& date)
{
    if (n < 1)
        return;  // would renumber the list from 0, hiding its first task
    TaskDatabase::Transaction t(db_);
    // Find the end of the run n+1, n+2, ... and move it down in one update.
    QSqlQuery& q = db_.cachedQuery(QStringLiteral(
        "SELECT OrderID FROM Tivomars WHERE Date = ? AND OrderID > ? ORDER BY OrderID"));
    q.bindValue(0, dateValue(date));
    q.bindValue(1, n);
    db_.exec(q, [&] { return changeAction(date); });
    int expected = n + 1;
    while (q.next()) {
        const int id = q.value(0).toInt();
        if (id == expected - 1)
            continue;  // duplicates move along with their number
        if (id != expected)
            break;
        ++expected;
    }
    q.finish();
    if (expected > n + 1)
        shiftRange(db_, date, n + 1, expected - 1, -1);
    t.commit();
}

namespace {

// Closes the gap at n unless another row (a duplicate) still holds n:
// closing it then would stack the next task onto that duplicate.
void closeGapIfEmpty(DayListOps& ops, TaskDatabase& db, const QDate& date, int n)
{
    if (!rowAt(db, date, n))
        ops.CloseOrderGap(n, date);
}

// The rows of date in list order when the date is numbered 1..n without a
// gap or a repeat, as every list the window shows is; nullopt otherwise.
std::optional<QList<qint64>> numberedRows(TaskDatabase& db, const QDate& date)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral(
        "SELECT rowid, OrderID FROM Tivomars WHERE Date = ? ORDER BY OrderID, rowid"));
    q.bindValue(0, dateValue(date));
    db.exec(q, [&] { return changeAction(date); });
    QList<qint64> rows;
    bool numbered = true;
    while (numbered && q.next()) {
        numbered = q.value(1).toInt() == rows.size() + 1;
        rows.append(q.value(0).toLongLong());
    }
    q.finish();
    return numbered ? std::optional<QList<qint64>>(std::move(rows)) : std::nullopt;
}

void setOrderId(TaskDatabase& db, qint64 row, int orderId, const QDate& date)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("UPDATE Tivomars SET OrderID = ? WHERE rowid = ?"));
    q.bindValue(0, orderId);
    q.bindValue(1, row);
    db.exec(q, [&] { return changeAction(date); });
}

// Which of the rows the OrderIDs name; numbers outside 1..n name none.
QList<bool> chosenRows(qsizetype count, const QList<int>& orderIds)
{
    QList<bool> chosen(count, false);
    for (int id : orderIds) {
        if (id >= 1 && id <= count)
            chosen[id - 1] = true;
    }
    return chosen;
}

// Numbers the rows not chosen 1..m in their order; returns m.
int closeUpRest(TaskDatabase& db, const QDate& date, const QList<qint64>& rows, const QList<bool>& chosen)
{
    int next = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (chosen[i])
            continue;
        if (++next != i + 1)
            setOrderId(db, rows[i], next, date);
    }
    return next;
}

}  // namespace

void DayListOps::RemoveTask(const QDate& date, int orderId)
{
    TaskDatabase::Transaction t(db_);
    if (const auto row = rowAt(db_, date, orderId)) {
        QSqlQuery& q = db_.cachedQuery(QStringLiteral("DELETE FROM Tivomars WHERE rowid = ?"));
        q.bindValue(0, *row);
        db_.exec(q, QStringLiteral("delete a task from"));
    }
    closeGapIfEmpty(*this, db_, date, orderId);
    t.commit();
}

void DayListOps::RemoveTasks(const QDate& date, QList<int> orderIds)
{
    // Bottom-up, so each removal leaves the numbers still to remove in place.
    std::sort(orderIds.begin(), orderIds.end(), std::greater<int>());
    orderIds.erase(std::unique(orderIds.begin(), orderIds.end()), orderIds.end());
    TaskDatabase::Transaction t(db_);
    if (const auto rows = numberedRows(db_, date)) {
        // A whole list in one pass: the chosen rows go, the rest close up.
        const QList<bool> chosen = chosenRows(rows->size(), orderIds);
        QSqlQuery& q = db_.cachedQuery(QStringLiteral("DELETE FROM Tivomars WHERE rowid = ?"));
        for (qsizetype i = 0; i < rows->size(); ++i) {
            if (!chosen[i])
                continue;
            q.bindValue(0, (*rows)[i]);
            db_.exec(q, QStringLiteral("delete a task from"));
        }
        closeUpRest(db_, date, *rows, chosen);
    } else {
        // A damaged list keeps the step-by-step rules for gaps and repeats.
        for (int id : std::as_const(orderIds))
            RemoveTask(date, id);
    }
    t.commit();
}

bool DayListOps::ShiftTask(const QDate& date, bool up, int n)
{
    TaskDatabase::Transaction t(db_);
    const int last = NextOrderId(date) - 1;
    const int m = up ? n - 1 : n + 1;
    const auto rowN = (n >= 1 && n <= last && m >= 1 && m <= last) ? rowAt(db_, date, n)
                                                                   : std::nullopt;
    if (rowN) {
        // Swapping by row id needs no temporary OrderID.
        const auto rowM = rowAt(db_, date, m);
        placeRow(db_, *rowN, date, m);
        if (rowM)
            placeRow(db_, *rowM, date, n);
    }
    t.commit();
    return rowN.has_value();
}

void DayListOps::MoveTaskTo(const QDate& date, int from, int to)
{
    TaskDatabase::Transaction t(db_);
    const int last = NextOrderId(date) - 1;
    to = std::clamp(to, 1, std::max(last, 1));
    const auto row = from != to ? rowAt(db_, date, from) : std::nullopt;
    if (row) {
        // The same result as shifting step by step, in two statements: the
        // tasks passed over move one place towards `from`.
        if (from < to)
            shiftRange(db_, date, from + 1, to, -1);
        else
            shiftRange(db_, date, to, from - 1, +1);
        placeRow(db_, *row, date, to);
    }
    t.commit();
}

void DayListOps::MoveTasksToDate(const QDate& from, const QDate& target,
                                 const QList<int>& orderIds)
{
    // Top-down with a running count: each move closes the gap it leaves,
    // so the later tasks sit `count` places higher than listed.
    QList<int> ids = orderIds;
    ids.removeIf([](int id) { return id < 1; });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    TaskDatabase::Transaction t(db_);
    const auto rows = numberedRows(db_, from);
    if (rows && target != from) {
        // Numbered 1..n, the chosen tasks are those OrderIDs: one statement
        // appends them to the target in their order, one closes up the rest.
        QStringList list;
        list.reserve(ids.size());
        for (int id : std::as_const(ids))
            list << QString::number(id);
        const QVariant fromText = dateValue(from);
        QSqlQuery& move = db_.cachedQuery(QStringLiteral(
            "UPDATE Tivomars SET Date = ?, OrderID = ? + n.Rank FROM (SELECT rowid AS Row, "
            "row_number() OVER (ORDER BY OrderID, rowid) AS Rank FROM Tivomars WHERE Date = ? "
            "AND OrderID IN (SELECT value FROM json_each(?))) AS n WHERE Tivomars.rowid = n.Row"));
        move.bindValue(0, dateValue(target));
        move.bindValue(1, NextOrderId(target) - 1);
        move.bindValue(2, fromText);
        move.bindValue(3, QStringLiteral("[%1]").arg(list.join(u',')));
        db_.exec(move, [&] { return changeAction(target); });
        QSqlQuery& close = db_.cachedQuery(QStringLiteral(
            "UPDATE Tivomars SET OrderID = n.Number FROM (SELECT rowid AS Row, "
            "row_number() OVER (ORDER BY OrderID, rowid) AS Number FROM Tivomars WHERE Date = ?) AS n "
            "WHERE Tivomars.rowid = n.Row AND Tivomars.OrderID IS NOT n.Number"));
        close.bindValue(0, fromText);
        db_.exec(close, [&] { return changeAction(from); });
        t.commit();
        return;
    }
    if (rows) {
        // One pass however many tasks move: the rest of the day closes up,
        // then the chosen ones are appended to the target in their order.
        const QList<bool> chosen = chosenRows(rows->size(), ids);
        const int kept = closeUpRest(db_, from, *rows, chosen);
        int next = target == from ? kept + 1 : NextOrderId(target);
        const QVariant targetText = dateValue(target);
        for (qsizetype i = 0; i < rows->size(); ++i) {
            if (chosen[i])
                placeRow(db_, (*rows)[i], target, next++, &targetText);
        }
        t.commit();
        return;
    }
    // A damaged list keeps the step-by-step rules for gaps and repeats.
    int count = 0;
    for (int id : std::as_const(ids)) {
        const int current = id - count;
        const auto row = rowAt(db_, from, current);
        if (!row)
            continue;
        placeRow(db_, *row, target, NextOrderId(target));
        closeGapIfEmpty(*this, db_, from, current);
        ++count;
    }
    t.commit();
}

void DayListOps::ApplyToTasks(const QDate& date, const QList<int>& orderIds, TaskField what,
                              int value)
{
    TaskDatabase::Transaction t(db_);
    for (int id : orderIds) {
        switch (what) {
        case TaskField::Priority:
            db_.SetPriority(date, id, value);
            break;
        case TaskField::Category:
            db_.SetCategory(date, id, value);
            break;
        case TaskField::Done:
            db_.SetDone(date, id, value != 0);
            break;
        }
    }
    t.commit();
}

void DayListOps::CarryOverUndoneTasks(const QDate& from, const QDate& to)
{
    // Carrying a day onto itself would find its own undone tasks again.
    if (from == to)
        return;
    TaskDatabase::Transaction t(db_);
    QSqlQuery& q = db_.cachedQuery(QStringLiteral(
        "SELECT rowid, OrderID, Done FROM Tivomars WHERE Date = ? AND OrderID >= 1 "
        "ORDER BY OrderID, rowid"));
    q.bindValue(0, dateValue(from));
    db_.exec(q, [&] { return changeAction(from); });
    struct Row {
        qint64 row;
        int orderId;
    };
    QList<Row> undone;
    QList<Row> done;
    int expected = 1;
    bool whole = true;  // every row of the date numbered 1..n, none twice
    while (q.next()) {
        const int id = q.value(1).toInt();
        if (id == expected - 1) {
            whole = false;
            continue;  // a duplicate stays where it is
        }
        if (id != expected) {
            whole = false;
            break;  // the walk ends at the first missing number
        }
        (q.value(2).toInt() != 0 ? done : undone).append(Row{q.value(0).toLongLong(), id});
        ++expected;
    }
    q.finish();
    if (!undone.isEmpty() && whole) {
        // The usual day: two statements however many tasks move, rather
        // than one per task (the catch-up of a year runs this every day).
        const QVariant toText = dateValue(to);
        const QVariant fromText = dateValue(from);
        QSqlQuery& carry = db_.cachedQuery(QStringLiteral(
            "UPDATE Tivomars SET Date = ?, OrderID = ? + m.n FROM "
            "(SELECT rowid AS r, row_number() OVER (ORDER BY OrderID) - 1 AS n FROM Tivomars "
            "WHERE Date = ? AND OrderID >= 1 AND Done = 0) AS m WHERE Tivomars.rowid = m.r"));
        carry.bindValue(0, toText);
        carry.bindValue(1, NextOrderId(to));
        carry.bindValue(2, fromText);
        db_.exec(carry, [&] { return changeAction(to); });
        if (!done.isEmpty() && done.last().orderId != done.size()) {
            QSqlQuery& close = db_.cachedQuery(QStringLiteral(
                "UPDATE Tivomars SET OrderID = m.n FROM "
                "(SELECT rowid AS r, row_number() OVER (ORDER BY OrderID) AS n FROM Tivomars "
                "WHERE Date = ? AND OrderID >= 1) AS m WHERE Tivomars.rowid = m.r AND Tivomars.OrderID <> m.n"));
            close.bindValue(0, fromText);
            db_.exec(close, [&] { return changeAction(from); });
        }
    } else if (!undone.isEmpty()) {
        int next = NextOrderId(to);
        const QVariant toText = dateValue(to);
        const QVariant fromText = dateValue(from);
        for (const Row& r : std::as_const(undone))
            placeRow(db_, r.row, to, next++, &toText);
        for (int i = 0; i < done.size(); ++i) {
            if (done[i].orderId != i + 1)
                placeRow(db_, done[i].row, from, i + 1, &fromText);
        }
    }
    t.commit();
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

QString ReplaceAll(const QString& text, const QString& find, const QString& replacement)
{
    if (find.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(find, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        from = at + find.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

int LastDayOfMonth(int month, int year)
{
    return QDate(year, month, 1).daysInMonth();
}

}  // namespace tivomar
