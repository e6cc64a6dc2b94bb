#include "store/TaskDatabase.h"

#include "store/TaskDatabaseRows.h"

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

using namespace rows;

namespace {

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
    constexpr int SqliteReadOnly = 8;
    if (code == SqliteReadOnly) {
        const QString message = QStringLiteral("Cannot %1 the task database \"%2\": the file is read-only for "
                                               "you; nothing was changed.")
                                    .arg(action, QDir::toNativeSeparators(path_));
        throw DatabaseReadOnlyError(message.toStdString());
    }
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

    // A file this user cannot write is only read: opening it to write would
    // fall back to reading anyway, and nothing may try to replace it.
    readOnly_ = mustExist && (keepReadOnly_ || openingToRead_ || FileIsReadOnly(path_));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(SqliteUri(path_, readOnly_ ? "ro" : mustExist ? "rw" : "rwc"));
    db_.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db_.open()) {
        const QString text = EngineText(db_.lastError());
        Close();
        fail(action, text);
    }
}

void TaskDatabase::OpenReader()
{
    {
        const QScopedValueRollback<bool> reading(openingToRead_, true);
        openConnection(true);
    }
    try {
        checkSchema();
    } catch (...) {
        Close();
        throw;
    }
}

void TaskDatabase::OpenTaskDatabase(bool checkPages, bool onlyToRead)
{
    {
        const QScopedValueRollback<bool> reading(openingToRead_, onlyToRead);
        openConnection(true);
    }
    try {
        // Only reads until the file is known to be a sound task database.
        checkSchema();
        if (checkPages) {
            // A value that breaks a field check (written by a program that
            // ignored them) is no damage: such rows are named and mended at
            // start-up (see BrokenRows.h), the rest of the file is sound.
            execSql(QStringLiteral("PRAGMA ignore_check_constraints=1"), QStringLiteral("open"));
            QStringList problems = CheckProblems(db_, "quick_check");
            execSql(QStringLiteral("PRAGMA ignore_check_constraints=0"), QStringLiteral("open"));
            const qsizetype found = problems.size();
            problems.removeIf([](const QString& p) { return p.startsWith(QLatin1String("NULL value in Tivomars.")); });
            // The engine names the first five findings: missing fields may hide damage behind them.
            if (problems.isEmpty() && found >= 5)
                problems << QStringLiteral("too many empty fields to look further");
            if (!problems.isEmpty())
                fail(QStringLiteral("open"), QStringLiteral("the file is damaged: ") + problems.join(QStringLiteral("; ")));
        }
        if (!readOnly_) {
            ensureIndex();
            useWriteAheadLog();
        }
        prepareSideTables();
        watchChanges();
    } catch (...) {
        Close();
        throw;
    }
}

void TaskDatabase::ReopenReadOnly()
{
    keepReadOnly_ = true;
    OpenTaskDatabase();
}

bool TaskDatabase::FileIsReadOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return ::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0
        && (errno == EACCES || errno == EPERM || errno == EROFS);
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
    // Debian's SQLite zeroes every freed page, and in the log that is a
    // second copy of each note rewritten at a keystroke; FAST zeroes only
    // what costs no extra write.
    execSql(QStringLiteral("PRAGMA secure_delete=FAST"), QStringLiteral("open"));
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
    const QString problem = SchemaProblem(db_);
    if (!problem.isEmpty())
        fail(QStringLiteral("open"), problem);
}

QString SchemaProblem(QSqlDatabase& db)
{
    {
        // The first read: a file that is not a database, damaged or locked
        // fails here, before anything could write.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return EngineText(q.lastError());
    }
    auto tableProblem = [&](const QString& table, const auto& fields) -> QString {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return EngineText(q.lastError());
        QStringList present;
        while (q.next())
            present << q.value(1).toString();
        if (q.lastError().isValid())
            return EngineText(q.lastError());
        if (present.isEmpty())
            return QStringLiteral("the table %1 is missing").arg(table);
        for (const char* field : fields) {
            if (!present.contains(QLatin1String(field), Qt::CaseInsensitive))
                return QStringLiteral("the table %1 has no field %2").arg(table, QLatin1String(field));
        }
        return {};
    };
    QString problem = tableProblem(QStringLiteral("Tivomars"), TivomarsFields);
    if (problem.isEmpty())
        problem = tableProblem(QStringLiteral("CategoryList"), CategoryFields);
    return problem;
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

void TaskDatabase::EnsureObjects(const QList<const char*>& objects, const QList<const char*>& statements,
                                 const QString& purpose)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    QStringList marks;
    for (qsizetype i = 0; i < objects.size(); ++i)
        marks << QStringLiteral("?");
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (%1)").arg(marks.join(u',')));
    for (qsizetype i = 0; i < objects.size(); ++i)
        q.bindValue(int(i), QString::fromLatin1(objects[i]));
    exec(q, QStringLiteral("open"));
    const qsizetype present = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (present == objects.size())
        return;
    Transaction t(*this);
    for (const char* sql : statements) {
        QSqlQuery s(db_);
        if (!s.exec(QString::fromLatin1(sql)))
            fail(purpose, s.lastError());
    }
    t.commit();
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

}  // namespace tivomar
