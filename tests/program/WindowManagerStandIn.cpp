// tevrok_window_manager: what a window manager does for the windows of the X server in DISPLAY,
// for the whole-program tests that run without one.
//   tevrok_window_manager close WINDOW
//       the user clicked the window's close box: the window gets the WM_DELETE_WINDOW message
//       of the ICCCM. WINDOW is the window's id in decimal, as xdotool prints it.
//   tevrok_window_manager workarea X Y WIDTH HEIGHT
//       a taskbar takes part of the screen: the root window's _NET_WORKAREA names the rest,
//       and _NET_SUPPORTED says that it is kept, as a window manager of the EWMH has them.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

int close(xcb_connection_t* connection, const char* windowId)
{
    const xcb_window_t window = static_cast<xcb_window_t>(std::stoul(windowId));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_generic_error_t* error = xcb_request_check(connection, sent);
    if (error || message.type == XCB_ATOM_NONE) {
        std::free(error);
        std::fprintf(stderr, "tevrok_window_manager: cannot send to window %s\n", windowId);
        return 1;
    }
    return 0;
}

int setWorkArea(xcb_connection_t* connection, char** values)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::uint32_t area[4];
    for (int i = 0; i < 4; ++i)
        area[i] = static_cast<std::uint32_t>(std::stoul(values[i]));
    const xcb_atom_t workArea = atom(connection, "_NET_WORKAREA");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, workArea, XCB_ATOM_CARDINAL, 32, 4, area);
    const xcb_void_cookie_t supported = xcb_change_property_checked(
        connection, XCB_PROP_MODE_REPLACE, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &workArea);
    xcb_generic_error_t* error = xcb_request_check(connection, supported);
    if (error) {
        std::free(error);
        std::fputs("tevrok_window_manager: cannot set the work area\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool closing = argc == 3 && std::strcmp(argv[1], "close") == 0;
    const bool workArea = argc == 6 && std::strcmp(argv[1], "workarea") == 0;
    if (!closing && !workArea) {
        std::fputs("usage: tevrok_window_manager close WINDOW | workarea X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("tevrok_window_manager: cannot connect to the X server\n", stderr);
        return 1;
    }
    const int status = closing ? close(connection, argv[2]) : setWorkArea(connection, argv + 2);
    xcb_disconnect(connection);
    return status;
}
