#include "store/TaskDatabase.h"

#include "store/Backups.h"
#include "store/EngineFiles.h"
#include "store/WalCheckpointer.h"
#include "store/SearchTables.h"
#include "store/TaskIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tivomar {

namespace {

// An invalid date binds as an empty text, which the Date constraint
// refuses, instead of as a Null that it would let through.
QVariant dateValue(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("");
}

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// The columns every task query reads, in this order.
#define TASK_COLUMNS TIVOMAR_TASK_COLUMNS

TaskRecord readTask(const QSqlQuery& q, bool withNotes, const QDate* knownDate = nullptr)
{
    return TaskDatabase::ReadTaskRow(q, withNotes, knownDate);
}

// One row for (Date, OrderID): the first stored when duplicates exist.
#define ROW_AT \
    "(SELECT rowid FROM Tivomars WHERE Date = :date AND OrderID = :id ORDER BY rowid LIMIT 1)"

const char* const TivomarsFields[] = {"OrderID", "Date", "Done", "Task", "Notes",
                                      "Priority", "ReminderUsed", "ReminderTime", "Category"};
const char* const CategoryFields[] = {"ID", "Category", "Color"};

const char* const CreateStatements[] = {
    "CREATE TABLE Tivomars ("
    " OrderID INTEGER NOT NULL CHECK (OrderID BETWEEN -32768 AND 32767),"
    " Date TEXT CHECK (Date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),"
    " Done INTEGER NOT NULL DEFAULT 0 CHECK (Done IN (0, 1)),"
    " Task TEXT CHECK (length(Task) <= 200),"
    " Notes TEXT,"
    " Priority INTEGER CHECK (Priority BETWEEN 0 AND 255),"
    " ReminderUsed INTEGER NOT NULL DEFAULT 0 CHECK (ReminderUsed IN (0, 1)),"
    // Measured in bytes: length() of text stops at a NUL, and the one-NUL
    // "no time" value must count while a zero-length text must not pass.
    " ReminderTime TEXT CHECK (length(CAST(ReminderTime AS BLOB)) BETWEEN 1 AND 6),"
    " Category INTEGER CHECK (Category BETWEEN -2147483648 AND 2147483647))",
    "CREATE TABLE CategoryList ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Category TEXT,"
    " Color INTEGER CHECK (Color BETWEEN -2147483648 AND 2147483647))",
};

constexpr const char* IndexStatement =
    "CREATE INDEX IF NOT EXISTS TivomarsDateOrder ON Tivomars (Date, OrderID)";

struct DefaultCategory {
    const char* name;
    qint32 color;
};
const DefaultCategory DefaultCategories[] = {
    {"Work", 255}, {"Personal", 32768}, {"Other", 16711680}};

}  // namespace

// --- connection ---

TaskDatabase::TaskDatabase(QString path)
    : path_(std::move(path)), connectionName_(UniqueConnectionName("db"))
{
}

TaskDatabase::~TaskDatabase()
{
    Close();
}

bool TaskDatabase::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

void TaskDatabase::fail(const QString& action, const QString& engineText) const
{
    const QString message = QStringLiteral("Cannot %1 the task database \"%2\": %3")
                                .arg(action, QDir::toNativeSeparators(path_), engineText);
    throw DatabaseError(message.toStdString());
}

void TaskDatabase::fail(const QString& action, const QSqlError& error) const
{
    // Primary result codes (extended ones keep them in the low byte).
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    constexpr int SqliteBusy = 5;
    constexpr int SqliteLocked = 6;
    if (code == SqliteBusy || code == SqliteLocked) {
        const QString message = QStringLiteral("Cannot %1 the task database \"%2\": %3")
                                    .arg(action, QDir::toNativeSeparators(path_), EngineText(error));
        throw DatabaseBusyError(message.toStdString());
    }
    fail(action, EngineText(error));
}

void TaskDatabase::openConnection(bool mustExist)
{
    Close();
    const QString action = mustExist ? QStringLiteral("open") : QStringLiteral("create");
    const QFileInfo info(path_);
    if (mustExist && !info.exists())
        fail(action, QStringLiteral("the file does not exist"));
    if (mustExist && !info.isFile())
        fail(action, QStringLiteral("it is not a file"));
    if (!mustExist && (info.exists() || info.isSymLink()))
        fail(action, QStringLiteral("the file already exists"));

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(SqliteUri(path_, mustExist ? "rw" : "rwc"));
    db_.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db_.open()) {
        const QString text = EngineText(db_.lastError());
        Close();
        fail(action, text);
    }
}

