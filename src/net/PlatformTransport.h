#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

class QIODevice;

namespace tevrok {

// The one HTTP exchange with the platform's reporting service: a POST of the reading report
// with the utility's API key, the answer's body handed back as text. It is what the window's
// IndyPost runs.
//
// Every call uses a client of its own (a new libcurl easy handle): no connection, cookie or
// setting carries over from one call to the next. The call blocks the calling thread for the
// whole exchange; that is intended, the window's waits between attempts process its events.
// The limits below keep that block, and the answer it brings, bounded.
class PlatformTransport {
public:
    struct Limits {
        // Connecting, and a transfer during which not a byte moves (sending the request,
        // waiting for the answer or reading it): the one minute the platform has always had.
        std::chrono::milliseconds connect{std::chrono::seconds(60)};
        std::chrono::milliseconds stall{std::chrono::seconds(60)};
        // The whole call, redirects included, however steadily the bytes move.
        std::chrono::milliseconds total{std::chrono::minutes(2)};
        // The most of an answer that is read, counted after its content encoding is decoded.
        // The platform's answers are a few hundred bytes; an answer that goes on past this is
        // cut here and the transfer ends.
        qsizetype answerBytes = 1024 * 1024;
    };

    static constexpr int maxRedirects = 5;

    PlatformTransport();
    explicit PlatformTransport(const Limits& limits);

    // Posts the bytes of jsonToSend from its current position to its end to url, with the
    // headers
    //   Content-Type: Application/json;charset=UTF-8
    //   apikey: <apiKey>                      (left out when the key is empty)
    //   User-Agent: PostmanRuntime/7.32.2
    //   Accept-Encoding: gzip, deflate,br
    // True when an exchange took place and the answer's body was read: responseText then holds
    // the body decoded as UTF-8, whatever character set the answer declares (a body sent with a
    // content encoding is decoded first). A body longer than Limits::answerBytes counts as read
    // and is cut there, at the end of its last whole UTF-8 character. The status code is never
    // looked at: a 500 with an error document is as much an answer as a 200.
    //
    // Up to five redirects are followed, each only where the key may go: to the same scheme,
    // host and port as url (see sameOrigin()). A 301 or 302 answer to the POST and a 303 are
    // followed with a GET, a 307 or 308 repeats the POST with its body, as browsers do.
    //
    // False on any failure (an empty address or one without an http or https scheme, a device
    // that cannot be read, an API key with a line break, host not found, connection refused,
    // a time-out of the limits above, TLS failure, a sixth redirect or one to another scheme,
    // host or port, a body that cannot be decoded); responseText is then left exactly as it
    // was. Nothing is thrown.
    bool post(const QString& url, const QString& apiKey, QString& responseText, QIODevice& jsonToSend) const;

    // Whether two absolute addresses have the same scheme, host and port, the default port of
    // the scheme standing for an omitted one (http://h/ and http://h:80/ are the same place).
    // Scheme and host are compared without regard to case. False when either cannot be parsed.
    static bool sameOrigin(const QString& a, const QString& b);

private:
    Limits limits_;
};

} // namespace tevrok
