#include "store/SearchTables.h"

#include "store/TaskDatabase.h"
#include "store/TaskRecord.h"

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

int PendingSearchCount(TaskDatabase& db)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT count(*) FROM TivomarsSearchPending"));
    db.exec(q, QStringLiteral("search"));
    const int count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return count;
}

int StorePendingSearchWords(TaskDatabase& db, int batch,
                            const std::function<QString(const QString&, const QString&)>& words)
{
    const QString action = QStringLiteral("update the search words of");
    TaskDatabase::Transaction t(db);
    struct Row {
        qint64 key;
        bool indexed;
        QString words;
    };
    QList<Row> rows;
    {
        QSqlQuery& q = db.cachedQuery(QStringLiteral(
            "SELECT p.Row, t.Date, t.Task, t.Notes FROM TivomarsSearchPending p "
            "LEFT JOIN Tivomars t ON t.rowid = p.Row ORDER BY p.Row LIMIT ?"));
        q.bindValue(0, batch);
        db.exec(q, action);
        const QString templateDate = RecurrentTemplateDate().toString(Qt::ISODate);
        while (q.next()) {
            Row row{q.value(0).toLongLong(), false, QString()};
            // A removed task and a template have no words.
            if (!q.value(1).isNull() && q.value(1).toString() != templateDate) {
                row.indexed = true;
                row.words = words(q.value(2).toString(), q.value(3).toString());
            }
            rows.append(std::move(row));
        }
        q.finish();
    }
    if (rows.isEmpty())
        return 0;
    // The rows taken are the first pending ones in key order and nothing
    // else writes inside the transaction, so the old words and the pending
    // marks go with one statement each, not three per task.
    const qint64 last = rows.constLast().key;
    QSqlQuery& remove = db.cachedQuery(QStringLiteral(
        "DELETE FROM TivomarsSearch WHERE rowid IN (SELECT Row FROM TivomarsSearchPending WHERE Row <= ?)"));
    remove.bindValue(0, last);
    db.exec(remove, action);
    QSqlQuery& insert = db.cachedQuery(QStringLiteral("INSERT INTO TivomarsSearch (rowid, Words) VALUES (?, ?)"));
    for (const Row& row : std::as_const(rows)) {
        if (!row.indexed)
            continue;
        insert.bindValue(0, row.key);
        insert.bindValue(1, row.words);
        db.exec(insert, action);
    }
    QSqlQuery& done = db.cachedQuery(QStringLiteral("DELETE FROM TivomarsSearchPending WHERE Row <= ?"));
    done.bindValue(0, last);
    db.exec(done, action);
    t.commit();
    return int(rows.size());
}

QList<FoundTask> SearchTasks(TaskDatabase& db, const QString& query, bool undoneOnly, int limit, bool mayBeFew)
{
    // Up to this many matches a search sorts them itself; from here on
    // walking the days newest first finds the first 500 sooner.
    constexpr int fewMatches = 600;
    // Two ways to the newest matches. A word of few tasks: its matches are
    // taken from the word index by key and sorted, a cost in step with the
    // matches. A common word: the days are walked newest first along the
    // (Date, OrderID) index and each task looked up among the matches ("+"
    // keeps the engine from fetching them all and sorting), which stops
    // after the first rows.
    bool few = false;
    if (mayBeFew) {
        QSqlQuery& count = db.cachedQuery(QStringLiteral(
            "SELECT count(*) FROM (SELECT rowid FROM TivomarsSearch WHERE TivomarsSearch MATCH ? LIMIT ?)"));
        count.bindValue(0, query);
        count.bindValue(1, fewMatches);
        db.exec(count, QStringLiteral("search"));
        few = count.next() && count.value(0).toInt() < fewMatches;
        count.finish();
    }
    QSqlQuery& q = db.cachedQuery(few ? QStringLiteral(
        "SELECT t.rowid, t.Date, t.Task, t.Category, t.Done FROM Tivomars t "
        "WHERE t.rowid IN (SELECT rowid FROM TivomarsSearch WHERE TivomarsSearch MATCH :query) "
        "AND t.Date <> :template AND (:all OR t.Done = 0) "
        "ORDER BY t.Date DESC, t.OrderID, t.rowid LIMIT :limit")
                                      : QStringLiteral(
        "SELECT t.rowid, t.Date, t.Task, t.Category, t.Done FROM Tivomars t "
        "WHERE +t.rowid IN (SELECT rowid FROM TivomarsSearch WHERE TivomarsSearch MATCH :query) "
        "AND t.Date <> :template AND (:all OR t.Done = 0) "
        "ORDER BY t.Date DESC, t.OrderID, t.rowid LIMIT :limit"));
    q.bindValue(QStringLiteral(":query"), query);
    q.bindValue(QStringLiteral(":template"), RecurrentTemplateDate().toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":all"), undoneOnly ? 0 : 1);
    q.bindValue(QStringLiteral(":limit"), limit);
    db.exec(q, QStringLiteral("search"));
    QList<FoundTask> found;
    while (q.next()) {
        FoundTask f;
        f.key = q.value(0).toLongLong();
        f.date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        f.subject = ShownFieldText(q.value(2).toString());
        f.category = q.value(3).toInt();
        f.done = q.value(4).toInt() != 0;
        found.append(f);
    }
    q.finish();
    return found;
}

}  // namespace tivomar