void TaskDatabase::OpenTaskDatabase(bool checkPages)
{
    openConnection(true);
    try {
        // Only reads until the file is known to be a sound task database.
        checkSchema();
        if (checkPages) {
            QString why;
            if (!Backups::QuickCheck(*this, &why))
                fail(QStringLiteral("open"), QStringLiteral("the file is damaged: ") + why);
        }
        ensureIndex();
        useWriteAheadLog();
        prepareSideTables();
        watchChanges();
    } catch (...) {
        Close();
        throw;
    }
}

void TaskDatabase::CreateTaskDatabase()
{
    openConnection(false);
    try {
        Transaction t(*this);
        for (const char* sql : CreateStatements)
            execSql(QString::fromLatin1(sql), QStringLiteral("create"));
        execSql(QString::fromLatin1(IndexStatement), QStringLiteral("create"));
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("INSERT INTO CategoryList (Category, Color) VALUES (?, ?)"));
        for (const DefaultCategory& c : DefaultCategories) {
            q.bindValue(0, QString::fromLatin1(c.name));
            q.bindValue(1, c.color);
            exec(q, QStringLiteral("create"));
        }
        t.commit();
        useWriteAheadLog();
        prepareSideTables();
        watchChanges();
    } catch (...) {
        Close();
        // The file did not exist before; do not leave a half-made one behind.
        QFile::remove(path_);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(path_ + QLatin1String(suffix));
        throw;
    }
}

void TaskDatabase::Close()
{
    queries_.clear();
    if (db_.isValid()) {
        leaveWriteAheadLog();
        db_.close();
        db_ = QSqlDatabase();
    }
    transactionDepth_ = 0;
    rollbackOnly_ = false;
    watching_ = false;
    // Safe only once no QSqlDatabase or QSqlQuery refers to the connection.
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

void TaskDatabase::useWriteAheadLog()
{
    // A commit then appends to the "-wal" file and is not flushed to disk on
    // its own (synchronous=NORMAL): a note is stored at every keystroke
    // without waiting for the disk. A killed program loses nothing that was
    // committed; a power cut may lose the last commits but never leaves the
    // file damaged. Where the mode cannot be had (a read-only file), the
    // rollback journal with full flushes stays.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return;
    walMode_ = q.next() && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    q.finish();
    if (!walMode_)
        return;
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("open"));
    // The log is copied into the file by a thread of its own, not by the
    // commit that happens to fill it.
    execSql(QStringLiteral("PRAGMA wal_autocheckpoint=0"), QStringLiteral("open"));
    checkpointer_ = std::make_unique<WalCheckpointer>(db_.databaseName(), db_.connectOptions());
}

void TaskDatabase::committed() const
{
    if (checkpointer_)
        checkpointer_->request();
}

