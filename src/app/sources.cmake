set(CORE_SOURCES
  IniFile.cpp
  SettingsFile.cpp
  WindowPlacement.cpp
)
set(GUI_SOURCES
)
