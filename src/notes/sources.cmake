set(CORE_SOURCES
  RtfReader.cpp
  RtfToHtml.cpp
  RtfWriter.cpp
)
set(GUI_SOURCES
  NotesPanel.cpp
)