void TaskDatabase::leaveWriteAheadLog()
{
    // Its connection must be gone before the mode can change.
    checkpointer_.reset();
    if (!walMode_ || !db_.isOpen())
        return;
    walMode_ = false;
    // Back to a rollback journal: the log is copied into the file and the
    // "-wal" and "-shm" files go, so a closed database is one file that
    // opens anywhere, read-only media included. Another program holding
    // the file open makes this fail; the log then goes when the last
    // connection closes, and waiting long for it is not worth a slow exit.
    QSqlQuery q(db_);
    q.exec(QStringLiteral("PRAGMA busy_timeout=200"));
    q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

void TaskDatabase::checkSchema()
{
    const QString action = QStringLiteral("open");
    {
        // The first read: a file that is not a database, damaged or locked
        // fails here, before anything could write.
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            fail(action, EngineText(q.lastError()));
    }
    auto checkTable = [&](const QString& table, const auto& fields) {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            fail(action, EngineText(q.lastError()));
        QStringList present;
        while (q.next())
            present << q.value(1).toString();
        if (q.lastError().isValid())
            fail(action, EngineText(q.lastError()));
        if (present.isEmpty())
            fail(action, QStringLiteral("the table %1 is missing").arg(table));
        for (const char* field : fields) {
            if (!present.contains(QLatin1String(field), Qt::CaseInsensitive))
                fail(action, QStringLiteral("the table %1 has no field %2")
                                 .arg(table, QLatin1String(field)));
        }
    };
    checkTable(QStringLiteral("Tivomars"), TivomarsFields);
    checkTable(QStringLiteral("CategoryList"), CategoryFields);
}

void TaskDatabase::ensureIndex()
{
    // Files made by older versions may lack the index; only add it when
    // missing so that opening a current file never writes.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
    q.bindValue(0, QStringLiteral("TivomarsDateOrder"));
    exec(q, QStringLiteral("open"));
    const bool present = q.next();
    q.finish();
    if (!present)
        execSql(QString::fromLatin1(IndexStatement), QStringLiteral("open"));
}

void TaskDatabase::execCached(const QString& sql, const QString& action)
{
    QSqlQuery& q = cachedQuery(sql);
    if (!q.exec())
        fail(action, q.lastError());
    q.finish();
}

void TaskDatabase::prepareSideTables()
{
    // The lists work without the search and the identities: a file that cannot take their tables
    // (an engine without full-text search, say) still opens.
    for (void (*ensure)(TaskDatabase&) : {&EnsureSearchTables, &EnsureIdentityTables}) {
        try {
            ensure(*this);
        } catch (const DatabaseError& e) {
            if (dynamic_cast<const DatabaseBusyError*>(&e))
                throw;
            std::fprintf(stderr, "Tivomar: %s\n", e.what());
            std::fflush(stderr);
        }
    }
}

void TaskDatabase::setBusyTimeout(int ms)
{
    if (!db_.isOpen())
        return;
    QSqlQuery q(db_);
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

void TaskDatabase::execSql(const QString& sql, const QString& action)
{
    QSqlQuery q(db_);
    if (!q.exec(sql))
        fail(action, q.lastError());
}

QSqlQuery& TaskDatabase::cachedQuery(const QString& sql) const
{
    auto it = queries_.find(sql);
    if (it != queries_.end())
        return **it;
    if (!isOpen())
        fail(QStringLiteral("use"), QStringLiteral("the database is not open"));
    auto q = std::make_shared<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        fail(QStringLiteral("prepare a statement for"), EngineText(q->lastError()));
    return *queries_.insert(sql, q).value();
}

void TaskDatabase::exec(QSqlQuery& q, const QString& action) const
{
    exec(q, [&action] { return action; });
}

void TaskDatabase::exec(QSqlQuery& q, const std::function<QString()>& action) const
{
    if (!q.exec())
        fail(action(), q.lastError());
    if (transactionDepth_ == 0 && !q.isSelect()) {
        committed();
        reportChanges();
    }
}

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

// --- tasks ---

TaskRecord TaskDatabase::ReadTaskRow(const QSqlQuery& q, bool withNotes, const QDate* knownDate)
{
    TaskRecord t;
    t.orderId = q.value(0).toInt();
    t.date = knownDate ? *knownDate : QDate::fromString(q.value(1).toString(), Qt::ISODate);
    t.done = q.value(2).toInt() != 0;
    t.task = q.value(3).toString();
    if (!q.value(4).isNull())
        t.priority = q.value(4).toInt();
    t.reminderUsed = q.value(5).toInt() != 0;
    t.reminderTime = q.value(6).isNull() ? EmptyFieldText() : q.value(6).toString();
    t.category = q.value(7).toInt();
    t.key = q.value(8).toLongLong();
    if (withNotes && !q.value(9).isNull())
        t.notes = q.value(9).toString();
    return t;
}

QList<TaskRecord> TaskDatabase::StoredRows(const QDate& date) const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars WHERE Date = ? "
                                              "ORDER BY OrderID, rowid"));
    q.bindValue(0, dateValue(date));
    exec(q, [&] { return QStringLiteral("read the tasks of %1 from").arg(date.toString(Qt::ISODate)); });
    QList<TaskRecord> rows;
    while (q.next())
        rows.append(readTask(q, false, &date));
    q.finish();
    return rows;
}

