set(CORE_SOURCES
  Reminders.cpp
)
set(GUI_SOURCES
  frmReminder.cpp
)
