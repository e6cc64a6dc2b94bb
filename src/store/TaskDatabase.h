#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <stdexcept>

#include "store/TaskRecord.h"

namespace tivomar {

// An engine error. The message names the file and carries the engine's text.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    // Opens the existing file and checks that it holds both tables.
    void OpenTaskDatabase();
    // Creates a new file (refused when one exists) with both tables, the
    // (Date, OrderID) index and the default categories, and opens it.
    void CreateTaskDatabase();
    void Close();

    // Compacts the closed database file at dbPath through dbPath + ".temp"
    // and atomically replaces it. A stale ".temp" (even read-only) is removed
    // first. On failure the original file is left as it was; returns false
    // with the cause in error.
    static bool CompactDatabase(const QString& dbPath, QString* error = nullptr);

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

    // --- tasks ---
    std::optional<TaskRecord> FindTask(const QDate& date, int orderId, bool withNotes = false) const;
    // The tasks of a date walked by OrderID 1, 2, 3 ... up to the first
    // missing number (Notes are not loaded).
    QList<TaskRecord> DayTasks(const QDate& date) const;
    // Whether the date has a task with OrderID 1.
    bool HasTasks(const QDate& date) const;
    // Appends one row with exactly these values (Notes stay Null unless set).
    void InsertTask(const TaskRecord& task);
    // Rewrites every field but the notes of the task at (date, orderId).
    // Returns false when there is no such task.
    bool UpdateTask(const QDate& date, int orderId, const TaskRecord& values);
    bool SetDone(const QDate& date, int orderId, bool done);
    bool SetPriority(const QDate& date, int orderId, int priority);
    bool SetCategory(const QDate& date, int orderId, int category);
    bool SetReminder(const QDate& date, int orderId, bool used, const QString& time);
    std::optional<QString> TaskNotes(const QDate& date, int orderId) const;
    bool SetNotes(const QDate& date, int orderId, const QString& rtf);

    // --- categories ---
    QList<CategoryRecord> Categories() const;  // in ID order
    QHash<int, CategoryRecord> CategoryMap() const;
    std::optional<CategoryRecord> FindCategory(int id) const;
    int AddCategory(const QString& name, qint32 color);  // returns the new ID
    bool UpdateCategory(const CategoryRecord& category);
    bool RemoveCategory(int id);
    int CategoryCount() const;

    // Throws DatabaseError naming the file, the action and the engine's text.
    [[noreturn]] void fail(const QString& action, const QString& engineText) const;

private:
    friend class Transaction;
    void openConnection(bool mustExist);
    void checkSchema();

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
    int transactionDepth_ = 0;
};

}  // namespace tivomar
