set(CORE_SOURCES
  ExportDocument.cpp
  PrintExport.cpp
  ICalendar.cpp
)
set(GUI_SOURCES
  frmPrint.cpp
)
