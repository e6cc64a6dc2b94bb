#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "store/SearchTables.h"

namespace tivomar {

class TaskDatabase;

// text as the search index keeps it: letters compared without regard to
// case or accents (decomposed, marks dropped, case folded), and every
// character of a script written without spaces between words (Chinese,
// Japanese, Thai...) a word of its own, so that any run of them is found.
QString SearchWords(const QString& text);
// The same, added to the end of out.
void AppendSearchWords(QString& out, QStringView text);

// The full-text query for what the user typed: every word matched as the
// start of a word of the subject or the notes, all words required; a run of
// characters of a script without spaces as a phrase. Empty when nothing
// searchable was typed.
QString SearchQuery(const QString& typed);

// Searches the subjects and notes of the tasks of every day (never the
// recurrent templates), newest day first.
class TaskSearch {
public:
    explicit TaskSearch(TaskDatabase& db);
    ~TaskSearch();
    TaskSearch(const TaskSearch&) = delete;
    TaskSearch& operator=(const TaskSearch&) = delete;

    // How many tasks wait to have their words brought up to date.
    int PendingCount() const;
    // Brings the words of at most batch pending tasks up to date, in one
    // transaction; returns how many are still pending.
    int UpdatePending(int batch = 2000);

    // The tasks whose subject or notes hold every word of typed, newest day
    // first (then by position), at most limit of them. Pending tasks are
    // brought up to date first. Throws DatabaseError.
    QList<FoundTask> Find(const QString& typed, bool undoneOnly, int limit = 500);

private:
    TaskDatabase& db_;
};

}  // namespace tivomar
