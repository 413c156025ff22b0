#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

class QIODevice;

namespace tevrok {

// The one HTTP exchange with the platform's reporting service: a POST of the reading report with
// the utility's API key, the answer's body handed back as text. It is what the window's the send
// operation runs.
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
    // True when an exchange took place: the platform's final status line (200 and above)
    // arrived; an interim one (1xx) alone is no answer. responseText then holds the body
    // decoded as UTF-8, whatever character set the answer declares (a body sent with a content
    // encoding is decoded first), as far as it could be read: a body that breaks off, stalls or
    // cannot be decoded leaves what arrived before, and one longer than Limits::answerBytes is
    // cut there, at the end of its last whole UTF-8 character. The answer's status goes to
    // answerStatus; this call does not judge it (see refuses()).
    //
    // A 307 or 308 redirect repeats the POST with its body, up to five times, each only where
    // the key may go: to the same scheme, host and port as url (see sameOrigin()). Any other
    // redirect (a 301, 302 or 303 would turn the POST into a GET without the report), a sixth
    // one and one to another place is not followed: it is the answer.
    //
    // False when no answer arrived (an empty address or one without an http or https scheme, a
    // device that cannot be read, an API key with a line break, host not found, connection
    // refused, a connection closed before a final status, a time-out of the limits above
    // before it, TLS failure);
    // responseText and answerStatus are then left exactly as they were. Nothing is thrown.
    bool post(const QString& url, const QString& apiKey, QString& responseText, QIODevice& jsonToSend,
              int* answerStatus = nullptr) const;

    // Whether an answer's status says the platform did not take the report: an error status
    // (400 and above) or a redirect that was not followed. 0 stands for a status not known.
    static bool refuses(int status) { return status >= 300; }

    // Whether two absolute addresses have the same scheme, host and port, the default port of
    // the scheme standing for an omitted one (http://h/ and http://h:80/ are the same place).
    // Scheme and host are compared without regard to case. False when either cannot be parsed.
    static bool sameOrigin(const QString& a, const QString& b);

private:
    Limits limits_;
};

} // namespace tevrok
