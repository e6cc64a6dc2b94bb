set(CORE_SOURCES
  TaskCommands.cpp
  SyncCommands.cpp
)
set(GUI_SOURCES
)
