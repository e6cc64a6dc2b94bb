#pragma once

// The anchors of the start-up and idle figures: Qt windows built by hand,
// storing and reading nothing. Each prints "started" once it is up, as the
// program does of its first list, and runs until ended.

// An empty top-level widget: Qt's own start, with no text drawn.
int RunBareWindow();

// A main window of the same kinds of widgets as the program's (a menu bar,
// a row of tool buttons with icons and a date field, a titled list of a
// few rows over a text editor), filled with fixed rows: what any Qt window
// of this shape costs before it holds data of its own.
int RunBareMainWindow();
