#pragma once
// The storage floor: the same statements through SQLite's own interface,
// with none of the program's layers, for the ratios the budget reports.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace tivomar {

class RawStatement {
public:
    RawStatement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~RawStatement() { sqlite3_finalize(stmt_); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    RawStatement& bind(int i, const QByteArray& utf8)
    {
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    RawStatement& bind(int i, qint64 v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // One step; true while it yields rows.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        return false;
    }
    void reset() { sqlite3_reset(stmt_); }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)),
                                 sqlite3_column_bytes(stmt_, col));
    }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A connection set up as the program's own: write-ahead log, normal sync,
// freed pages zeroed only where it costs nothing, and no copying of the log
// in the middle of a commit (the program does that on a thread of its own).
class RawDatabase {
public:
    explicit RawDatabase(const QString& path, bool writeAheadLog = true)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
        if (writeAheadLog) {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
            exec("PRAGMA secure_delete=FAST");
            exec("PRAGMA wal_autocheckpoint=0");
        }
    }
    ~RawDatabase()
    {
        if (db_) {
            sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db_);
        }
    }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "error";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tivomar
