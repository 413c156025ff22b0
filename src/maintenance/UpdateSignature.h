#pragma once

#include <QByteArray>
#include <QString>

namespace tevrok {

// The check a downloaded update must pass before it may replace the program: an Ed25519
// detached signature (libsodium's crypto_sign_detached, the 64 signature bytes as they are) over
// the whole file, made with the key whose public half the build carries.
class UpdateSignature {
public:
    static constexpr int signatureBytes = 64;

    // True only when publicKeyHex is a public key (64 hex digits), signature holds exactly 64
    // bytes and they are a valid signature of the whole file at filePath under that key. An
    // empty key, a malformed key or signature and a file that cannot be read all give false.
    static bool verifyFile(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex);
    static bool verify(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex);
};

} // namespace tevrok
