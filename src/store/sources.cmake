set(CORE_SOURCES
  TaskDatabase.cpp
  DayListOps.cpp
  DayCleaner.cpp
)
set(GUI_SOURCES
)
