# Installs the built program into a scratch prefix and checks what a desktop
# needs of it. Reported as skipped when a validator is not installed.
foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(entry "${PREFIX}/share/applications/org.tivomar.Tivomar.desktop")
set(metainfo "${PREFIX}/share/metainfo/org.tivomar.Tivomar.metainfo.xml")
foreach(f "${PREFIX}/bin/tivomar" "${PREFIX}/share/icons/hicolor/scalable/apps/tivomar.svg"
          "${entry}" "${metainfo}" "${PREFIX}/share/doc/tivomar/TivomarHelp.html")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The entry's command and icon are the installed ones.
file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=tivomar" OR NOT icon STREQUAL "Icon=tivomar")
  message(FATAL_ERROR "unexpected ${exec} / ${icon}")
endif()
execute_process(COMMAND "${PREFIX}/bin/tivomar" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Tivomar ")
  message(FATAL_ERROR "the installed program does not run: ${rc} ${out}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message(FATAL_ERROR "SKIPPED: desktop-file-validate or appstreamcli is missing (scripts/setup installs them)")
endif()
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate failed")
endif()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate failed")
endif()
