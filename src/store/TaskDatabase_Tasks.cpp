// The task table: reading, adding and changing tasks.
#include "store/TaskDatabase.h"

#include "store/TaskDatabaseRows.h"

#include <QScopedValueRollback>
#include <QSqlError>
#include <QStringList>

#include <cstdio>

namespace tivomar {

using namespace rows;

// --- tasks ---

TaskRecord TaskDatabase::ReadTaskRow(const QSqlQuery& q, bool withNotes, const QDate* knownDate)
{
    // Column positions follow TASK_COLUMNS: 0 OrderID, 1 Date, 2 Done, 3 Task, 4 Priority, 5
    // ReminderUsed, 6 ReminderTime, 7 Category and 8 the key that other methods use as the rowid.
    // Column 9 exists only in the queries that add ", Notes".
    TaskRecord t;
    t.orderId = q.value(0).toInt();
    // A caller that filtered on one date passes it, so the date text is not parsed again for each
    // row.
    t.date = knownDate ? *knownDate : QDate::fromString(q.value(1).toString(), Qt::ISODate);
    t.done = q.value(2).toInt() != 0;
    t.task = q.value(3).toString();
    // A Null priority leaves t.priority at its default value.
    if (!q.value(4).isNull())
        t.priority = q.value(4).toInt();
    t.reminderUsed = q.value(5).toInt() != 0;
    // A Null reminder time reads as EmptyFieldText() rather than as an empty QString.
    t.reminderTime = q.value(6).isNull() ? EmptyFieldText() : q.value(6).toString();
    t.category = q.value(7).toInt();
    t.key = q.value(8).toLongLong();
    if (withNotes && !q.value(9).isNull())
        t.notes = q.value(9).toString();
    return t;
}

namespace {

// The rows sql selects for one date (its only parameter), read as stored.
QList<TaskRecord> readDay(const TaskDatabase& db, const QString& sql, const QDate& date, const char* what)
{
    QSqlQuery& q = db.cachedQuery(sql);
    q.bindValue(0, dateValue(date));
    // The action text is passed as a callable, and it is formatted with the date and what.
    db.exec(q, [&] {
        return QStringLiteral("read the %1 of %2 from").arg(QLatin1String(what), date.toString(Qt::ISODate));
    });
    QList<TaskRecord> rows;
    while (q.next())
        rows.append(readTask(q, false, &date));
    q.finish();
    return rows;
}

}  // namespace

QList<TaskRecord> TaskDatabase::StoredRows(const QDate& date) const
{
    // Rows come back exactly as stored, gaps and repeated OrderIDs included. Unlike DayTasks, this
    // function never renumbers.
    return readDay(*this, QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars WHERE Date = ? ORDER BY OrderID, rowid"),
                   date, "tasks");
}

QList<TaskRecord> TaskDatabase::RemindersOn(const QDate& date) const
{
    // Only rows with ReminderUsed = 1 are read, in rowid order and not in list order.
    return readDay(*this,
                   QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars WHERE Date = ? AND ReminderUsed = 1 "
                                  "ORDER BY rowid"),
                   date, "reminders");
}

std::optional<TaskRecord> TaskDatabase::FindTask(const QDate& date, int orderId,
                                                 bool withNotes) const
{
    // The two texts are two cached statements. If (Date, OrderID) is duplicated, the lowest rowid
    // wins, just as with ROW_AT in the updates, so a read and a later write reach the same row.
    QSqlQuery& q = cachedQuery(
        withNotes ? QStringLiteral("SELECT " TASK_COLUMNS ", Notes FROM Tivomars "
                                   "WHERE Date = ? AND OrderID = ? ORDER BY rowid LIMIT 1")
                  : QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars "
                                   "WHERE Date = ? AND OrderID = ? ORDER BY rowid LIMIT 1"));
    q.bindValue(0, dateValue(date));
    q.bindValue(1, orderId);
    exec(q, QStringLiteral("read a task from"));
    std::optional<TaskRecord> result;
    if (q.next())
        result = readTask(q, withNotes);
    q.finish();
    return result;
}

