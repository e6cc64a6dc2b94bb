#pragma once

class QWidget;

namespace tivomar {

// Window-manager requests made on X11 directly, where Qt's own way has side
// effects. Each answers false (and does nothing) on other platforms.

// Asks the window manager to keep the mapped window above others, or not,
// through _NET_WM_STATE: the window is not re-created, so it neither
// flickers nor moves. False when the window is not mapped yet; its flags
// then carry the wish to the first map.
bool RequestKeptAbove(QWidget* window, bool above);

// Qt's hidden client-leader window carries the program's name; a search by
// name (xdotool, xwininfo -name, window switchers) would find that
// unmapped window instead of the main window. Its name is removed once the
// leader exists.
bool UnnameClientLeader();

}  // namespace tivomar
