#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

class QIODevice;

namespace tevrok {

// The update's HTTP client (NetHTTPClient1): a blocking GET whose body goes into a device as it
// arrives, with a progress event and a completion event delivered on the calling thread.
//
// Every request carries
//   Accept-Charset: utf-8
//   Accept-Encoding: gzip, deflate,br
//   Accept-Language: zh-CN
//   Content-Type: Application/json;charset=UTF-8
// and bodies sent with one of those content encodings are decoded before they reach the device.
// Up to five redirects are followed. Each call uses a libcurl easy handle of its own. A call may
// run on a thread of its own: the events then come on that thread.
class UpdateHttpClient {
public:
    // The transfer was cancelled (Events::cancel).
    class Cancelled : public std::runtime_error {
    public:
        Cancelled() : std::runtime_error("下载已取消") {}
    };

    struct Events {
        // NetHTTPClient1ReceiveData: raised only for a response with a success status (2xx),
        // first when its headers are in (readCount 0), then whenever the count of received bytes
        // moves. contentLength is the announced length, -1 when none or 0 is announced. The
        // counts are those of the bytes on the wire, before any content decoding. Setting abort
        // stops the transfer, which then fails.
        std::function<void(std::int64_t contentLength, std::int64_t readCount, bool& abort)> receiveData;
        // NetHTTPClient1RequestCompleted: once the response has been received whole, whatever
        // its status; not raised when the request fails.
        std::function<void()> requestCompleted;
        // Set from any thread, it ends the transfer within about a second (libcurl looks at it
        // at least once a second, and at every piece of the body), and get() throws Cancelled.
        const std::atomic<bool>* cancel = nullptr;
    };

    // connectTimeout: connecting; stallTimeout: a transfer during which not a byte arrives;
    // totalTimeout: the whole call, redirects included, however steadily the bytes come.
    explicit UpdateHttpClient(std::chrono::seconds connectTimeout = std::chrono::seconds(30),
                              std::chrono::seconds stallTimeout = std::chrono::seconds(60),
                              std::chrono::seconds totalTimeout = std::chrono::minutes(10));

    // Requests url and writes the (decoded) body into body; returns the final response's status.
    // A body longer than maxBodyBytes (when not negative) ends the transfer as a failure, before
    // a byte of it is written when its announced length says so.
    // Throws std::runtime_error when there is no complete response: a malformed address, name
    // resolution, refused connection, time-out (libcurl's, a stall, the total time), a body that
    // cannot be read or decoded, an aborted transfer; its text is the operator's sentence of
    // CurlEasy::failureText, libcurl's description after it. When the body cannot be written,
    // the device's error follows a sentence of its own. An exception thrown by an event handler
    // ends the transfer and is rethrown as it is; a cancel throws Cancelled.
    int get(const QString& url, QIODevice& body, const Events& events, std::int64_t maxBodyBytes = -1) const;
    // Without events and limit.
    int get(const QString& url, QIODevice& body) const;

private:
    std::chrono::seconds connectTimeout_;
    std::chrono::seconds stallTimeout_;
    std::chrono::seconds totalTimeout_;
};

} // namespace tevrok
