/*
 * Claims a global key combination on X11 with passive key grabs on every screen's root window, and
 * turns each matching key press into the activated signal. Register maps the program's modifier
 * and key codes to an X11 keysym and modifier mask and finds every keycode carrying that keysym.
 * It then grabs each keycode with each CapsLock and NumLock variant, and one refused grab undoes
 * the whole attempt. The held grabs, keycodes and mask are what the event filter matches presses
 * against; Unregister and the destructor release them.
 */
#include "desktop/X11GlobalHotkey.h"

#ifdef TIVOMAR_HAVE_XCB

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "desktop/HotkeyKeys.h"

namespace tivomar {

namespace {

constexpr std::uint32_t kXkNumLock = 0xff7f;
// Used when NumLock's modifier bit cannot be read from the server's modifier map.
constexpr std::uint16_t kFallbackNumLock = XCB_MOD_MASK_2;
// The modifiers that tell one combination from another; locks and the
// level-three shift are left out so that they do not matter.
constexpr std::uint16_t kComparedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

template <typename Reply>
struct FreeReply {
    // xcb replies are allocated with malloc, so they are released with free.
    void operator()(Reply* r) const { std::free(r); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

}  // namespace

X11GlobalHotkey::X11GlobalHotkey(xcb_connection_t* connection, QObject* parent)
    : GlobalHotkey(parent), connection_(connection)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotkey::~X11GlobalHotkey()
{
    // The application may already be gone when this object dies; the grabs are still released over
    // the connection.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    Unregister();
}

std::vector<std::uint8_t> X11GlobalHotkey::keycodesFor(std::uint32_t keysym) const
{
    std::vector<std::uint8_t> found;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // For example, a server with keycodes 8 to 255 gives 248 rows, fetched in one request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    // A failed request gives no keycodes, which Register takes as a key it cannot grab.
    if (!reply)
        return found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perKey = reply->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
        // The unshifted symbol of the first and of the second group, so a
        // Latin letter is found on a layout pair such as "ru,us" too.
        for (int col = 0; col < perKey && col <= 2; col += 2) {
            // Row i is keycode min_keycode + i, with perKey symbols per row, so column 2 holds the
            // second group's unshifted symbol.
            if (syms[i * perKey + col] == keysym) {
                found.push_back(static_cast<std::uint8_t>(setup->min_keycode + i));
                break;
            }
        }
    }
    return found;
}

std::uint16_t X11GlobalHotkey::numLockMask() const
{
    const std::vector<std::uint8_t> numLock = keycodesFor(kXkNumLock);
    ReplyPtr<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    // With no NumLock key on the layout, or no modifier map, the fallback bit is used.
    if (!reply || numLock.empty())
        return kFallbackNumLock;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // Eight rows: Shift, Lock, Control and Mod1 to Mod5. The row holding a NumLock keycode gives
    // its bit; for example, row 4 gives 1 << 4, the Mod2 mask.
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[mod * perModifier + k];
            if (code && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                return static_cast<std::uint16_t>(1u << mod);
        }
    }
    return kFallbackNumLock;
}

bool X11GlobalHotkey::Register(int hotkeyMod, int hotkeyKey)
{
    // A combination already held is kept without grabbing again.
    if (isRegistered() && hotkeyMod == heldMod_ && hotkeyKey == heldKey_)
        return true;
    X11HotkeyCombo combo;
    if (!MapHotkeyToX11(hotkeyMod, hotkeyKey, &combo))
        return false;
    const std::vector<std::uint8_t> keycodes = keycodesFor(combo.keysym);
    if (keycodes.empty())
        return false;

    const std::uint16_t numLock = numLockMask();
    // The combination with each lock state, so the hotkey fires whether CapsLock or NumLock is on.
    const std::uint16_t lockVariants[] = {0, XCB_MOD_MASK_LOCK, numLock,
                                          static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK)};
    std::vector<Grab> made;
    std::vector<xcb_void_cookie_t> cookies;
    // For example, one screen, two keycodes and four lock variants make eight grab requests, all
    // sent before any reply is awaited.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem;
         xcb_screen_next(&it)) {
        for (std::uint8_t keycode : keycodes) {
            for (std::uint16_t lock : lockVariants) {
                const Grab g{it.data->root, keycode, static_cast<std::uint16_t>(combo.modifiers | lock)};
                cookies.push_back(xcb_grab_key_checked(connection_, 1, g.root, g.modifiers, g.keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                made.push_back(g);
            }
        }
    }
    // BadAccess on any of them means another client holds the combination.
    bool refused = false;
    std::vector<Grab> held;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) {
            refused = true;
            std::free(error);
        } else {
            held.push_back(made[i]);
        }
    }
    // Only this attempt's successful grabs are released; the combination held before stays held.
    if (refused) {
        ungrab(held);
        return false;
    }
    ungrab(grabs_);
    grabs_ = std::move(held);
    keycodes_ = keycodes;
    modifiers_ = combo.modifiers;
    heldMod_ = hotkeyMod;
    heldKey_ = hotkeyKey;
    return true;
}

void X11GlobalHotkey::Unregister()
{
    ungrab(grabs_);
    grabs_.clear();
    keycodes_.clear();
    modifiers_ = 0;
    heldMod_ = heldKey_ = 0;
}

void X11GlobalHotkey::ungrab(const std::vector<Grab>& grabs)
{
    if (grabs.empty())
        return;
    // Waited for, so that the combination is free for others on return.
    xcb_void_cookie_t last{};
    for (const Grab& g : grabs)
        last = xcb_ungrab_key_checked(connection_, g.keycode, g.root, g.modifiers);
    std::free(xcb_request_check(connection_, last));
}

bool X11GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (grabs_.empty() || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client; masking it treats such presses like real
    // ones.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Only Shift, Control, Mod1 and Mod4 are compared, so a press with CapsLock or NumLock on
    // still matches.
    if ((key->state & kComparedModifiers) != modifiers_
        || std::find(keycodes_.begin(), keycodes_.end(), key->detail) == keycodes_.end())
        return false;
    // Answered after the native event is done with, never inside it.
    QMetaObject::invokeMethod(this, &GlobalHotkey::activated, Qt::QueuedConnection);
    // Returning true consumes the press, so Qt does not also deliver it to a window.
    return true;
}

}  // namespace tivomar

#endif
