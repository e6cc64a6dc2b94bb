set(CORE_SOURCES
  ExportDocument.cpp
  PrintExport.cpp
)
set(GUI_SOURCES
  frmPrint.cpp
)
