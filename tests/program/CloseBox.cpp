// tevrok_close_box WINDOW: what a window manager does when the user clicks a window's close
// box, for the whole-program tests that run without one: it sends the window the
// WM_DELETE_WINDOW message of the ICCCM, on the X server in DISPLAY. WINDOW is the window's
// id in decimal, as xdotool prints it.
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tevrok_close_box WINDOW\n", stderr);
        return 2;
    }
    const xcb_window_t window = static_cast<xcb_window_t>(std::stoul(argv[1]));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("tevrok_close_box: cannot connect to the X server\n", stderr);
        return 1;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char*>(&message));
    xcb_generic_error_t* error = xcb_request_check(connection, sent);
    xcb_disconnect(connection);
    if (error || message.type == XCB_ATOM_NONE) {
        std::free(error);
        std::fprintf(stderr, "tevrok_close_box: cannot send to window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
