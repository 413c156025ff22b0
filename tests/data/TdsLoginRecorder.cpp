#include "data/TdsLoginRecorder.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned char preLoginType = 0x12;
constexpr unsigned char loginType = 0x10;
constexpr unsigned char replyType = 0x04;

bool readAll(int socket, char* data, std::size_t size)
{
    while (size > 0) {
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, 10000) <= 0)
            return false;
        const ssize_t got = ::recv(socket, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

// One TDS packet: its type and its body (the 8-byte header stripped).
bool readPacket(int socket, unsigned char& type, QByteArray& body)
{
    char header[8];
    if (!readAll(socket, header, sizeof header))
        return false;
    type = static_cast<unsigned char>(header[0]);
    const std::size_t length =
        std::size_t(static_cast<unsigned char>(header[2])) << 8 | static_cast<unsigned char>(header[3]);
    if (length < 8)
        return false;
    body.resize(qsizetype(length - 8));
    return readAll(socket, body.data(), length - 8);
}

std::uint16_t little16(const QByteArray& data, qsizetype at)
{
    return std::uint16_t(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
}

// A pre-login answer: server version 9.0, encryption not supported.
QByteArray preLoginReply()
{
    const QByteArray options("\x00\x00\x0B\x00\x06"
                             "\x01\x00\x11\x00\x01"
                             "\xFF"
                             "\x09\x00\x00\x00\x00\x00"
                             "\x02",
                             18);
    QByteArray packet("\x04\x01\x00\x00\x00\x00\x01\x00", 8);
    packet[0] = char(replyType);
    packet += options;
    packet[2] = char(packet.size() >> 8);
    packet[3] = char(packet.size() & 0xFF);
    return packet;
}

// The value of the pre-login's ENCRYPTION option (token 1): the options are a list of a token,
// a big-endian offset and a length, ended by 0xFF, then their values.
std::optional<unsigned char> encryptionOption(const QByteArray& body)
{
    for (qsizetype at = 0; at + 5 <= body.size() && static_cast<unsigned char>(body[at]) != 0xFF; at += 5) {
        const qsizetype offset =
            qsizetype(static_cast<unsigned char>(body[at + 1])) << 8 | static_cast<unsigned char>(body[at + 2]);
        if (body[at] == 1 && offset < body.size())
            return static_cast<unsigned char>(body[offset]);
    }
    return std::nullopt;
}

// The UTF-16 text at the offset and length of entry `index` of the login's variable part.
QString loginText(const QByteArray& body, int index)
{
    const qsizetype entry = 36 + 4 * index;
    if (body.size() < entry + 4)
        return {};
    const qsizetype offset = little16(body, entry);
    const qsizetype characters = little16(body, entry + 2);
    if (body.size() < offset + 2 * characters)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData() + offset), characters);
}

// The password goes over the wire with each byte's halves swapped and then XORed with 0xA5.
QString loginPassword(const QByteArray& body)
{
    const qsizetype entry = 36 + 4 * 2;
    const qsizetype offset = little16(body, entry);
    const qsizetype characters = little16(body, entry + 2);
    if (body.size() < offset + 2 * characters)
        return {};
    QByteArray bytes = body.mid(offset, 2 * characters);
    for (char& c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c) ^ 0xA5;
        c = char((b >> 4) | (b << 4));
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), characters);
}

} // namespace

TdsLoginRecorder::TdsLoginRecorder()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TdsLoginRecorder::~TdsLoginRecorder()
{
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::optional<TdsLoginRecorder::Login> TdsLoginRecorder::login()
{
    if (thread_.joinable())
        thread_.join();
    return login_;
}

void TdsLoginRecorder::serve()
{
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0)
        return;
    const int client = ::accept(listener_, nullptr, nullptr);
    // One connection only: a driver that tries again finds the port closed at once.
    ::close(listener_);
    listener_ = -1;
    if (client < 0)
        return;
    unsigned char type = 0;
    QByteArray body;
    if (readPacket(client, type, body) && type == preLoginType) {
        preLoginEncryption_ = encryptionOption(body);
        const QByteArray reply = preLoginReply();
        if (::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL) == reply.size())
            readPacket(client, type, body);
    }
    if (type == loginType && body.size() >= 36 + 4 * 9) {
        Login login;
        login.packetSize = std::uint32_t(little16(body, 8)) | std::uint32_t(little16(body, 10)) << 16;
        login.hostName = loginText(body, 0);
        login.userName = loginText(body, 1);
        login.password = loginPassword(body);
        login.database = loginText(body, 8);
        login_ = login;
    }
    ::close(client);
}
