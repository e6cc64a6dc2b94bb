// The change journal and the transactions of the task database.
#include "store/TaskDatabase.h"

#include "store/EngineFiles.h"
#include "store/TaskDatabaseRows.h"

#include <QScopedValueRollback>
#include <QSqlError>

#include <cstdio>

namespace tivomar {

using namespace rows;

void TaskDatabase::watchChanges()
{
    // Temporary triggers live in this connection only: the file is never
    // changed by them, and every writer of the lists is covered, so no
    // operation can forget to say what it touched. Trigger rows do not count
    // in the statement's own row count, which callers read afterwards.
    static const char* const statements[] = {
        // In memory, journal included: on disk, every transaction would
        // also create, write and delete a temporary journal file.
        "PRAGMA temp_store=MEMORY",
        // One row per day: a change of thousands of rows on two days costs
        // two inserts and lookups for the rest, not an insert per row.
        "CREATE TEMP TABLE IF NOT EXISTS ChangedDays (Day TEXT PRIMARY KEY) WITHOUT ROWID",
        "CREATE TEMP TRIGGER IF NOT EXISTS TaskAdded AFTER INSERT ON main.Tivomars "
        "BEGIN INSERT OR IGNORE INTO ChangedDays (Day) VALUES (NEW.Date); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS TaskRemoved AFTER DELETE ON main.Tivomars "
        "BEGIN INSERT OR IGNORE INTO ChangedDays (Day) VALUES (OLD.Date); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS TaskChanged AFTER UPDATE OF OrderID, Date, Done, Task, "
        "Priority, ReminderUsed, ReminderTime, Category ON main.Tivomars "
        "BEGIN INSERT OR IGNORE INTO ChangedDays (Day) VALUES (OLD.Date); "
        "INSERT OR IGNORE INTO ChangedDays (Day) VALUES (NEW.Date); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS CategoryAdded AFTER INSERT ON main.CategoryList "
        "BEGIN INSERT OR IGNORE INTO ChangedDays (Day) VALUES ('*'); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS CategoryRemoved AFTER DELETE ON main.CategoryList "
        "BEGIN INSERT OR IGNORE INTO ChangedDays (Day) VALUES ('*'); END",
        "CREATE TEMP TRIGGER IF NOT EXISTS CategoryChanged AFTER UPDATE ON main.CategoryList "
        "BEGIN INSERT OR IGNORE INTO ChangedDays (Day) VALUES ('*'); END",
    };
    for (const char* sql : statements)
        execSql(QString::fromLatin1(sql), QStringLiteral("open"));
    watching_ = true;
}

void TaskDatabase::reportChanges() const
{
    if (!watching_ || !listener_ || reporting_)
        return;
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT Day FROM temp.ChangedDays"));
    if (!q.exec())
        fail(QStringLiteral("read the changes of"), EngineText(q.lastError()));
    DayChanges changes;
    bool any = false;
    while (q.next()) {
        any = true;
        const QString day = q.value(0).toString();
        if (day == QLatin1String("*"))
            changes.categories = true;
        else
            changes.days.insert(QDate::fromString(day, Qt::ISODate));
    }
    q.finish();
    // Taken before the listener runs: what it writes is told by the next report.
    if (any)
        const_cast<TaskDatabase*>(this)->execCached(QStringLiteral("DELETE FROM temp.ChangedDays"),
                                                    QStringLiteral("read the changes of"));
    if (changes.days.isEmpty() && !changes.categories)
        return;
    // A listener that writes again is told about that by the next report.
    const QScopedValueRollback<bool> quiet(reporting_, true);
    listener_(changes);
}

// --- transactions ---

TaskDatabase::Transaction::Transaction(TaskDatabase& db) : db_(db)
{
    if (db_.transactionDepth_ == 0) {
        if (!db_.isOpen())
            db_.fail(QStringLiteral("begin a transaction in"),
                     QStringLiteral("the database is not open"));
        // IMMEDIATE takes the write lock now, so a busy file fails here and
        // not halfway through an operation.
        // Kept prepared: the walk through passed days opens one per day.
        db_.execCached(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("begin a transaction in"));
        db_.rollbackOnly_ = false;
        // Everything before was reported; the journal of changes starts afresh.
        if (db_.watching_)
            db_.execCached(QStringLiteral("DELETE FROM temp.ChangedDays"), QStringLiteral("begin a transaction in"));
    }
    ++db_.transactionDepth_;
}

TaskDatabase::Transaction::~Transaction()
{
    if (done_)
        return;
    --db_.transactionDepth_;
    if (db_.transactionDepth_ > 0) {
        db_.rollbackOnly_ = true;
        return;
    }
    db_.rollbackOnly_ = false;
    if (db_.isOpen()) {
        QSqlQuery q(db_.db_);
        q.exec(QStringLiteral("ROLLBACK"));  // failure leaves nothing better to do
    }
}

void TaskDatabase::Transaction::commit()
{
    if (done_)
        return;
    if (db_.transactionDepth_ > 1) {
        done_ = true;
        --db_.transactionDepth_;
        return;
    }
    if (db_.rollbackOnly_) {
        // Leave through the destructor's rollback.
        db_.fail(QStringLiteral("save changes to"),
                 QStringLiteral("an inner step failed; the changes were rolled back"));
    }
    for (const auto& q : std::as_const(db_.queries_))
        q->finish();
    db_.execCached(QStringLiteral("COMMIT"), QStringLiteral("save changes to"));
    done_ = true;
    --db_.transactionDepth_;
    db_.committed();
    db_.reportChanges();
}

}  // namespace tivomar
