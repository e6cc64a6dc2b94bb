#pragma once

#include <QDate>

namespace tivomar {

class TaskDatabase;

// What a clean removed: the tasks, and the days that had any.
struct CleanResult {
    int tasks = 0;
    int lists = 0;
};

// Deletes every task dated first..last (both included), done or not, notes
// and templates alike, in one transaction. A reversed or invalid range
// removes nothing. Engine errors are thrown as DatabaseError.
CleanResult RemoveDayRange(TaskDatabase& db, const QDate& first, const QDate& last);

}  // namespace tivomar
