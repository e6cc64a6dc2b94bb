#include "store/SearchTables.h"

#include "store/TaskDatabase.h"

#include <QSqlQuery>
#include <QVariant>

#include <iterator>

namespace tivomar {

namespace {

// The triggers use nothing but plain SQL, so a program that knows nothing
// of the search (or an engine without full-text search) still writes the
// lists as before.
const char* const SearchStatements[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS TivomarsSearch USING fts5(Words, "
    "tokenize = 'unicode61 remove_diacritics 2')",
    "CREATE TABLE IF NOT EXISTS TivomarsSearchPending (Row INTEGER PRIMARY KEY)",
    "CREATE TRIGGER IF NOT EXISTS TivomarsSearchAdded AFTER INSERT ON Tivomars "
    "BEGIN INSERT OR IGNORE INTO TivomarsSearchPending (Row) VALUES (NEW.rowid); END",
    "CREATE TRIGGER IF NOT EXISTS TivomarsSearchRemoved AFTER DELETE ON Tivomars "
    "BEGIN INSERT OR IGNORE INTO TivomarsSearchPending (Row) VALUES (OLD.rowid); END",
    "CREATE TRIGGER IF NOT EXISTS TivomarsSearchChanged AFTER UPDATE OF Date, Task, Notes ON Tivomars "
    "BEGIN INSERT OR IGNORE INTO TivomarsSearchPending (Row) VALUES (NEW.rowid); END",
    "INSERT OR IGNORE INTO TivomarsSearchPending (Row) SELECT rowid FROM Tivomars",
};

const char* const SearchObjects[] = {"TivomarsSearch", "TivomarsSearchPending", "TivomarsSearchAdded",
                                     "TivomarsSearchRemoved", "TivomarsSearchChanged"};

}  // namespace

void EnsureSearchTables(TaskDatabase& db)
{
    db.EnsureObjects({std::begin(SearchObjects), std::end(SearchObjects)},
                     {std::begin(SearchStatements), std::end(SearchStatements)},
                     QStringLiteral("prepare the search in"));
}

}  // namespace tivomar
