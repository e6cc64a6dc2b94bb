#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "store/TaskDatabase.h"

class QSqlError;

namespace tivomar {

// What the database code shares about the engine and the files under it.

// The engine's own words when it gave any, else Qt's description.
QString EngineText(const QSqlError& error);
// The text of the current errno.
QString ErrnoText();
// A name for one more connection of this process ("tivomar-check-7").
QString UniqueConnectionName(const char* kind);
// A file: URI so that SQLite can be told how to open the file ("rw" does
// not create a missing one, "ro" only reads). Percent-encoding keeps '?',
// '#' and '%' in names intact.
QString SqliteUri(const QString& path, const char* mode);
// fsync of a file or a folder; false with the cause in error (may be null).
bool SyncPath(const QString& path, bool directory, QString* error = nullptr);

// Why the start-up would refuse db as a task database (unreadable, a table
// or one of its fields missing); empty when it has what the program needs.
QString SchemaProblem(QSqlDatabase& db);

// What PRAGMA integrity_check or quick_check found on db; empty when sound.
QStringList CheckProblems(QSqlDatabase& db, const char* pragma);

// Runs work(db, error) on a connection of its own to path, opened with
// mode as in SqliteUri; false with the engine's words in *error when it
// cannot be opened. The connection is gone when this returns.
template <typename Work>
bool WithConnection(const QString& path, const char* mode, QString* error, Work work)
{
    const QString name = UniqueConnectionName(mode);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(SqliteUri(path, mode));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(TaskDatabase::BusyTimeoutMs));
        if (!db.open()) {
            if (error)
                *error = EngineText(db.lastError());
        } else {
            ok = work(db, error);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace tivomar
