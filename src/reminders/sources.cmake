set(CORE_SOURCES
  Reminders.cpp
)
set(GUI_SOURCES
  ReminderNotifications.cpp
  ReminderSound.cpp
  frmReminder.cpp
)
