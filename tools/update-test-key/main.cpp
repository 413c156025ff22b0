// update-test-key FOLDER: the key pair of the Windows update test. scripts/build-windows makes
// a build of Tevrok.exe of its own that trusts the public half, and the test signs the build it
// serves with the secret half:
//   FOLDER/update-test-key.secret  the Ed25519 secret key, 64 bytes, readable by its owner only
//   FOLDER/update-test-key.public  the public key in hex, for TEVROK_UPDATE_PUBLIC_KEY
// A pair already in the folder is kept, so that a later build trusts the same key and compiles
// nothing again. The key never leaves the build folder and no release build carries it.
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool writeAll(int file, const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(file, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t fileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: update-test-key FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string secretPath = folder + "/update-test-key.secret";
    const std::string publicPath = folder + "/update-test-key.public";
    if (fileSize(secretPath) == crypto_sign_SECRETKEYBYTES && fileSize(publicPath) == 2 * crypto_sign_PUBLICKEYBYTES)
        return 0;
    if (sodium_init() < 0) {
        std::fprintf(stderr, "update-test-key: libsodium does not start\n");
        return 1;
    }
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), publicKey.data(), publicKey.size());

    // The secret first: a public half without its secret would be a key nobody can sign with.
    const std::string partial = secretPath + ".partial";
    const int secret = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (secret < 0 || !writeAll(secret, secretKey.data(), secretKey.size()) || ::close(secret) != 0 ||
        std::rename(partial.c_str(), secretPath.c_str()) != 0) {
        std::perror(("update-test-key: " + secretPath).c_str());
        return 1;
    }
    sodium_memzero(secretKey.data(), secretKey.size());
    std::ofstream(publicPath, std::ios::binary | std::ios::trunc) << hex.data();
    if (fileSize(publicPath) != 2 * crypto_sign_PUBLICKEYBYTES) {
        std::fprintf(stderr, "update-test-key: cannot write %s\n", publicPath.c_str());
        return 1;
    }
    return 0;
}
