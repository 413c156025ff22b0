#include "ClosedPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tevrok::testing {

ClosedPort::ClosedPort()
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        ADD_FAILURE() << "socket: " << std::strerror(errno);
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "bind on 127.0.0.1: " << std::strerror(errno);
        return;
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort()
{
    release();
}

void ClosedPort::release()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

QString ClosedPort::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

} // namespace tevrok::testing
