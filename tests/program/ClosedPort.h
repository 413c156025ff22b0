#pragma once

#include <QString>

namespace tevrok::testing {

// A port on 127.0.0.1 where nothing listens: its socket is bound, so no other program takes
// the port while the object lives, but never listening, so every connection is refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }
    // A reporting address on the port.
    QString url(const QString& path) const;
    // Lets the port go, for a server to listen on it.
    void release();

private:
    int socket_ = -1;
    int port_ = -1;
};

} // namespace tevrok::testing
