// GLib's headers use names Qt defines as macros: no Qt header here.
#include "sync/SessionBusExit.h"

#include <gio/gio.h>

namespace tivomar {

void KeepRunningWhenSessionBusGoes()
{
    static GDBusConnection* held = nullptr;
    if (held)
        return;
    GError* error = nullptr;
    // The reference is kept: the setting belongs to this shared connection.
    held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    if (held)
        g_dbus_connection_set_exit_on_close(held, FALSE);
}

}  // namespace tivomar
