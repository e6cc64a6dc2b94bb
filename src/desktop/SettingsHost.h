#pragma once

#include <QString>

namespace tivomar {

// What the settings dialog applies at once beyond writing the settings
// file: the hotkey, the autostart entry and the font script of the two
// windows that live for the whole run. The application implements it.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // Whether this desktop has a global hotkey at all (X11 only).
    virtual bool HotkeyAvailable() const = 0;
    // Claims ("HotkeyMod", "HotkeyKey") as the show hotkey; a refusal is
    // silent and leaves the combination held so far.
    virtual bool RegisterHotkeyId(int hotkeyMod, int hotkeyKey) = 0;
    // Why the stored combination is not held (another program has it),
    // empty while it is held or not wanted.
    virtual QString HotkeyRefusal() const = 0;
    // Lets go of the show hotkey.
    virtual void UnregisterShowHotkey() = 0;
    // 0 no entry, 1 the user's, 2 the system-wide one; writes "RunOnStartup".
    virtual void ApplyAutostart(int scope) = 0;
    // The font script now in RunState, on the main and tray windows, with
    // the task list drawn again.
    virtual void ApplyFontScriptToMainWindows() = 0;
};

}  // namespace tivomar
