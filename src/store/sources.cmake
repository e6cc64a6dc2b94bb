set(CORE_SOURCES
  TaskDatabase.cpp
  DayListOps.cpp
  DayCleaner.cpp
  DayListOrder.cpp
)
set(GUI_SOURCES
)
