set(CORE_SOURCES
  TaskCommands.cpp
)
set(GUI_SOURCES
)
