set(CORE_SOURCES
  TaskDatabase.cpp
  DayListOps.cpp
)
set(GUI_SOURCES
)
