set(CORE_SOURCES
  RecurrenceCode.cpp
)
set(GUI_SOURCES
)