QList<TaskRecord> TaskDatabase::DayTasks(const QDate& date, bool withNotes) const
{
    QSqlQuery& q = cachedQuery(withNotes ? QStringLiteral("SELECT " TASK_COLUMNS ", Notes FROM Tivomars "
                                                          "WHERE Date = ? ORDER BY OrderID, rowid")
                                         : QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars "
                                                          "WHERE Date = ? ORDER BY OrderID, rowid"));
    q.bindValue(0, dateValue(date));
    if (!q.exec())
        fail(QStringLiteral("read the tasks of %1 from").arg(date.toString(Qt::ISODate)), q.lastError());
    QList<TaskRecord> tasks;
    // This stays true only while the n-th row read has OrderID n. For example, 1,2,4 fails at the
    // third row (4 ≠ 3), 1,2,2 fails there too, and an empty day stays true.
    bool numbered = true;
    while (q.next()) {
        tasks.append(readTask(q, withNotes, &date));
        numbered = numbered && tasks.last().orderId == tasks.size();
    }
    // An error while stepping ends the loop just like running out of rows, so the error is checked
    // afterwards.
    if (q.lastError().isValid())
        fail(QStringLiteral("read the tasks of %1 from").arg(date.toString(Qt::ISODate)), q.lastError());
    q.finish();
    if (!numbered) {
        // A damaged or hand-edited file: positions that skip or repeat a
        // number would hide every task after the fault.
        try {
            const_cast<TaskDatabase*>(this)->renumberDay(date, tasks);
        } catch (const DatabaseBusyError& e) {
            // Another program holds the file: the list is shown numbered as
            // it will be, and the next read mends the file.
            std::fprintf(stderr, "Tivomar: %s\n", e.what());
            std::fflush(stderr);
            // This numbering is only in memory; the stored rows keep their faulty numbers.
            for (qsizetype i = 0; i < tasks.size(); ++i)
                tasks[i].orderId = int(i + 1);
        }
    }
    return tasks;
}

void TaskDatabase::renumberDay(const QDate& date, QList<TaskRecord>& tasks)
{
    // tasks must be in DayTasks' order (OrderID, then rowid), because position i is given the
    // number i + 1.
    const QString action = QStringLiteral("renumber the tasks of %1 in").arg(date.toString(Qt::ISODate));
    if (readOnly_) {
        // Shown numbered as they would be; the file stays as it is.
        for (qsizetype i = 0; i < tasks.size(); ++i)
            tasks[i].orderId = int(i + 1);
        return;
    }
    {
        // A repair, not a change of the list: nobody is told, so a window
        // that is filling its list is not asked to fill it again.
        const QScopedValueRollback<bool> quiet(reporting_, true);
        // Inside a caller's transaction, commit only lowers the depth, so the new numbers reach
        // the file when the outer transaction commits. If an update throws, the destructor rolls
        // back.
        Transaction t(*this);
        QSqlQuery& q = cachedQuery(QStringLiteral("UPDATE Tivomars SET OrderID = ? WHERE rowid = ?"));
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            // Only rows whose number changes are written. For example, 1,2,2,5 updates the third
            // and fourth rows to 3 and 4.
            if (tasks[i].orderId == i + 1)
                continue;
            q.bindValue(0, int(i + 1));
            q.bindValue(1, tasks[i].key);
            exec(q, action);
        }
        // With reporting_ set, reportChanges returns before it reads the journal, so the repair's
        // days stay in ChangedDays.
        t.commit();
    }
    // Those leftover days are cleared here so the next report does not announce the repair. Inside
    // an outer transaction they are left, because they sit mixed with the caller's own changes.
    if (watching_ && transactionDepth_ == 0)
        execCached(QStringLiteral("DELETE FROM temp.ChangedDays"), action);
    for (qsizetype i = 0; i < tasks.size(); ++i)
        tasks[i].orderId = int(i + 1);
    std::fprintf(stderr,
                 "Tivomar: the tasks of %s were numbered with a gap or a repeat; "
                 "they are now numbered 1 to %d.\n",
                 qPrintable(date.toString(Qt::ISODate)), int(tasks.size()));
    std::fflush(stderr);
}

