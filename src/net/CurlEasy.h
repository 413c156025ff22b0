#pragma once

#include "runtime/FailureText.h"

#include <QString>

#include <curl/curl.h>

#include <memory>

namespace tevrok {

// What the program's HTTP clients (the report's POST, the update's GET) share of libcurl: the
// library's one-time start and owners for an easy handle and a header list.
class CurlEasy {
public:
    struct HandleDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct HeaderListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    using Handle = std::unique_ptr<CURL, HandleDeleter>;
    using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

    // curl_global_init, once per process (it must not run while another thread uses libcurl);
    // the cleanup is left to the process's end. False when the library could not start.
    static bool libraryReady();
    // Adds one header line; false when libcurl could not.
    static bool append(HeaderList& list, const char* header);
    // Asks for TLS 1.2 or later on the handle's HTTPS connections, outright: Windows 7's
    // Schannel leaves TLS 1.2 off for a program that does not name it, and offers TLS 1.0 alone.
    static CURLcode requireModernTls(CURL* handle);

    // The cause of a transfer's failure. A connection that could not be made is told apart by
    // the system's error of the connect (CURLINFO_OS_ERRNO: refused, unreachable, timed out).
    static FailureText::Cause causeOf(CURLcode code, long systemError = 0);
    // The operator's sentence for a failed transfer (see FailureText::sentence): failed, the
    // cause and libcurl's own text, the handle's error buffer when it holds one.
    static QString failureText(const QString& failed, CURLcode code, long systemError, const char* detail);
};

} // namespace tevrok
