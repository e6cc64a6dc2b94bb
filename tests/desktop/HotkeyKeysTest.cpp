/*
 * Tests the hotkey tables and conversions. HotkeyKeyList gives the offered keys and their key
 * codes. MapHotkeyToX11 turns a modifier bitmask and key code into an X11 modifier mask and
 * keysym. PortalTriggerFor turns the same pair into a portal trigger string. The tests use
 * modifier bits 1 Alt, 2 Control, 4 Shift and 8 for the logo key, and any other bit, no modifier
 * or a key outside the list is refused. On the offscreen platform the factory gives a hotkey that
 * never registers.
 */
#include <gtest/gtest.h>

#include <set>

#include "desktop/GlobalHotkey.h"
#include "desktop/HotkeyKeys.h"

using namespace tivomar;

TEST(HotkeyKeyList, HasTheOfferedKeysInOrderWithTheirCodes)
{
    const auto& keys = HotkeyKeyList();
    // 54 keys = "(none)", 10 digits, 26 letters, F1 to F12, and 5 navigation keys.
    ASSERT_EQ(keys.size(), 54u);
    struct Probe {
        std::size_t index;
        const char* text;
        int code;
    };
    // Letters are shown in lower case but carry the upper-case character code, so "a" is 65.
    const Probe probes[] = {
        {0, "(none)", 0},   {1, "0", 48},      {10, "9", 57},         {11, "a", 65},      {14, "d", 68},
        {29, "s", 83},      {36, "z", 90},     {37, "F1", 112},       {48, "F12", 123},   {49, "HOME", 36},
        {50, "INSERT", 45}, {51, "PAGE DOWN", 34}, {52, "PAGE UP", 33}, {53, "END", 35},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(keys[p.index].text, QString::fromLatin1(p.text)) << p.index;
        EXPECT_EQ(keys[p.index].keyCode, p.code) << p.index;
    }
    // Codes must be distinct, because a stored code has to map back to a single key.
    std::set<int> codes;
    for (const auto& k : keys)
        codes.insert(k.keyCode);
    EXPECT_EQ(codes.size(), keys.size()) << "a key code is offered twice";
}

TEST(HotkeyToX11, MapsModifierBitsAndKeyCodes)
{
    // X11: Shift 1, Control 4, Mod1 (Alt) 8, Mod4 (Super) 64.
    struct Case {
        int mod, key;
        bool ok;
        unsigned modifiers, keysym;
    };
    // For example, the default {3, 68}: 3 is Alt (1) plus Control (2), which become X11's 8 and 4,
    // and 68 becomes the keysym 'd'.
    const Case cases[] = {
        {3, 68, true, 4 | 8, 'd'},            // the default, Control+Alt+D
        {5, 70, true, 8 | 1, 'f'},            // Alt+Shift+F
        {7, 48, true, 1 | 4 | 8, '0'},
        {2, 57, true, 4, '9'},
        {4, 90, true, 1, 'z'},
        {1, 112, true, 8, 0xffbe},            // F1
        {1, 123, true, 8, 0xffc9},            // F12
        {2, 36, true, 4, 0xff50},             // Home
        {2, 45, true, 4, 0xff63},             // Insert
        {2, 34, true, 4, 0xff56},             // Page Down
        {2, 33, true, 4, 0xff55},             // Page Up
        {2, 35, true, 4, 0xff57},             // End
        {8 | 2, 68, true, 64 | 4, 'd'},       // the Windows key
        {3, 0, false, 0, 0},                  // "(none)"
        {0, 68, false, 0, 0},                 // no modifier: never the plain key
        {-1, 68, false, 0, 0},
        {16 | 3, 68, false, 0, 0},            // an unknown modifier bit
        {3, 97, false, 0, 0},                 // a code no list offers
        {3, 124, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The result is filled with junk values first, so a successful mapping must write both
        // fields. The fields are only compared when the mapping succeeds.
        X11HotkeyCombo combo{0xffff, 0xdead};
        EXPECT_EQ(MapHotkeyToX11(c.mod, c.key, &combo), c.ok) << c.mod << "/" << c.key;
        if (c.ok) {
            EXPECT_EQ(combo.modifiers, c.modifiers) << c.mod << "/" << c.key;
            EXPECT_EQ(combo.keysym, c.keysym) << c.mod << "/" << c.key;
        }
    }
}

TEST(HotkeyToX11, EveryOfferedKeyButNoneHasAKeySymbol)
{
    // Control (2) with each listed key must succeed except code 0, and a null result pointer must
    // be accepted.
    for (const auto& k : HotkeyKeyList())
        EXPECT_EQ(MapHotkeyToX11(2, k.keyCode, nullptr), k.keyCode != 0) << k.text.toStdString();
}

TEST(HotkeyToPortal, TriggersAreNamedAsTheShortcutsAskAndRefusedPairsGiveNone)
{
    // Modifiers are named in the order CTRL, ALT, SHIFT, LOGO, so 15 names all four. Letters
    // appear in lower case, and other keys use names such as Page_Down. A refused pair gives an
    // empty string.
    struct Case { int mod; int key; const char* trigger; };
    const Case cases[] = {
        {3, 68, "CTRL+ALT+d"},          {2 | 4, 49, "CTRL+SHIFT+1"},
        {8, 112, "LOGO+F1"},            {1, 123, "ALT+F12"},
        {2, 34, "CTRL+Page_Down"},      {2, 33, "CTRL+Page_Up"},
        {15, 36, "CTRL+ALT+SHIFT+LOGO+Home"},
        {2, 45, "CTRL+Insert"},         {2, 35, "CTRL+End"},
        {0, 68, ""},                    {3, 0, ""},
        {16 | 3, 68, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalTriggerFor(c.mod, c.key), QLatin1String(c.trigger)) << c.mod << "/" << c.key;
}

TEST(GlobalHotkeyFactory, OffscreenHasNoHotkeyAndNothingFails)
{
    // The test program runs on the offscreen platform.
    auto hotkey = tivomar::CreateGlobalHotkey(QStringLiteral("show"), QStringLiteral("Show"));
    ASSERT_NE(dynamic_cast<tivomar::NullGlobalHotkey*>(hotkey.get()), nullptr);
    EXPECT_FALSE(hotkey->Register(3, 68));
    EXPECT_FALSE(hotkey->isRegistered());
    hotkey->Unregister();
}
