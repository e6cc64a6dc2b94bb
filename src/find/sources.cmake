set(CORE_SOURCES
  TaskSearch.cpp
)
set(GUI_SOURCES
  frmFind.cpp
)
