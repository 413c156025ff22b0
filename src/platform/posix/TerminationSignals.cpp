#include "platform/Termination.h"

#include <csignal>

namespace tevrok::platform {

namespace {

extern "C" void noteTermination(int)
{
    Termination::request();
}

} // namespace

void Termination::watch()
{
    struct sigaction action = {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the exchange under way is finished, not broken off.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace tevrok::platform
