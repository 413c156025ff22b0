#pragma once

namespace tevrok::platform {

// COM initialised as a single-threaded apartment on the thread that creates this object, for
// as long as it lives. The window's thread holds one for the whole run: the shell link and
// the shell's "open" need it. On POSIX systems there is no COM and the object does nothing.
class ComApartment {
public:
    ComApartment();
    // Windows uninitialises COM here; the POSIX half's does nothing.
    ~ComApartment(); // NOLINT(performance-trivially-destructible)
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // Whether COM is usable on this thread (on Windows: initialised here, or already
    // initialised as a single-threaded apartment). Always true on POSIX systems.
    bool initialised() const { return initialised_; }

private:
    bool initialised_ = false;
    [[maybe_unused]] bool mustUninitialise_ = false; // Windows only
};

} // namespace tevrok::platform
