#pragma once

#ifdef TIVOMAR_HAVE_XCB

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

#include "desktop/GlobalHotkey.h"

struct xcb_connection_t;

namespace tivomar {

// A passive key grab on every root window, made once for each combination
// of NumLock and CapsLock, since X11 counts those as modifiers too.
class X11GlobalHotkey : public GlobalHotkey, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11GlobalHotkey(xcb_connection_t* connection, QObject* parent = nullptr);
    ~X11GlobalHotkey() override;

    bool Register(int hotkeyMod, int hotkeyKey) override;
    void Unregister() override;
    bool isRegistered() const override { return !grabs_.empty(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint32_t root;
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };

    std::vector<std::uint8_t> keycodesFor(std::uint32_t keysym) const;
    std::uint16_t numLockMask() const;
    void ungrab(const std::vector<Grab>& grabs);

    xcb_connection_t* connection_;
    std::vector<Grab> grabs_;
    std::vector<std::uint8_t> keycodes_;
    std::uint16_t modifiers_ = 0;
    int heldMod_ = 0;
    int heldKey_ = 0;
};

}  // namespace tivomar

#endif
