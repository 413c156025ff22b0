#include "net/UpdateHttpClient.h"

#include "net/CurlEasy.h"

#include <QByteArray>
#include <QIODevice>

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace tevrok {

namespace {

using EasyHandle = CurlEasy::Handle;
using HeaderList = CurlEasy::HeaderList;

void ensureCurlReady()
{
    if (!CurlEasy::libraryReady())
        throw std::runtime_error("无法下载：网络库 libcurl 未能启动");
}

void append(HeaderList& list, const char* header)
{
    if (!CurlEasy::append(list, header))
        throw std::bad_alloc();
}

// What the C callbacks share with get(). No exception may cross libcurl's frames: a callback
// keeps it here and fails the transfer, and get() rethrows it afterwards.
struct Transfer {
    CURL* handle = nullptr;
    QIODevice* body = nullptr;
    const UpdateHttpClient::Events* events = nullptr;
    std::int64_t maxBodyBytes = -1;
    std::int64_t written = 0;
    std::exception_ptr failure;

    // The response whose headers are being read or whose body is arriving.
    long status = 0;
    bool headersComplete = false;
    std::int64_t contentLength = -1;
    std::int64_t lastReported = -1;

    std::chrono::steady_clock::duration stallLimit{};
    std::chrono::steady_clock::time_point lastMovement = std::chrono::steady_clock::now();
    curl_off_t lastDown = -1;
    bool stalled = false;

    bool reportsProgress() const { return headersComplete && status >= 200 && status < 300 && events->receiveData; }
    bool cancelled() const { return events->cancel && events->cancel->load(); }

    // Raises the progress event unless this count was reported already; false to stop.
    bool report(std::int64_t readCount)
    {
        if (!reportsProgress() || readCount == lastReported)
            return true;
        lastReported = readCount;
        bool abort = false;
        events->receiveData(contentLength, readCount, abort);
        return !abort;
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* transferPointer)
{
    auto& transfer = *static_cast<Transfer*>(transferPointer);
    const size_t length = size * count;
    try {
        const std::string line(data, length);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response begins: an interim one, a redirect or the final answer.
            transfer.headersComplete = false;
            transfer.lastReported = -1;
            transfer.status = 0;
            curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.status);
        } else if (line == "\r\n" || line == "\n") {
            transfer.headersComplete = transfer.status >= 200;
            curl_off_t announced = -1;
            if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
                announced = -1;
            transfer.contentLength = announced > 0 ? static_cast<std::int64_t>(announced) : -1;
            // A body announced longer than the limit is refused before any of it is written.
            if (transfer.headersComplete && transfer.maxBodyBytes >= 0 &&
                transfer.contentLength > transfer.maxBodyBytes)
                throw std::runtime_error(QStringLiteral("服务器宣布的内容长度 %1 字节超过预期的长度（最多 %2 字节）")
                                             .arg(transfer.contentLength)
                                             .arg(transfer.maxBodyBytes)
                                             .toStdString());
            if (!transfer.report(0))
                return 0;
        }
        return length;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

size_t onBody(char* data, size_t size, size_t count, void* transferPointer)
{
    auto& transfer = *static_cast<Transfer*>(transferPointer);
    const auto length = static_cast<std::int64_t>(size * count);
    if (transfer.cancelled())
        return 0;
    try {
        if (transfer.maxBodyBytes >= 0 && transfer.written + length > transfer.maxBodyBytes)
            throw std::runtime_error(
                QStringLiteral("下载的内容超过预期的长度（最多 %1 字节）").arg(transfer.maxBodyBytes).toStdString());
        // The device may take less than offered (an unbuffered file on a full disk); the rest
        // is offered again, and a refusal is the device's error.
        const char* rest = data;
        std::int64_t left = length;
        while (left > 0) {
            const qint64 taken = transfer.body->write(rest, left);
            if (taken <= 0)
                throw std::runtime_error(FailureText::sentence(QStringLiteral("无法保存下载的内容"),
                                                               FailureText::Cause::Unknown,
                                                               transfer.body->errorString())
                                             .toStdString());
            rest += taken;
            left -= taken;
        }
        transfer.written += length;
        return static_cast<size_t>(length);
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

int onProgress(void* transferPointer, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(transferPointer);
    if (transfer.cancelled())
        return 1;
    try {
        // Stalled: no byte for the stall time once connected (connecting has its own limit).
        const auto now = std::chrono::steady_clock::now();
        curl_off_t connectTime = 0;
        const bool connected =
            curl_easy_getinfo(transfer.handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
        if (!connected || downloaded != transfer.lastDown) {
            transfer.lastDown = downloaded;
            transfer.lastMovement = now;
        } else if (now - transfer.lastMovement >= transfer.stallLimit) {
            transfer.stalled = true;
            return 1;
        }
        return transfer.report(static_cast<std::int64_t>(downloaded)) ? 0 : 1;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 1;
    }
}

void check(CURLcode code)
{
    if (code != CURLE_OK)
        throw std::runtime_error(CurlEasy::failureText(QStringLiteral("无法准备下载"), code, 0, nullptr).toStdString());
}

} // namespace

UpdateHttpClient::UpdateHttpClient(std::chrono::seconds connectTimeout, std::chrono::seconds stallTimeout,
                                   std::chrono::seconds totalTimeout)
    : connectTimeout_(connectTimeout), stallTimeout_(stallTimeout), totalTimeout_(totalTimeout)
{
}

int UpdateHttpClient::get(const QString& url, QIODevice& body) const
{
    return get(url, body, Events{});
}

int UpdateHttpClient::get(const QString& url, QIODevice& body, const Events& events, std::int64_t maxBodyBytes) const
{
    ensureCurlReady();
    EasyHandle curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("无法下载：网络库 libcurl 未能建立请求");
    CURL* handle = curl.get();

    HeaderList headers;
    append(headers, "Accept-Charset: utf-8");
    append(headers, "Accept-Language: zh-CN");
    append(headers, "Content-Type: Application/json;charset=UTF-8");

    Transfer transfer;
    transfer.handle = handle;
    transfer.body = &body;
    transfer.events = &events;
    transfer.maxBodyBytes = maxBodyBytes;
    transfer.stallLimit = stallTimeout_;

    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    check(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText));
    check(curl_easy_setopt(handle, CURLOPT_URL, address.constData()));
    check(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(CurlEasy::requireModernTls(handle));
    check(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
    // libcurl sends this text as the Accept-Encoding header exactly as given and decodes the
    // encodings it names.
    check(curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate,br"));
    check(curl_easy_setopt(handle, CURLOPT_USERAGENT, "Tevrok"));
    check(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L));
    check(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.count())));
    // However steadily it moves (a byte every few seconds never stalls), the download ends.
    check(curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(totalTimeout_.count())));
    // The program takes no settings from the environment: a proxy named in http_proxy is not used.
    check(curl_easy_setopt(handle, CURLOPT_PROXY, ""));
    // Time-outs without SIGALRM: the program and its tests have other threads.
    check(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader));
    check(curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer));
    check(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody));
    check(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress));
    check(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer));
    check(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L));

    const CURLcode result = curl_easy_perform(handle);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (result != CURLE_OK && transfer.cancelled())
        throw Cancelled();
    if (result != CURLE_OK) {
        const QString failed = QStringLiteral("无法下载 %1").arg(url);
        curl_off_t connectTime = 0;
        if (result == CURLE_OPERATION_TIMEDOUT &&
            curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0)
            throw std::runtime_error(
                FailureText::sentence(failed, FailureText::Cause::TimedOut,
                                      QStringLiteral("下载在 %1 秒内没有完成").arg(totalTimeout_.count()))
                    .toStdString());
        // A transfer stopped here for its stall is a time-out like libcurl's own, of which
        // libcurl has only "callback aborted" to say.
        if (transfer.stalled)
            throw std::runtime_error(
                FailureText::sentence(failed, FailureText::Cause::TimedOut,
                                      QStringLiteral("%1 秒内没有收到数据").arg(stallTimeout_.count()))
                    .toStdString());
        long systemError = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &systemError);
        throw std::runtime_error(CurlEasy::failureText(failed, result, systemError, errorText).toStdString());
    }
    // The last bytes may have arrived after the last progress call. The transfer is over, so
    // a request to abort it changes nothing.
    curl_off_t received = 0;
    if (curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK)
        transfer.report(static_cast<std::int64_t>(received));

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (events.requestCompleted)
        events.requestCompleted();
    return static_cast<int>(status);
}

} // namespace tevrok
