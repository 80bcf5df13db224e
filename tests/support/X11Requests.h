// What a test under Xvfb asks of the X server itself, beside Qt: its
// connection, atoms by name, and the close request a window manager sends.
#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace gt::test {

// The application's own X connection, or null off X11.
inline xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t x11Atom(char const* name) {
    xcb_connection_t* c = x11Connection();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t const value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// What a window manager sends to close a window (Alt+F4, the task bar's
// close): WM_PROTOCOLS with WM_DELETE_WINDOW.
inline void closeByWindowManager(xcb_window_t window) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x11Atom("WM_PROTOCOLS");
    event.data.data32[0] = x11Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x11Connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<char const*>(&event));
    xcb_flush(x11Connection());
}

}  // namespace gt::test
