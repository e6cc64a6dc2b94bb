#pragma once

namespace tivomar {

class TaskDatabase;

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

}  // namespace tivomar