bool TaskDatabase::HasTasks(const QDate& date) const
{
    // A day counts as having tasks only if a row with OrderID 1 exists.
    QSqlQuery& q =
        cachedQuery(QStringLiteral("SELECT 1 FROM Tivomars WHERE Date = ? AND OrderID = 1 LIMIT 1"));
    q.bindValue(0, dateValue(date));
    if (!q.exec())
        fail(QStringLiteral("read the tasks of %1 from").arg(date.toString(Qt::ISODate)), q.lastError());
    const bool found = q.next();
    q.finish();
    return found;
}

void TaskDatabase::InsertTask(const TaskRecord& task)
{
    // The caller chooses orderId, and the other tasks of the day are not shifted to make room.
    QSqlQuery& q = cachedQuery(QStringLiteral(
        "INSERT INTO Tivomars (OrderID, Date, Done, Task, Notes, Priority, ReminderUsed, "
        "ReminderTime, Category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bindValue(0, task.orderId);
    q.bindValue(1, dateValue(task.date));
    q.bindValue(2, task.done ? 1 : 0);
    q.bindValue(3, StoredFieldText(task.task));
    // Absent notes bind as a Null of string type, so the column stores Null.
    q.bindValue(4, task.notes ? QVariant(*task.notes) : nullText());
    q.bindValue(5, task.priority);
    q.bindValue(6, task.reminderUsed ? 1 : 0);
    q.bindValue(7, StoredFieldText(task.reminderTime));
    q.bindValue(8, task.category);
    exec(q, QStringLiteral("add a task to"));
}

bool TaskDatabase::UpdateTask(const QDate& date, int orderId, const TaskRecord& values)
{
    // :date and :id belong to ROW_AT and select the row by its current position, while :newDate
    // and :newId move it. Notes are left untouched. A move to another day fires TaskChanged, which
    // journals both the old and the new date.
    QSqlQuery& q = cachedQuery(
        QStringLiteral("UPDATE Tivomars SET OrderID = :newId, Date = :newDate, Done = :done, "
                       "Task = :task, Priority = :priority, ReminderUsed = :used, "
                       "ReminderTime = :time, Category = :category WHERE rowid = " ROW_AT));
    q.bindValue(QStringLiteral(":newId"), values.orderId);
    q.bindValue(QStringLiteral(":newDate"), dateValue(values.date));
    q.bindValue(QStringLiteral(":done"), values.done ? 1 : 0);
    q.bindValue(QStringLiteral(":task"), StoredFieldText(values.task));
    q.bindValue(QStringLiteral(":priority"), values.priority);
    q.bindValue(QStringLiteral(":used"), values.reminderUsed ? 1 : 0);
    q.bindValue(QStringLiteral(":time"), StoredFieldText(values.reminderTime));
    q.bindValue(QStringLiteral(":category"), values.category);
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("change a task in"));
    // Returns false when no row sits at (date, orderId).
    return q.numRowsAffected() > 0;
}

// "UPDATE Tivomars SET <field> = :value WHERE rowid = <the task's row>"
#define SET_FIELD_SQL(field) \
    QStringLiteral("UPDATE Tivomars SET " field " = :value WHERE rowid = " ROW_AT)

bool TaskDatabase::SetDone(const QDate& date, int orderId, bool done)
{
    // Each field gives its own statement text and so its own cached statement.
    QSqlQuery& q = cachedQuery(SET_FIELD_SQL("Done"));
    q.bindValue(QStringLiteral(":value"), done ? 1 : 0);
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("change a task in"));
    return q.numRowsAffected() > 0;
}

bool TaskDatabase::SetPriority(const QDate& date, int orderId, int priority)
{
    QSqlQuery& q = cachedQuery(SET_FIELD_SQL("Priority"));
    q.bindValue(QStringLiteral(":value"), priority);
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("change a task in"));
    return q.numRowsAffected() > 0;
}

