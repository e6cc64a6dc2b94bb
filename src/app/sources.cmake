set(CORE_SOURCES
)
set(GUI_SOURCES
  Application.cpp
  Application_Rollover.cpp
  Application_Windows.cpp
  DataCommands.cpp
)
