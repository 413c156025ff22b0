#include "platform/Termination.h"

#include <atomic>

namespace tevrok::platform {

namespace {

// Set from a signal handler or another thread: a lock-free atomic is safe to touch there.
std::atomic<bool> terminationRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

bool Termination::requested()
{
    return terminationRequested.load();
}

void Termination::request()
{
    terminationRequested.store(true);
}

void Termination::reset()
{
    terminationRequested.store(false);
}

} // namespace tevrok::platform