QList<TaskRecord> TaskDatabase::RemindersOn(const QDate& date) const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT " TASK_COLUMNS " FROM Tivomars "
                                              "WHERE Date = ? AND ReminderUsed = 1 ORDER BY rowid"));
    q.bindValue(0, dateValue(date));
    exec(q, [&] { return QStringLiteral("read the reminders of %1 from").arg(date.toString(Qt::ISODate)); });
    QList<TaskRecord> rows;
    while (q.next())
        rows.append(readTask(q, false, &date));
    q.finish();
    return rows;
}

std::optional<TaskRecord> TaskDatabase::FindTask(const QDate& date, int orderId,
                                                 bool withNotes) const
{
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
    bool numbered = true;
    while (q.next()) {
        tasks.append(readTask(q, withNotes, &date));
        numbered = numbered && tasks.last().orderId == tasks.size();
    }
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
            for (qsizetype i = 0; i < tasks.size(); ++i)
                tasks[i].orderId = int(i + 1);
        }
    }
    return tasks;
}

void TaskDatabase::renumberDay(const QDate& date, QList<TaskRecord>& tasks)
{
    const QString action = QStringLiteral("renumber the tasks of %1 in").arg(date.toString(Qt::ISODate));
    {
        // A repair, not a change of the list: nobody is told, so a window
        // that is filling its list is not asked to fill it again.
        const QScopedValueRollback<bool> quiet(reporting_, true);
        Transaction t(*this);
        QSqlQuery& q = cachedQuery(QStringLiteral("UPDATE Tivomars SET OrderID = ? WHERE rowid = ?"));
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (tasks[i].orderId == i + 1)
                continue;
            q.bindValue(0, int(i + 1));
            q.bindValue(1, tasks[i].key);
            exec(q, action);
        }
        t.commit();
    }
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
    QSqlQuery& q = cachedQuery(QStringLiteral(
        "INSERT INTO Tivomars (OrderID, Date, Done, Task, Notes, Priority, ReminderUsed, "
        "ReminderTime, Category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bindValue(0, task.orderId);
    q.bindValue(1, dateValue(task.date));
    q.bindValue(2, task.done ? 1 : 0);
    q.bindValue(3, StoredFieldText(task.task));
    q.bindValue(4, task.notes ? QVariant(*task.notes) : nullText());
    q.bindValue(5, task.priority);
    q.bindValue(6, task.reminderUsed ? 1 : 0);
    q.bindValue(7, StoredFieldText(task.reminderTime));
    q.bindValue(8, task.category);
    exec(q, QStringLiteral("add a task to"));
}

bool TaskDatabase::UpdateTask(const QDate& date, int orderId, const TaskRecord& values)
{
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
    return q.numRowsAffected() > 0;
}

// "UPDATE Tivomars SET <field> = :value WHERE rowid = <the task's row>"
#define SET_FIELD_SQL(field) \
    QStringLiteral("UPDATE Tivomars SET " field " = :value WHERE rowid = " ROW_AT)

bool TaskDatabase::SetDone(const QDate& date, int orderId, bool done)
{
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
    const std::optional<TaskRecord> task = FindTask(date, orderId, true);
    return task ? task->notes : std::nullopt;
}

bool TaskDatabase::SetNotes(const QDate& date, int orderId, const QString& rtf)
{
    QSqlQuery& q = cachedQuery(SET_FIELD_SQL("Notes"));
    q.bindValue(QStringLiteral(":value"), StoredFieldText(rtf));
    q.bindValue(QStringLiteral(":date"), dateValue(date));
    q.bindValue(QStringLiteral(":id"), orderId);
    exec(q, QStringLiteral("save the notes of a task in"));
    return q.numRowsAffected() > 0;
}

std::optional<TaskRecord> TaskDatabase::TaskByKey(qint64 key, bool withNotes) const
{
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

std::optional<QString> TaskDatabase::TaskNotesByKey(qint64 key) const
{
    const std::optional<TaskRecord> task = TaskByKey(key, true);
    return task ? task->notes : std::nullopt;
}

bool TaskDatabase::SetNotesByKey(qint64 key, const QString& rtf)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("UPDATE Tivomars SET Notes = ? WHERE rowid = ?"));
    q.bindValue(0, StoredFieldText(rtf));
    q.bindValue(1, key);
    exec(q, QStringLiteral("save the notes of a task in"));
    return q.numRowsAffected() > 0;
}

