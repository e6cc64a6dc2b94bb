#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "store/TaskRecord.h"

// The columns every reader of task rows selects, in this order; Notes, when
// read, come right after them.
#define TIVOMAR_TASK_COLUMNS "OrderID, Date, Done, Task, Priority, ReminderUsed, ReminderTime, Category, rowid"

namespace tivomar {

class WalCheckpointer;

// An engine error. The message names the file and carries the engine's text.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file was locked by another program for longer than the busy
// timeout. A read can simply be tried again later.
class DatabaseBusyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A write to a file opened read-only (one this user cannot write):
// refused, nothing changed.
class DatabaseReadOnlyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// What a committed change touched: the days whose lists changed (a moved
// task counts for both days) and whether the categories changed.
struct DayChanges {
    QSet<QDate> days;
    bool categories = false;
    bool touches(const QDate& day) const { return categories || days.contains(day); }
};

// The task database "VaVeVivuvado.mdb": an SQLite file with the tables
// Tivomars and CategoryList. Every failure of the engine is thrown as a
// DatabaseError; a file that cannot be opened is never written to.
class TaskDatabase {
public:
    static constexpr const char* FileName = "VaVeVivuvado.mdb";
    static constexpr const char* CompactSuffix = ".temp";

    explicit TaskDatabase(QString path);
    ~TaskDatabase();
    TaskDatabase(const TaskDatabase&) = delete;
    TaskDatabase& operator=(const TaskDatabase&) = delete;

    const QString& path() const { return path_; }
    bool isOpen() const;
    // The file exists but this user may not write it: it is opened only to
    // read, a write throws DatabaseReadOnlyError, and the file must never
    // be replaced (no compaction, no restore over it).
    bool readOnly() const { return readOnly_; }
    // The same test for a closed file at path.
    static bool FileIsReadOnly(const QString& path);

    // Opens the existing file and checks that it holds both tables; with
    // checkPages, also every page (PRAGMA quick_check), so that damage
    // inside the file is found before anything is written to it.
    // onlyToRead: opened to read, writing nothing (not even the index or
    // the log), until the caller has looked at the rows.
    void OpenTaskDatabase(bool checkPages = false, bool onlyToRead = false);
    // A second connection, only to read, to a file another connection of
    // this program keeps open (and checked): for a thread of its own. It
    // checks nothing but the tables and changes nothing, the log included.
    void OpenReader();
    // Creates a new file (refused when one exists) with both tables, the
    // (Date, OrderID) index and the default categories, and opens it.
    void CreateTaskDatabase();
    void Close();
    // Opens the file again, only to read, for the rest of this object's
    // life (the user chose to leave it as it is).
    void ReopenReadOnly();

    // Compacts the closed database file at dbPath through dbPath + ".temp"
    // and atomically replaces it. The file must pass PRAGMA quick_check
    // first. A stale ".temp" (even read-only) is removed first, but only
    // while the database itself exists. On failure the original file is
    // left as it was; returns false with the cause in error. With
    // keepReplacedAs, the file that the copy replaces stays under that name
    // (its folder must exist); a failure to keep it is told in keepError and
    // does not stop the compaction. A symbolic link at dbPath is followed:
    // its target is compacted beside itself and the link stays a link.
    static bool CompactDatabase(const QString& dbPath, QString* error = nullptr,
                                const QString& keepReplacedAs = QString(), QString* keepError = nullptr);

    // When dbPath is missing but its ".temp" exists, that file may be the
    // only copy of the tasks: it is renamed to "<dbPath>.temp.kept-<time>"
    // and the new name returned. nullopt when there was nothing to keep;
    // an empty text when the rename failed (the cause in error).
    static std::optional<QString> KeepLoneCompactCopy(const QString& dbPath, const QDateTime& now,
                                                      QString* error = nullptr);

    QSqlDatabase& connection() { return db_; }

    // Nested transactions: only the outermost one commits; an exception
    // leaving the outermost scope rolls everything back.
    class Transaction {
    public:
        explicit Transaction(TaskDatabase& db);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        TaskDatabase& db_;
        bool done_ = false;
    };

    // A query prepared once per open connection and kept for reuse, so that
    // frequent statements are not compiled again. It is forward-only; callers
    // bind every placeholder before exec().
    QSqlQuery& cachedQuery(const QString& sql) const;
    // Executes q; on an engine error throws fail(action, ...).
    void exec(QSqlQuery& q, const QString& action) const;
    // The same, with the action's words made only when it failed: for
    // statements run once per row.
    void exec(QSqlQuery& q, const std::function<QString()>& action) const;

