#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <thread>

// A stand-in SQL Server on 127.0.0.1 that takes one connection, answers the client's
// pre-login without encryption, records the login request and hangs up. It shows what an
// ODBC driver really sends: the login, password and database as they arrived.
class TdsLoginRecorder {
public:
    struct Login {
        QString hostName; // the workstation id
        QString userName;
        QString password;
        QString database;
        std::uint32_t packetSize = 0;
    };

    TdsLoginRecorder();
    ~TdsLoginRecorder();
    TdsLoginRecorder(const TdsLoginRecorder&) = delete;
    TdsLoginRecorder& operator=(const TdsLoginRecorder&) = delete;

    int port() const { return port_; }
    // Waits for the connection to end; nullopt when no login request arrived.
    std::optional<Login> login();
    // After login(): the encryption the client's pre-login asked for (0 off, 1 on, 2 not
    // supported, 3 required), nullopt when no pre-login arrived.
    std::optional<unsigned char> preLoginEncryption() const { return preLoginEncryption_; }

private:
    void serve();

    int listener_ = -1;
    int port_ = 0;
    std::optional<Login> login_;
    std::optional<unsigned char> preLoginEncryption_;
    std::thread thread_;
};
