#pragma once

namespace tevrok::platform {

// A request to end the program: from outside, SIGTERM or SIGINT on POSIX, Ctrl+C or Ctrl+Break
// in a console on Windows; from the program itself, when quitting is confirmed while a send
// runs. It does not end the program where it stands: a report being posted is finished and
// recorded, nothing new is started, and the program then ends by itself.
class Termination {
public:
    // Installs the handlers for the rest of the process. POSIX: SIGPIPE is ignored as well, so
    // that a reader of the program's output that goes away (tevrok-upload | head -1) never ends
    // a run; a write to it fails instead.
    static void watch();
    // Whether a request has arrived since the start (or the last reset()).
    static bool requested();
    // What a handler does, and the window's close; tests call it in the signal's place.
    static void request();
    static void reset();
};

} // namespace tevrok::platform
