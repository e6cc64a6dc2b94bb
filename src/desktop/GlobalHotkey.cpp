/*
 * Chooses the global hotkey backend for the running session. On an xcb platform with a working X
 * connection it uses the X11 grab. On a Wayland platform whose desktop answers the portal probe it
 * uses the portal shortcut. Every other case gets the null hotkey, whose Register always answers
 * false.
 */
#include "desktop/GlobalHotkey.h"

#include <QGuiApplication>

#include "desktop/PortalGlobalShortcuts.h"

#ifdef TIVOMAR_HAVE_XCB
#include <xcb/xcb.h>

#include "desktop/X11GlobalHotkey.h"
#endif

namespace tivomar {

std::unique_ptr<GlobalHotkey> CreateGlobalHotkey(const QString& shortcutId, const QString& description,
                                                 QObject* parent)
{
#ifdef TIVOMAR_HAVE_XCB
    // Under other platforms (offscreen among them) the X11 interface may
    // exist without a connection.
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t* connection = x11->connection();
            // Only a live connection without an error is handed to the X11 backend. Otherwise the
            // code falls through, and because the platform is not Wayland it ends with the null
            // hotkey.
            if (connection && !xcb_connection_has_error(connection))
                return std::make_unique<X11GlobalHotkey>(connection, parent);
        }
    }
#endif
    // IsOffered blocks for up to a second while it probes the portal, so the probe runs only on
    // Wayland platforms.
    if (qGuiApp && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        && PortalGlobalShortcuts::IsOffered())
        return std::make_unique<PortalGlobalShortcuts>(shortcutId, description, parent);
    return std::make_unique<NullGlobalHotkey>(parent);
}

}  // namespace tivomar