#undef SET_FIELD_SQL
#undef ROW_AT
#undef TASK_COLUMNS

// --- categories ---

QList<CategoryRecord> TaskDatabase::Categories() const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT ID, Category, Color FROM CategoryList ORDER BY ID"));
    exec(q, QStringLiteral("read the categories from"));
    QList<CategoryRecord> list;
    while (q.next())
        list.append(CategoryRecord{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
    q.finish();
    return list;
}

QHash<int, CategoryRecord> TaskDatabase::CategoryMap() const
{
    QHash<int, CategoryRecord> map;
    for (const CategoryRecord& c : Categories())
        map.insert(c.id, c);
    return map;
}

std::optional<CategoryRecord> TaskDatabase::FindCategory(int id) const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT ID, Category, Color FROM CategoryList WHERE ID = ?"));
    q.bindValue(0, id);
    exec(q, QStringLiteral("read the categories from"));
    std::optional<CategoryRecord> result;
    if (q.next())
        result = CategoryRecord{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()};
    q.finish();
    return result;
}

int TaskDatabase::AddCategory(const QString& name, qint32 color)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("INSERT INTO CategoryList (Category, Color) VALUES (?, ?)"));
    q.bindValue(0, StoredFieldText(name));
    q.bindValue(1, color);
    exec(q, QStringLiteral("add a category to"));
    return q.lastInsertId().toInt();
}

bool TaskDatabase::UpdateCategory(const CategoryRecord& category)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("UPDATE CategoryList SET Category = ?, Color = ? WHERE ID = ?"));
    q.bindValue(0, StoredFieldText(category.name));
    q.bindValue(1, category.color);
    q.bindValue(2, category.id);
    exec(q, QStringLiteral("change a category in"));
    return q.numRowsAffected() > 0;
}

bool TaskDatabase::RemoveCategory(int id)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("DELETE FROM CategoryList WHERE ID = ?"));
    q.bindValue(0, id);
    exec(q, QStringLiteral("delete a category from"));
    return q.numRowsAffected() > 0;
}

int TaskDatabase::CategoryCount() const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT count(*) FROM CategoryList"));
    exec(q, QStringLiteral("read the categories from"));
    const int count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return count;
}

// --- compaction ---

