#pragma once

#include <QString>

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
class PlatformTransport {
public:
    // Both limits default to the one minute the platform has always been given: for
    // connecting, and for a transfer during which not a byte moves (sending the request,
    // waiting for the answer or reading it). Tests shorten them.
    explicit PlatformTransport(std::chrono::seconds connectTimeout = std::chrono::seconds(60),
                               std::chrono::seconds stallTimeout = std::chrono::seconds(60));

    // Posts the bytes of jsonToSend from its current position to its end to url, with the
    // headers
    //   Content-Type: Application/json;charset=UTF-8
    //   apikey: <apiKey>                      (left out when the key is empty)
    //   User-Agent: PostmanRuntime/7.32.2
    //   Accept-Encoding: gzip, deflate,br
    // following up to five redirects. True when an exchange took place and the answer's body
    // was read whole: responseText then holds the body decoded as UTF-8, whatever character set
    // the answer declares (a body sent with a content encoding is decoded first). The status
    // code is never looked at: a 500 with an error document is as much an answer as a 200.
    // False on any failure (an empty address or one without an http or https scheme, a device
    // that cannot be read, an API key with a line break, host not found, connection refused,
    // time-out, TLS failure, too many redirects, a body that cannot be decoded); responseText
    // is then left exactly as it was. Nothing is thrown.
    bool post(const QString& url, const QString& apiKey, QString& responseText, QIODevice& jsonToSend) const;

private:
    std::chrono::seconds connectTimeout_;
    std::chrono::seconds stallTimeout_;
};

} // namespace tevrok
