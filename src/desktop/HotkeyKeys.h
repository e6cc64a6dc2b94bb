#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tivomar {

// One entry of the hotkey's key list: the text shown and the key's
// Windows virtual-key code, which is what "HotkeyKey" stores.
struct HotkeyKeyEntry {
    QString text;
    int keyCode = 0;
};

// The 54 keys the settings offer, in their order: "(none)", the digits,
// the letters, F1 to F12, then HOME, INSERT, PAGE DOWN, PAGE UP and END.
const std::vector<HotkeyKeyEntry>& HotkeyKeyList();

// "HotkeyMod" bits, as the settings store them.
enum HotkeyModBit : int { HotkeyAlt = 1, HotkeyControl = 2, HotkeyShift = 4, HotkeyWin = 8 };

// X11 modifier masks and the key symbol a stored combination stands for.
// The mask uses the core protocol's bits (Shift 1, Control 4, Mod1 8 for
// Alt, Mod4 64 for the Windows key).
struct X11HotkeyCombo {
    std::uint16_t modifiers = 0;
    std::uint32_t keysym = 0;
};

// Maps ("HotkeyMod", "HotkeyKey") onto an X11 combination. False when the
// pair names no combination that may be grabbed: no modifier, an unknown
// modifier bit, key 0 ("(none)") or a key code without a key symbol.
bool MapHotkeyToX11(int hotkeyMod, int hotkeyKey, X11HotkeyCombo* out);

// The same combination as the desktop portal's shortcuts name it
// ("CTRL+ALT+d", "LOGO+Page_Down"); empty where MapHotkeyToX11 refuses it.
QString PortalTriggerFor(int hotkeyMod, int hotkeyKey);
// The combination as people read it, e.g. "Ctrl+Alt+D".
QString HotkeyText(int hotkeyMod, int hotkeyKey);

}  // namespace tivomar
