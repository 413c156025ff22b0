#include "reporting/PlatformTransport.h"

#include "reporting/CurlEasy.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace tevrok {

namespace {

using EasyHandle = CurlEasy::Handle;
using HeaderList = CurlEasy::HeaderList;

size_t appendToBuffer(char* data, size_t size, size_t count, void* buffer)
{
    // No exception may cross libcurl's C frames; a short count makes the transfer fail.
    try {
        static_cast<QByteArray*>(buffer)->append(data, static_cast<qsizetype>(size * count));
        return size * count;
    } catch (...) {
        return 0;
    }
}

// Watches a transfer for progress: the call fails once no byte has gone either way for the stall
// time after the connection stood (connecting has a limit of its own). libcurl calls it about
// once a second, and at every movement.
struct StallWatch {
    CURL* handle;
    std::chrono::steady_clock::duration limit;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
};

int checkProgress(void* watchPointer, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& watch = *static_cast<StallWatch*>(watchPointer);
    const auto now = std::chrono::steady_clock::now();
    curl_off_t connectTime = 0;
    const bool connected =
        curl_easy_getinfo(watch.handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
    if (!connected || downloaded != watch.lastDown || uploaded != watch.lastUp) {
        watch.lastDown = downloaded;
        watch.lastUp = uploaded;
        watch.lastProgress = now;
        return 0;
    }
    return now - watch.lastProgress >= watch.limit ? 1 : 0;
}

bool hasScheme(const QString& url)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(url).hasMatch();
}

bool append(HeaderList& list, const QByteArray& header)
{
    return CurlEasy::append(list, header.constData());
}

} // namespace

PlatformTransport::PlatformTransport(std::chrono::seconds connectTimeout, std::chrono::seconds stallTimeout)
    : connectTimeout_(connectTimeout), stallTimeout_(stallTimeout)
{
}

bool PlatformTransport::post(const QString& url, const QString& apiKey, QString& responseText,
                             QIODevice& jsonToSend) const
{
    // Without a scheme libcurl would guess one; the platform's address is always written out.
    if (url.isEmpty() || !hasScheme(url))
        return false;
    // A line break would end the header and start another one of the key's making.
    if (apiKey.contains(QLatin1Char('\r')) || apiKey.contains(QLatin1Char('\n')))
        return false;
    if (!jsonToSend.isReadable())
        return false;
    const QByteArray body = jsonToSend.readAll();
    if (!CurlEasy::libraryReady())
        return false;

    EasyHandle curl(curl_easy_init());
    if (!curl)
        return false;

    HeaderList headers;
    if (!append(headers, "Content-Type: Application/json;charset=UTF-8") ||
        // The header goes out even with an empty key ("name;" is curl's form of an empty header).
        !append(headers, apiKey.isEmpty() ? QByteArray("apikey;") : "apikey: " + apiKey.toUtf8()) ||
        !append(headers, "User-Agent: PostmanRuntime/7.32.2") ||
        // No "Expect: 100-continue" round trip, whatever the body's size.
        !append(headers, "Expect:"))
        return false;

    const QByteArray address = url.toUtf8();
    QByteArray answer;
    CURL* handle = curl.get();
    StallWatch stallWatch{handle, stallTimeout_};
    bool configured =
        curl_easy_setopt(handle, CURLOPT_URL, address.constData()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        // libcurl writes this text as the Accept-Encoding header exactly as given and decodes
        // the answer's content encodings it knows (gzip, deflate and, where built with it,
        // brotli). An answer in an encoding it cannot decode counts as a body that could not
        // be read.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate,br") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
        // Redirects are followed the way browsers and most clients do it: a 301, 302 or 303
        // answer to the POST is followed with a GET, a 307 or 308 repeats the POST with its
        // body (libcurl's default rules).
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.count())) == CURLE_OK &&
        // Sending the request, waiting for the answer and reading it end the call only when
        // nothing moves for the stall time; a slow but moving answer is still waited for.
        // (libcurl's own low-speed limit averages over a few seconds, so it would let the
        // first bytes of a transfer hide a stall behind them.)
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkProgress) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stallWatch) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        // The program takes no settings from the environment, so a proxy named in http_proxy
        // and the like is not used either: the report goes straight to the address configured.
        curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK &&
        // Time-outs without SIGALRM: the program and its tests have other threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendToBuffer) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer) == CURLE_OK;
    if (!configured)
        return false;

    if (curl_easy_perform(handle) != CURLE_OK)
        return false;
    responseText = QString::fromUtf8(answer);
    return true;
}

} // namespace tevrok
