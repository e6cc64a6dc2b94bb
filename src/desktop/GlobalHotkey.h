#pragma once

#include <QObject>

#include <memory>

namespace tivomar {

// A system-wide key combination that reaches the program from anywhere.
// One combination at a time; where the platform has none, nothing fails:
// Register just answers false.
class GlobalHotkey : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Claims ("HotkeyMod", "HotkeyKey"). A new combination replaces the one
    // held so far once it has been claimed; when the claim is refused (no
    // such key, or another program holds it), the earlier one stays.
    virtual bool Register(int hotkeyMod, int hotkeyKey) = 0;
    virtual void Unregister() = 0;
    virtual bool isRegistered() const = 0;
    // False where the platform has no global hotkey at all.
    virtual bool isAvailable() const { return true; }

signals:
    void activated();
    // A claim the platform answers later (the desktop portal) was refused.
    void refused();
};

// Where no global hotkey exists (offscreen, other platforms, a Wayland
// desktop without the shortcuts portal).
class NullGlobalHotkey : public GlobalHotkey {
    Q_OBJECT
public:
    using GlobalHotkey::GlobalHotkey;
    bool Register(int, int) override { return false; }
    void Unregister() override {}
    bool isRegistered() const override { return false; }
    bool isAvailable() const override { return false; }
};

// The X11 hotkey on an X11 session with a display, the desktop portal's
// shortcut on a Wayland session whose desktop offers one, the null one
// otherwise. shortcutId and description name it to the portal.
std::unique_ptr<GlobalHotkey> CreateGlobalHotkey(const QString& shortcutId, const QString& description,
                                                 QObject* parent = nullptr);

}  // namespace tivomar
