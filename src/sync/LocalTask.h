#pragma once

#include "sync/SyncedTask.h"

namespace tivomar {

struct TaskRecord;
struct TaskIdentity;

// A stored task as the sync sees it. task must carry its notes (a Null
// notes field reads as none); categoryName is the name of its category
// (empty: none). The order within the day is the task's OrderID; the notes
// are sent as plain text (read straight from the RTF, on any thread) with
// the stored RTF beside them.
SyncedTask LocalSyncedTask(const TaskRecord& task, const TaskIdentity& identity, const QString& categoryName);

}  // namespace tivomar
