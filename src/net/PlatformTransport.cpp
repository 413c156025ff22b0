#include "net/PlatformTransport.h"

#include "net/CurlEasy.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace tevrok {

namespace {

using EasyHandle = CurlEasy::Handle;
using HeaderList = CurlEasy::HeaderList;

// The answer as it is read, up to its limit. libcurl hands over the body after decoding its
// content encoding, so the limit counts decoded bytes and an answer that inflates without end
// is cut like any other.
struct AnswerBuffer {
    qsizetype limit = 0;
    QByteArray bytes = {};
    bool cut = false;
};

size_t takeAnswer(char* data, size_t size, size_t count, void* bufferPointer)
{
    auto& buffer = *static_cast<AnswerBuffer*>(bufferPointer);
    const size_t offered = size * count;
    const size_t room = static_cast<size_t>(buffer.limit - buffer.bytes.size());
    const size_t taken = std::min(offered, room);
    // No exception may cross libcurl's C frames; a short count ends the transfer with
    // CURLE_WRITE_ERROR, which is a failure unless the answer was cut here.
    try {
        buffer.bytes.append(data, static_cast<qsizetype>(taken));
    } catch (...) {
        return 0;
    }
    if (taken < offered)
        buffer.cut = true;
    return taken;
}

// Drops the bytes of a UTF-8 sequence that the cut left incomplete at the end.
void endAtWholeCharacter(QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back)
            bytes.truncate(size - back);
        return;
    }
}

// Watches a transfer for progress: the call fails once no byte has gone either way for the stall
// time after the connection stood (connecting has a limit of its own). libcurl calls it about
// once a second, and at every movement.
struct StallWatch {
    std::chrono::steady_clock::duration limit;
    // Set when libcurl is about to send the request, on a new connection or on one kept from
    // the answer before a redirect (whose connect time libcurl does not report again).
    bool connected = false;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
};

int noteConnected(void* watchPointer, char*, char*, int, int)
{
    static_cast<StallWatch*>(watchPointer)->connected = true;
    return CURL_PREREQFUNC_OK;
}

int checkProgress(void* watchPointer, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& watch = *static_cast<StallWatch*>(watchPointer);
    const auto now = std::chrono::steady_clock::now();
    if (!watch.connected || downloaded != watch.lastDown || uploaded != watch.lastUp) {
        watch.lastDown = downloaded;
        watch.lastUp = uploaded;
        watch.lastProgress = now;
        return 0;
    }
    return now - watch.lastProgress >= watch.limit ? 1 : 0;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Origin {
    QByteArray scheme;
    QByteArray host;
    QByteArray port;
};

// Parsed by libcurl's own parser, so that the address compared is the one the request goes to.
std::optional<Origin> originOf(const QByteArray& address)
{
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    Origin origin;
    const auto part = [&](CURLUPart which, unsigned int flags, QByteArray& into) {
        char* text = nullptr;
        if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK)
            return false;
        into = text;
        curl_free(text);
        return true;
    };
    if (!part(CURLUPART_SCHEME, 0, origin.scheme) || !part(CURLUPART_HOST, 0, origin.host) ||
        !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port))
        return std::nullopt;
    return origin;
}

bool sameOrigin(const QByteArray& a, const QByteArray& b)
{
    const std::optional<Origin> first = originOf(a);
    const std::optional<Origin> second = originOf(b);
    return first && second && first->scheme.compare(second->scheme, Qt::CaseInsensitive) == 0 &&
           first->host.compare(second->host, Qt::CaseInsensitive) == 0 && first->port == second->port;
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

PlatformTransport::PlatformTransport() : PlatformTransport(Limits{}) {}

PlatformTransport::PlatformTransport(const Limits& limits) : limits_(limits) {}

bool PlatformTransport::sameOrigin(const QString& a, const QString& b)
{
    return tevrok::sameOrigin(a.toUtf8(), b.toUtf8());
}

bool PlatformTransport::post(const QString& url, const QString& apiKey, QString& responseText, QIODevice& jsonToSend,
                             int* answerStatus) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();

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
    AnswerBuffer answer{limits_.answerBytes};
    CURL* handle = curl.get();
    StallWatch stallWatch{limits_.stall};
    const bool configured =
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        CurlEasy::requireModernTls(handle) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        // libcurl writes this text as the Accept-Encoding header exactly as given and decodes
        // the answer's content encodings it knows (gzip, deflate and, where built with it,
        // brotli). An answer in an encoding it cannot decode counts as a body that could not
        // be read.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate,br") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
        // Redirects are followed below, not by libcurl: it would send the API key, a header
        // of our own, to whatever host a redirect names.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count())) == CURLE_OK &&
        // Sending the request, waiting for the answer and reading it end the call only when
        // nothing moves for the stall time; a slow but moving answer is still waited for, up to
        // the total limit. (libcurl's own low-speed limit averages over a few seconds, so it
        // would let the first bytes of a transfer hide a stall behind them.)
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkProgress) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stallWatch) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, noteConnected) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &stallWatch) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        // The program takes no settings from the environment, so a proxy named in http_proxy
        // and the like is not used either: the report goes straight to the address configured.
        curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK &&
        // Time-outs without SIGALRM: the program and its tests have other threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, takeAnswer) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer) == CURLE_OK;
    if (!configured)
        return false;

    QByteArray target = address;
    long status = 0;
    bool brokenOff = false;
    for (int redirects = 0;; ++redirects) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits_.total - (Clock::now() - started));
        // 0 would mean no limit to libcurl.
        if (left.count() <= 0 ||
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_URL, target.constData()) != CURLE_OK)
            return false;
        answer.bytes.clear();
        answer.cut = false;
        stallWatch = StallWatch{limits_.stall};

        const CURLcode result = curl_easy_perform(handle);
        if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
            return false;
        // Only a final status is an answer: an interim one (1xx) followed by a closed connection
        // says nothing of what became of the report, as a connection closed without a word.
        if (status < 200)
            return false;
        if (answer.cut)
            break; // read as far as it is read at all: an answer, whatever else it was
        if (result != CURLE_OK) {
            // The platform answered (its final status line arrived) and so has the report, even
            // when the body then breaks off, stalls or cannot be decoded: the exchange took place
            // and its body is what could be read.
            brokenOff = true;
            break;
        }

        char* location = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK)
            return false;
        // Only a 307 or 308 repeats the POST with its body; a 301, 302 or 303 would turn it into
        // a GET without the report. Not followed, and neither is a redirect beyond the fifth or
        // to another place: the redirect is the platform's answer.
        const bool repeatsThePost = status == 307 || status == 308;
        if (!location || !repeatsThePost || redirects == maxRedirects ||
            !tevrok::sameOrigin(address, QByteArray(location)))
            break;
        // The address is absolute here: libcurl resolves a relative Location against the
        // request's address.
        target = location;
    }
    if (answerStatus)
        *answerStatus = static_cast<int>(status);
    if (answer.cut || brokenOff)
        endAtWholeCharacter(answer.bytes);
    responseText = QString::fromUtf8(answer.bytes);
    return true;
}

} // namespace tevrok
