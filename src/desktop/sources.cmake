set(CORE_SOURCES
)
set(GUI_SOURCES
  frmPopUpMenu.cpp
)
