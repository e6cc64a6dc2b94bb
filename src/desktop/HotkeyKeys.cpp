/*
 * Translates the stored hotkey pair, modifier bits plus a Windows virtual-key code, into the forms
 * other code needs: an X11 modifier mask and key symbol, the portal's trigger string, and readable
 * text. MapHotkeyToX11 is the single validity check. PortalTriggerFor starts from its result, and
 * HotkeyText looks the key up in the list that the settings offer, which is built once.
 */
#include "desktop/HotkeyKeys.h"

#include <QStringList>

namespace tivomar {

namespace {

// Core protocol modifier bits.
constexpr std::uint16_t kShiftMask = 1 << 0;
constexpr std::uint16_t kControlMask = 1 << 2;
constexpr std::uint16_t kMod1Mask = 1 << 3;  // Alt
constexpr std::uint16_t kMod4Mask = 1 << 6;  // Super, the Windows key

// Key symbols from X11's keysymdef.h for the keys that have no ASCII symbol.
constexpr std::uint32_t kXkHome = 0xff50;
constexpr std::uint32_t kXkPrior = 0xff55;  // Page Up
constexpr std::uint32_t kXkNext = 0xff56;   // Page Down
constexpr std::uint32_t kXkEnd = 0xff57;
constexpr std::uint32_t kXkInsert = 0xff63;
constexpr std::uint32_t kXkF1 = 0xffbe;

// Windows virtual-key codes of the keys above.
constexpr int kVkPageUp = 33;
constexpr int kVkPageDown = 34;
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkInsert = 45;
constexpr int kVkF1 = 112;
constexpr int kVkF12 = 123;

// Returns 0 for a code that has no key symbol, which MapHotkeyToX11 treats as refusal. Digits map
// to themselves, and letters are lower-cased, so 'D' (68) becomes 'd' (100). F1 to F12 are
// contiguous in both schemes, so F5 (116) becomes 0xffbe + 4.
std::uint32_t keysymForKeyCode(int vk)
{
    if (vk >= '0' && vk <= '9')
        return static_cast<std::uint32_t>(vk);
    // The letters' codes are those of the capitals; X11 names the key by
    // its unshifted, lower-case symbol.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<std::uint32_t>(vk - 'A' + 'a');
    if (vk >= kVkF1 && vk <= kVkF12)
        return kXkF1 + static_cast<std::uint32_t>(vk - kVkF1);
    switch (vk) {
    case kVkPageUp: return kXkPrior;
    case kVkPageDown: return kXkNext;
    case kVkEnd: return kXkEnd;
    case kVkHome: return kXkHome;
    case kVkInsert: return kXkInsert;
    default: return 0;
    }
}

std::vector<HotkeyKeyEntry> buildKeyList()
{
    std::vector<HotkeyKeyEntry> keys;
    // 54 = one "(none)" entry + 10 digits + 26 letters + 12 function keys + 5 navigation keys.
    keys.reserve(54);
    keys.push_back({QStringLiteral("(none)"), 0});
    for (int d = 0; d <= 9; ++d)
        keys.push_back({QString::number(d), '0' + d});
    for (char c = 'a'; c <= 'z'; ++c)
        keys.push_back({QString(QLatin1Char(c)), c - 'a' + 'A'});
    for (int f = 1; f <= 12; ++f)
        keys.push_back({QStringLiteral("F%1").arg(f), kVkF1 + f - 1});
    keys.push_back({QStringLiteral("HOME"), kVkHome});
    keys.push_back({QStringLiteral("INSERT"), kVkInsert});
    keys.push_back({QStringLiteral("PAGE DOWN"), kVkPageDown});
    keys.push_back({QStringLiteral("PAGE UP"), kVkPageUp});
    keys.push_back({QStringLiteral("END"), kVkEnd});
    return keys;
}

}  // namespace

const std::vector<HotkeyKeyEntry>& HotkeyKeyList()
{
    // The list is built on the first call only; the function-local static gives one shared
    // instance.
    static const std::vector<HotkeyKeyEntry> keys = buildKeyList();
    return keys;
}

bool MapHotkeyToX11(int hotkeyMod, int hotkeyKey, X11HotkeyCombo* out)
{
    // A grab without a modifier would take the plain key from every program.
    if (hotkeyMod <= 0 || (hotkeyMod & ~(HotkeyAlt | HotkeyControl | HotkeyShift | HotkeyWin)) != 0)
        return false;
    const std::uint32_t keysym = keysymForKeyCode(hotkeyKey);
    if (keysym == 0)
        return false;
    std::uint16_t mask = 0;
    if (hotkeyMod & HotkeyAlt)
        mask |= kMod1Mask;
    if (hotkeyMod & HotkeyControl)
        mask |= kControlMask;
    if (hotkeyMod & HotkeyShift)
        mask |= kShiftMask;
    if (hotkeyMod & HotkeyWin)
        mask |= kMod4Mask;
    // out may be null when the caller only needs to know whether the pair is valid.
    if (out)
        *out = {mask, keysym};
    return true;
}

QString PortalTriggerFor(int hotkeyMod, int hotkeyKey)
{
    X11HotkeyCombo combo;
    if (!MapHotkeyToX11(hotkeyMod, hotkeyKey, &combo))
        return {};
    QStringList parts;
    // Modifiers are listed in a fixed order, Ctrl, Alt, Shift, Logo, whatever their bit order.
    if (hotkeyMod & HotkeyControl)
        parts << QStringLiteral("CTRL");
    if (hotkeyMod & HotkeyAlt)
        parts << QStringLiteral("ALT");
    if (hotkeyMod & HotkeyShift)
        parts << QStringLiteral("SHIFT");
    if (hotkeyMod & HotkeyWin)
        parts << QStringLiteral("LOGO");
    // Keys are named by their key symbol's name.
    QString key;
    // Symbols below 0x80 are the digits and lower-case letters and are written as themselves. Mod
    // 3 with key 68 gives "CTRL+ALT+d".
    if (combo.keysym < 0x80) {
        key = QString(QLatin1Char(static_cast<char>(combo.keysym)));
    } else if (combo.keysym >= kXkF1 && combo.keysym < kXkF1 + 12) {
        key = QStringLiteral("F%1").arg(combo.keysym - kXkF1 + 1);
    } else {
        switch (combo.keysym) {
        case kXkHome: key = QStringLiteral("Home"); break;
        case kXkPrior: key = QStringLiteral("Page_Up"); break;
        case kXkNext: key = QStringLiteral("Page_Down"); break;
        case kXkEnd: key = QStringLiteral("End"); break;
        case kXkInsert: key = QStringLiteral("Insert"); break;
        default: return {};
        }
    }
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString HotkeyText(int hotkeyMod, int hotkeyKey)
{
    QString text;
    if (hotkeyMod & HotkeyControl)
        text += QStringLiteral("Ctrl+");
    if (hotkeyMod & HotkeyAlt)
        text += QStringLiteral("Alt+");
    if (hotkeyMod & HotkeyShift)
        text += QStringLiteral("Shift+");
    if (hotkeyMod & HotkeyWin)
        text += QStringLiteral("Super+");
    // Single-character entries are shown upper-cased, so key 68 reads "D". A code that is not in
    // the list is shown as its number, for example mod 2 with key 200 gives "Ctrl+200".
    for (const HotkeyKeyEntry& k : HotkeyKeyList()) {
        if (k.keyCode == hotkeyKey && hotkeyKey != 0)
            return text + (k.text.size() == 1 ? k.text.toUpper() : k.text);
    }
    return text + QString::number(hotkeyKey);
}

}  // namespace tivomar
