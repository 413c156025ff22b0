#include "net/CurlEasy.h"

#include <mutex>

namespace tevrok {

bool CurlEasy::libraryReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

bool CurlEasy::append(HeaderList& list, const char* header)
{
    curl_slist* extended = curl_slist_append(list.get(), header);
    if (!extended)
        return false;
    // The appended list starts with the old head, or is the first entry: one owner for it.
    static_cast<void>(list.release());
    list.reset(extended);
    return true;
}

CURLcode CurlEasy::requireModernTls(CURL* handle)
{
    return curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
}

FailureText::Cause CurlEasy::causeOf(CURLcode code, long systemError)
{
    using Cause = FailureText::Cause;
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return FailureText::ofSystemError(static_cast<int>(systemError));
    case CURLE_OPERATION_TIMEDOUT:
        return Cause::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Cause::HostUnknown;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return Cause::SecureConnection;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return Cause::ConnectionBroken;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Cause::BadAddress;
    default:
        return Cause::Unknown;
    }
}

QString CurlEasy::failureText(const QString& failed, CURLcode code, long systemError, const char* detail)
{
    const QString original =
        detail && detail[0] ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
    return FailureText::sentence(failed, causeOf(code, systemError), original);
}

} // namespace tevrok