bool TaskDatabase::SetCategory(const QDate& date, int orderId, int category)
{
    QSqlQuery& q = cachedQuery(SET_FIELD_SQL("Category"));
    q.bindValue(QStringLiteral(":value"), category);
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("change a task in"));
    return q.numRowsAffected() > 0;
}

bool TaskDatabase::SetReminder(const QDate& date, int orderId, bool used, const QString& time)
{
    // Both reminder columns change in one statement, so they cannot disagree afterwards.
    QSqlQuery& q = cachedQuery(
        QStringLiteral("UPDATE Tivomars SET ReminderUsed = :used, ReminderTime = :time "
                       "WHERE rowid = " ROW_AT));
    q.bindValue(QStringLiteral(":used"), used ? 1 : 0);
    q.bindValue(QStringLiteral(":time"), StoredFieldText(time));
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("change a task in"));
    return q.numRowsAffected() > 0;
}

std::optional<QString> TaskDatabase::TaskNotes(const QDate& date, int orderId) const
{
    // An empty result means either that no task exists or that its notes are Null; the two cases
    // are not told apart.
    const std::optional<TaskRecord> task = FindTask(date, orderId, true);
    return task ? task->notes : std::nullopt;
}

bool TaskDatabase::SetNotes(const QDate& date, int orderId, const QString& rtf)
{
    // Notes is not among the columns that TaskChanged watches, so a notes edit adds no day to the
    // change journal.
    QSqlQuery& q = cachedQuery(SET_FIELD_SQL("Notes"));
    q.bindValue(QStringLiteral(":value"), StoredFieldText(rtf));
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("save the notes of a task in"));
    return q.numRowsAffected() > 0;
}

std::optional<TaskRecord> TaskDatabase::TaskByKey(qint64 key, bool withNotes) const
{
    // The key is the rowid, and the row's date is parsed from its text column.
    QSqlQuery& q = cachedQuery(withNotes
        ? QStringLiteral("SELECT " TASK_COLUMNS ", Notes FROM Tivomars WHERE rowid = ?")
        : QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars WHERE rowid = ?"));
    q.bindValue(0, key);
    exec(q, QStringLiteral("read a task from"));
    std::optional<TaskRecord> result;
    if (q.next())
        result = readTask(q, withNotes);
    q.finish();
    return result;
}

QList<TaskRecord> TaskDatabase::TasksByKeys(const QList<qint64>& keys) const
{
    QStringList list;
    list.reserve(keys.size());
    for (qint64 key : keys)
        list << QString::number(key);
    // All keys travel in one JSON array, so one cached statement serves any count. For example,
    // keys {9,5} bind as "[9,5]" and come back in rowid order, 5 then 9. Missing keys are skipped,
    // and an empty list binds "[]", which matches nothing.
    QSqlQuery& q = cachedQuery(QStringLiteral(
        "SELECT " TASK_COLUMNS " FROM Tivomars WHERE rowid IN (SELECT value FROM json_each(?)) ORDER BY rowid"));
    q.bindValue(0, QStringLiteral("[%1]").arg(list.join(u',')));
    exec(q, QStringLiteral("read tasks from"));
    QList<TaskRecord> found;
    while (q.next())
        found.append(readTask(q, false));
    q.finish();
    return found;
}

std::optional<QString> TaskDatabase::TaskNotesByKey(qint64 key) const
{
    const std::optional<TaskRecord> task = TaskByKey(key, true);
    return task ? task->notes : std::nullopt;
}

bool TaskDatabase::SetNotesByKey(qint64 key, const QString& rtf)
{
    // Like SetNotes, this changes only Notes, so nothing enters the change journal.
    QSqlQuery& q = cachedQuery(QStringLiteral("UPDATE Tivomars SET Notes = ? WHERE rowid = ?"));
    q.bindValue(0, StoredFieldText(rtf));
    q.bindValue(1, key);
    exec(q, QStringLiteral("save the notes of a task in"));
    return q.numRowsAffected() > 0;
}

#undef SET_FIELD_SQL
#undef ROW_AT
#undef TASK_COLUMNS

}  // namespace tivomar
