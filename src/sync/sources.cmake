set(CORE_SOURCES
  SyncedTask.cpp
  TaskMerge.cpp
  VTodoMapping.cpp
  DavXml.cpp
  CalDavClient.cpp
  LocalTask.cpp
  SyncPlan.cpp
  KeptNotes.cpp
  # The sync's tables in the task database; a store file, listed here
  # until the store's own list takes it.
  ../store/SyncState.cpp
)
set(GUI_SOURCES
)