    // --- tasks ---
    // When several rows share one OrderID (a damaged list not shown yet),
    // "the task" at that position is the first row stored.
    std::optional<TaskRecord> FindTask(const QDate& date, int orderId, bool withNotes = false) const;
    // The tasks of a date in OrderID order (Notes are loaded only when asked
    // for). A date whose OrderIDs are not 1..n (a gap, a repeat, a number
    // below 1) is renumbered 1..n first, by OrderID and then row key, in
    // one transaction, and this is logged on standard error.
    QList<TaskRecord> DayTasks(const QDate& date, bool withNotes = false) const;
    // The rows of date exactly as stored (nothing renumbered), by OrderID
    // and then row key.
    QList<TaskRecord> StoredRows(const QDate& date) const;
    // The tasks of date whose reminder is on, in the order they were added.
    QList<TaskRecord> RemindersOn(const QDate& date) const;
    // One task row of a query that selected TIVOMAR_TASK_COLUMNS (then
    // Notes, withNotes); knownDate saves parsing the Date of every row.
    static TaskRecord ReadTaskRow(const QSqlQuery& q, bool withNotes, const QDate* knownDate = nullptr);
    // Whether the date has a task with OrderID 1.
    bool HasTasks(const QDate& date) const;
    // Appends one row with exactly these values (Notes stay Null unless set).
    // An empty Task or ReminderTime is stored as one NUL character.
    void InsertTask(const TaskRecord& task);
    // Rewrites every field but the notes of the task at (date, orderId).
    // Returns false when there is no such task.
    bool UpdateTask(const QDate& date, int orderId, const TaskRecord& values);
    bool SetDone(const QDate& date, int orderId, bool done);
    bool SetPriority(const QDate& date, int orderId, int priority);
    bool SetCategory(const QDate& date, int orderId, int category);
    bool SetReminder(const QDate& date, int orderId, bool used, const QString& time);
    // nullopt when there is no such task or its notes were never saved.
    std::optional<QString> TaskNotes(const QDate& date, int orderId) const;
    bool SetNotes(const QDate& date, int orderId, const QString& rtf);

    // --- by row key (what a window holds across a nested event loop) ---
    std::optional<TaskRecord> TaskByKey(qint64 key, bool withNotes = false) const;
    // The rows that still exist of those keys, without notes, read at once.
    QList<TaskRecord> TasksByKeys(const QList<qint64>& keys) const;
    // nullopt when there is no such row or its notes were never saved.
    std::optional<QString> TaskNotesByKey(qint64 key) const;
    bool SetNotesByKey(qint64 key, const QString& rtf);

    // Told after every committed change of the lists or the categories
    // (notes are not part of a list). Rolled back work tells nothing.
    using ChangeListener = std::function<void(const DayChanges&)>;
    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

    // --- categories ---
    QList<CategoryRecord> Categories() const;  // in ID order
    QHash<int, CategoryRecord> CategoryMap() const;
    std::optional<CategoryRecord> FindCategory(int id) const;
    int AddCategory(const QString& name, qint32 color);  // returns the new ID
    bool UpdateCategory(const CategoryRecord& category);
    bool RemoveCategory(int id);
    int CategoryCount() const;

    // Throws DatabaseError "Cannot <action> the task database "<path>":
    // <engineText>"; action is a verb phrase such as "open" or
    // "delete a task from".
    [[noreturn]] void fail(const QString& action, const QString& engineText) const;
    // The same for an engine error; a busy or locked file throws
    // DatabaseBusyError.
    [[noreturn]] void fail(const QString& action, const QSqlError& error) const;

    // How long a statement waits for another program's lock to go.
    static constexpr int BusyTimeoutMs = 5000;
    // Tables and triggers of our own beside the two of the lists: when any
    // of objects is missing, runs statements in one transaction (their
    // failure told as "Cannot <purpose> ..."); a file that has them all is
    // only read.
    void EnsureObjects(const QList<const char*>& objects, const QList<const char*>& statements,
                       const QString& purpose);

    // Changes that wait for the open connection (a retry of a kept change
    // waits only briefly).
    void setBusyTimeout(int ms);

private:
    friend class Transaction;
    void openConnection(bool mustExist);
    void checkSchema();
    void ensureIndex();
    void useWriteAheadLog();
    void leaveWriteAheadLog();
    void prepareSideTables();
    void execSql(const QString& sql, const QString& action);
    void execCached(const QString& sql, const QString& action);
    void watchChanges();
    void renumberDay(const QDate& date, QList<TaskRecord>& tasks);
    void reportChanges() const;

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
    int transactionDepth_ = 0;
    // Set when a nested transaction ended without commit: the outermost one
    // must not commit the partial work.
    bool rollbackOnly_ = false;
    mutable QHash<QString, std::shared_ptr<QSqlQuery>> queries_;
    ChangeListener listener_;
    mutable bool reporting_ = false;
    bool watching_ = false;
    bool walMode_ = false;
    bool readOnly_ = false;
    bool keepReadOnly_ = false;
    bool openingToRead_ = false;
    std::unique_ptr<WalCheckpointer> checkpointer_;
    void committed() const;
};

}  // namespace tivomar
