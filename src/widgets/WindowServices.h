#pragma once

#include <functional>

class QUrl;
class QWidget;

namespace tivomar {

class Clock;
class DayListOps;
class DesktopServices;
class MessageBoxes;
class SettingsFile;
class TaskCommands;
class TaskDatabase;
class UndoHistory;
struct RunState;

// What a window may use: the data, the settings, the time, the questions
// and the desktop, plus the two things every dialog does to the main
// window. Handed to windows instead of the application object.
struct WindowServices {
    TaskDatabase& db;
    DayListOps& ops;
    UndoHistory& undo;
    // Every change of the tasks goes through here.
    TaskCommands& commands;
    SettingsFile& settings;
    Clock& clock;
    MessageBoxes& prompts;
    DesktopServices& desktop;
    RunState& run;
    // Not on top while a dialog is open, on top again (when chosen) after.
    std::function<void(bool onTop)> setMainTopmost;
    // The main window, as the owner of windows opened from elsewhere.
    std::function<QWidget*()> mainWindow;
};

// Opens a page or a mail through the desktop; says so when nothing can.
bool OpenOrSay(const WindowServices& services, const QUrl& url);

// Writes a snapshot of the database into the backup folder before a bulk
// change named by purpose ("task-cleaner"). When it cannot be written, asks
// whether to go on without one; false means do not go on. The question
// runs an event loop: callers look their rows up again afterwards.
bool SnapshotBeforeBulkChange(const WindowServices& services, const QString& purpose);

// Gives every control of form a font that covers the chosen font script.
void ApplyFontScript(QWidget* form, int fontScriptIndex);

}  // namespace tivomar
