#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace tivomar {

class TaskDatabase;

// One task a search found.
struct FoundTask {
    qint64 key = 0;  // the task's row key
    QDate date;
    QString subject;
    int category = 0;
    bool done = false;
};

// The words of every task's subject and notes are kept in the table
// TivomarsSearch (full-text, keyed by the task's row key) beside the two
// tables of the lists. Writers do not fill it themselves: triggers stored in
// the file note each added, changed or removed row in
// TivomarsSearchPending, in the same statement as the change, so the words
// and the pending rows together always match the tasks, whichever program
// wrote them (older versions of Tivomar included). A search brings the
// pending rows up to date first.
inline constexpr const char* SearchTable = "TivomarsSearch";
inline constexpr const char* SearchPendingTable = "TivomarsSearchPending";

// Adds the two tables and their triggers to a file that lacks them and
// marks every task as pending, in one transaction; a file that has them is
// only read. Throws DatabaseError.
void EnsureSearchTables(TaskDatabase& db);

// How many tasks wait to have their words brought up to date.
int PendingSearchCount(TaskDatabase& db);

// Brings the words of at most batch pending tasks up to date in one
// transaction; words(subject, notes) gives a task's words from its stored
// fields. Returns how many tasks it took (fewer than batch: none left).
int StorePendingSearchWords(TaskDatabase& db, int batch,
                            const std::function<QString(const QString& subject, const QString& notes)>& words);

// The tasks of every day (never the recurrent templates) whose words match
// the full-text query, newest day first, then by position, at most limit.
// With mayBeFew, the matches are counted first (up to a cap): few of them
// are fetched by key and sorted; many, or without mayBeFew, the days are
// walked newest first until limit are found.
QList<FoundTask> SearchTasks(TaskDatabase& db, const QString& query, bool undoneOnly, int limit, bool mayBeFew);

}  // namespace tivomar
