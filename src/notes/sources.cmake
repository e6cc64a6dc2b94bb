set(CORE_SOURCES
  RtfReader.cpp
  RtfWriter.cpp
)
set(GUI_SOURCES
  NotesPanel.cpp
)
