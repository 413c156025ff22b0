#pragma once

#include <QByteArray>
#include <QString>

namespace tevrok {

// The check a downloaded update must pass before it may replace the program: an Ed25519
// detached signature (libsodium's crypto_sign_detached, the 64 signature bytes as they are) over
// the whole file, made with the key whose public half the build carries.
//
// What is checked is the content the online update read through its hold on TEVROK.NEW
// (platform::HeldFile). On Windows nobody may write, rename or delete the file while it is held,
// from the check until the update script ends the program; from then until the script's copy a
// moment later, and on other systems from the check on, whoever may write the installation
// folder could put another file in its place. Whoever may do that can replace the program
// itself as well.
class UpdateSignature {
public:
    static constexpr int signatureBytes = 64;

    // True only when publicKeyHex is a public key (64 hex digits), signature holds exactly 64
    // bytes and they are a valid signature of the whole message under that key. An empty key
    // and a malformed key or signature give false.
    static bool verify(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex);
};

} // namespace tevrok
