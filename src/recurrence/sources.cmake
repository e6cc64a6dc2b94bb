set(CORE_SOURCES
  Recurrence.cpp
  RecurrenceCode.cpp
)
set(GUI_SOURCES
  frmAddTaskRecurrent.cpp
  frmRecursiveTasks.cpp
)
