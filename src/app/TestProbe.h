#pragma once

class QObject;

namespace tivomar {

// For the tests that drive the real program through an X server: with
// TIVOMAR_PROBE set, each line "probe" on standard input is answered on
// standard output with what the windows show, so a test finds rows by
// their text and waits for what a key or click should bring about:
//   active <title>            the active window
//   modal <title>             the innermost modal window, if any
//   popup <object name> <item>  the open menu and its highlighted item
//   focus <object name> <checked>
//   drag <0|1>                a drag under way
//   row <x> <y> <w> <h> <selected> <text>...   the day list's rows
//   header <x> <y> <w> <h>    the day list's column header
//   notes <x> <y> <w> <h>     the notes editor
//   end
// Places are in the main window's coordinates; fields are tab-separated.
void InstallTestProbe(QObject* parent);

}  // namespace tivomar
