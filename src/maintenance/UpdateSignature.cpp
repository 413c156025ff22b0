#include "maintenance/UpdateSignature.h"

#include <sodium.h>

#include <array>
#include <mutex>

namespace tevrok {

namespace {

bool sodiumReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

} // namespace

bool UpdateSignature::verify(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex)
{
    static_assert(signatureBytes == crypto_sign_BYTES);
    if (!sodiumReady() || signature.size() != signatureBytes)
        return false;
    const QByteArray hex = publicKeyHex.trimmed().toLatin1();
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    size_t keyLength = 0;
    const char* hexEnd = nullptr;
    if (hex.size() != 2 * static_cast<qsizetype>(key.size()) ||
        sodium_hex2bin(key.data(), key.size(), hex.constData(), static_cast<size_t>(hex.size()), nullptr, &keyLength,
                       &hexEnd) != 0 ||
        keyLength != key.size() || hexEnd != hex.constData() + hex.size())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()), key.data()) == 0;
}

} // namespace tevrok