namespace {

// Removes a file left by an interrupted compaction, read-only or not.
bool removeStale(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? true
                               : (*error = QStringLiteral("cannot inspect \"%1\": %2")
                                               .arg(path, ErrnoText()),
                                  false);
    int rc;
    if (S_ISDIR(st.st_mode)) {
        rc = ::rmdir(name.constData());
    } else {
        if (S_ISREG(st.st_mode))
            ::chmod(name.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
        rc = ::unlink(name.constData());
    }
    if (rc != 0) {
        *error = QStringLiteral("cannot remove the old \"%1\": %2").arg(path, ErrnoText());
        return false;
    }
    return true;
}

// PRAGMA quick_check; false with what it found in error. Through a
// read-write connection: on a read-only one the engine skips the CHECK
// constraints.
bool quickCheck(const QString& source, QString* error)
{
    QStringList problems;
    QString openError;
    if (!WithConnection(source, "rw", &openError, [&](QSqlDatabase& db, QString*) {
            problems = CheckProblems(db, "quick_check");
            return true;
        }))
        problems << openError;
    if (problems.isEmpty())
        return true;
    *error = QStringLiteral("the file failed its check (%1); it was left as it is")
                 .arg(problems.join(QStringLiteral("; ")));
    return false;
}

// VACUUM INTO through a connection of its own, so the caller's (closed)
// connection and its cached statements are not involved.
bool vacuumInto(const QString& source, const QString& target, QString* error)
{
    const QString name = UniqueConnectionName("compact");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Read-write reads faster, and this connection writes nothing; a
        // file that only allows reading is copied through a read-only one.
        db.setDatabaseName(SqliteUri(source, "rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(TaskDatabase::BusyTimeoutMs));
        if (!db.open()) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(TaskDatabase::BusyTimeoutMs));
            db.setDatabaseName(source);
            db.open();
        }
        if (!db.isOpen()) {
            *error = EngineText(db.lastError());
        } else {
            QSqlQuery q(db);
            // A file that is not a database fails here, before a target
            // file is made.
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                *error = EngineText(q.lastError());
            } else {
                q.finish();
                q.prepare(QStringLiteral("VACUUM INTO ?"));
                q.bindValue(0, target);
                ok = q.exec();
                if (!ok)
                    *error = EngineText(q.lastError());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace

bool TaskDatabase::CompactDatabase(const QString& dbPath, QString* error, const QString& keepReplacedAs,
                                   QString* keepError)
{
    QString cause;
    const QString target = dbPath + QLatin1String(CompactSuffix);
    auto failed = [&](bool removeTarget) {
        if (removeTarget)
            QFile::remove(target);
        if (error)
            *error = QStringLiteral("Cannot compact the task database \"%1\": %2")
                         .arg(QDir::toNativeSeparators(dbPath), cause);
        return false;
    };

    // Without the database a ".temp" may be the only copy left: it stays.
    if (!QFileInfo(dbPath).isFile()) {
        cause = QStringLiteral("the file does not exist");
        return failed(false);
    }
    // A log left beside the file means another program still has it open:
    // a new file under the old name would later meet that program's log.
    if (QFileInfo::exists(dbPath + QStringLiteral("-wal"))) {
        cause = QStringLiteral("another program has the file open");
        return failed(false);
    }
    if (!removeStale(target, &cause))
        return failed(false);
    // A damaged file is not copied forward: the copy would carry the
    // damage on and replace the only evidence of it. The check reads the
    // file while the copy is made, on another core; the copy replaces
    // nothing unless the check passed.
    QString checkCause;
    bool sound = false;
    std::thread checker([&] { sound = quickCheck(dbPath, &checkCause); });
    const bool copied = vacuumInto(dbPath, target, &cause);
    checker.join();
    if (!sound) {
        cause = checkCause;
        return failed(true);
    }
    if (!copied)
        return failed(true);
    // The copy keeps the original's permissions.
    QFile::setPermissions(target, QFile::permissions(dbPath));
    if (!SyncPath(target, false, &cause))
        return failed(true);
    const QByteArray from = QFile::encodeName(target);
    const QByteArray to = QFile::encodeName(dbPath);
    bool keptByRename = false;
    if (!keepReplacedAs.isEmpty()) {
        // A second name for the file about to be replaced: no copying, and
        // the database never goes missing. Without links, a rename.
        const QByteArray keep = QFile::encodeName(keepReplacedAs);
        if (::link(to.constData(), keep.constData()) != 0) {
            const int linkErrno = errno;
            if (linkErrno != EEXIST && std::rename(to.constData(), keep.constData()) == 0) {
                keptByRename = true;
            } else if (keepError) {
                errno = linkErrno;
                *keepError = QStringLiteral("Cannot keep a backup as \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(keepReplacedAs), ErrnoText());
            }
        }
    }
    if (std::rename(from.constData(), to.constData()) != 0) {
        cause = QStringLiteral("cannot replace the file: %1").arg(ErrnoText());
        if (keptByRename)
            std::rename(QFile::encodeName(keepReplacedAs).constData(), to.constData());
        return failed(true);
    }
    // The rename is done; a failed directory flush cannot undo it and the
    // data is complete either way, so it does not count as a failure.
    QString ignored;
    SyncPath(QFileInfo(dbPath).absolutePath(), true, &ignored);
    return true;
}

std::optional<QString> TaskDatabase::KeepLoneCompactCopy(const QString& dbPath,
                                                        const QDateTime& now, QString* error)
{
    const QString temp = dbPath + QLatin1String(CompactSuffix);
    const QFileInfo tempInfo(temp);
    if (QFileInfo(dbPath).exists() || (!tempInfo.exists() && !tempInfo.isSymLink()))
        return std::nullopt;
    const QString stem = temp + QStringLiteral(".kept-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stem;
    for (int n = 2; QFileInfo(kept).exists() || QFileInfo(kept).isSymLink(); ++n)
        kept = stem + u'-' + QString::number(n);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(kept).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot keep \"%1\" aside: %2")
                         .arg(QDir::toNativeSeparators(temp), ErrnoText());
        return QString();
    }
    return kept;
}

}  // namespace tivomar
