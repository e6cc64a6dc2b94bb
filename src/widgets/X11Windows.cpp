/*
 * On an X11 session, talks to the X server directly through Qt's XCB connection. RequestKeptAbove
 * sends an EWMH _NET_WM_STATE client message to the window's root, and UnnameClientLeader deletes
 * the name properties of the client-leader window named by a top-level window's WM_CLIENT_LEADER.
 * The helpers return a connection or "none" value on failure, which both callers turn into false.
 * Without TIVOMAR_HAVE_XCB both functions only return false.
 */
#include "widgets/X11Windows.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef TIVOMAR_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace tivomar {

#ifdef TIVOMAR_HAVE_XCB
namespace {

// Null unless the platform is xcb and its connection is free of errors.
xcb_connection_t* x11Connection()
{
    // Under other platforms (offscreen among them) the X11 interface may
    // exist without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // XCB replies are allocated with malloc and freed with std::free; only_if_exists is 0, so the
    // atom is created when missing and NONE comes only from a failed reply.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The root of the window's screen, read from its geometry; state requests are sent there.
xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    return g ? g->root : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace
#endif

bool RequestKeptAbove(QWidget* window, bool above)
{
#ifdef TIVOMAR_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    QWindow* handle = window ? window->windowHandle() : nullptr;
    // Without a native, visible window no request is sent.
    if (!c || !handle || !handle->handle() || !window->isVisible())
        return false;
    const auto id = static_cast<xcb_window_t>(handle->winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t aboveAtom = atom(c, "_NET_WM_STATE_ABOVE");
    if (root == XCB_WINDOW_NONE || state == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE)
        return false;
    // A _NET_WM_STATE change request as EWMH window managers take it: remove (0)
    // or add (1), from a normal application (source 1).
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    // data32[2] names no second property and data32[3] is the source indication.
    event.data.data32[0] = above ? 1 : 0;
    event.data.data32[1] = aboveAtom;
    event.data.data32[2] = 0;
    event.data.data32[3] = 1;
    // Propagation off, with the substructure masks EWMH window managers listen on at the root.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // Flushed so the request leaves now rather than at Qt's next flush.
    xcb_flush(c);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(above);
    return false;
#endif
}

bool UnnameClientLeader()
{
#ifdef TIVOMAR_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const xcb_atom_t leaderAtom = atom(c, "WM_CLIENT_LEADER");
    // Windows without a native handle are skipped.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->handle())
            continue;
        // One 32-bit item of type WINDOW is read from the property.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c,
                                   xcb_get_property(c, 0, static_cast<xcb_window_t>(w->winId()), leaderAtom,
                                                    XCB_ATOM_WINDOW, 0, 1),
                                   nullptr),
            &std::free);
        // A missing property, another format or fewer than 4 bytes skip the window.
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
            continue;
        const xcb_window_t leader = *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
        // A window that names itself as leader keeps its name, as it is the visible one.
        if (leader == XCB_WINDOW_NONE || leader == static_cast<xcb_window_t>(w->winId()))
            continue;
        // Both the WM_NAME and _NET_WM_NAME properties go; the function returns after the first
        // leader it finds.
        xcb_delete_property(c, leader, XCB_ATOM_WM_NAME);
        xcb_delete_property(c, leader, atom(c, "_NET_WM_NAME"));
        xcb_flush(c);
        return true;
    }
#endif
    return false;
}

}  // namespace tivomar
