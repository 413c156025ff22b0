// tevrok_https_probe URL CAFILE: fetches URL with the program's libcurl, set up for TLS as the
// program's clients are, trusting only the certificates in CAFILE, and prints libcurl's result
// ("0 No error", "60 SSL peer certificate or SSH remote key was not OK", ...). Exit status 0
// when the answer arrived, 1 when it did not, 2 for wrong arguments.
#include "net/CurlEasy.h"

#include <curl/curl.h>

#include <cstdio>

namespace {

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: tevrok_https_probe URL CAFILE\n", stderr);
        return 2;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    CURL* handle = curl_easy_init();
    if (!handle)
        return 1;
    // No proxy from the environment: the request goes to the test's server.
    CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, argv[1]);
    if (result == CURLE_OK)
        result = tevrok::CurlEasy::requireModernTls(handle);
    if (result == CURLE_OK)
        result = curl_easy_setopt(handle, CURLOPT_CAINFO, argv[2]);
    if (result == CURLE_OK)
        result = curl_easy_setopt(handle, CURLOPT_PROXY, "");
    if (result == CURLE_OK)
        result = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    if (result == CURLE_OK)
        result = curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 30000L);
    if (result == CURLE_OK)
        result = curl_easy_perform(handle);
    std::printf("%d %s\n", static_cast<int>(result), curl_easy_strerror(result));
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    return result == CURLE_OK ? 0 : 1;
}
