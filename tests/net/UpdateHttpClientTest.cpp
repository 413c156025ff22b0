// The update's GET against a local server: its headers, its decoding, and when its two events
// come.
#include "net/UpdateHttpClient.h"

#include "fixtures/LoopbackServer.h"

#include <QBuffer>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using tevrok::UpdateHttpClient;
using tevrok::testing::LoopbackServer;

namespace {

std::string deflated(const std::string& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                        static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

std::string pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return text;
}

class UpdateHttpClientTest : public ::testing::Test {
protected:
    // Fetches path; records every progress event and whether the completion event came.
    int get(const std::string& path)
    {
        body.close();
        body.setData(QByteArray());
        body.open(QIODevice::WriteOnly);
        UpdateHttpClient::Events events;
        events.receiveData = [this](std::int64_t length, std::int64_t count, bool&) {
            progress.emplace_back(length, count);
        };
        events.requestCompleted = [this] { ++completions; };
        return UpdateHttpClient(std::chrono::seconds(5), std::chrono::seconds(5))
            .get(QString::fromStdString(server.url(path)), body, events);
    }

    LoopbackServer server;
    QBuffer body;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    int completions = 0;
};

TEST_F(UpdateHttpClientTest, SendsTheFourHeadersAndDecodesTheBody)
{
    const std::string plain = pattern(300000);
    server.server().Get("/tumbel/Tevrok.exe", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "deflate");
        response.set_content(deflated(plain), "application/octet-stream");
    });
    server.start();

    EXPECT_EQ(get("/tumbel/Tevrok.exe"), 200);
    EXPECT_EQ(body.data().toStdString(), plain);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& headers = requests[0].headers;
    const std::pair<const char*, const char*> expected[] = {{"Accept-Charset", "utf-8"},
                                                            {"Accept-Encoding", "gzip, deflate,br"},
                                                            {"Accept-Language", "zh-CN"},
                                                            {"Content-Type", "Application/json;charset=UTF-8"}};
    for (const auto& [name, value] : expected) {
        ASSERT_EQ(headers.count(name), 1u) << name;
        EXPECT_EQ(headers.find(name)->second, value) << name;
    }
}

TEST_F(UpdateHttpClientTest, ProgressStartsAtZeroAndEndsAtTheAnnouncedLength)
{
    const std::string plain = pattern(1 << 20);
    server.server().Get("/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(plain, "application/octet-stream");
    });
    server.start();

    EXPECT_EQ(get("/file"), 200);
    const auto length = static_cast<std::int64_t>(plain.size());
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), std::make_pair(length, std::int64_t{0}));
    EXPECT_EQ(progress.back(), std::make_pair(length, length));
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].second, progress[i - 1].second);
    EXPECT_EQ(completions, 1);
}

TEST_F(UpdateHttpClientTest, NoAnnouncedLengthGivesMinusOne)
{
    const std::string plain = pattern(100000);
    server.server().Get("/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            sink.write(plain.data(), plain.size());
            sink.done();
            return true;
        });
    });
    server.start();

    EXPECT_EQ(get("/file"), 200);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{-1}, static_cast<std::int64_t>(plain.size())));
}

// An error status is a complete response: no progress, but the completion event and the body.
TEST_F(UpdateHttpClientTest, ErrorStatusCompletesWithoutProgress)
{
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such file", "text/plain");
    });
    server.start();

    EXPECT_EQ(get("/missing"), 404);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(body.data(), "no such file");
}

TEST_F(UpdateHttpClientTest, RedirectIsFollowedAndOnlyTheFinalAnswerReportsProgress)
{
    server.server().Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new");
        response.set_content("moved", "text/plain");
    });
    server.server().Get("/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("0123456789", "application/octet-stream");
    });
    server.start();

    EXPECT_EQ(get("/old"), 200);
    EXPECT_EQ(body.data(), "0123456789");
    ASSERT_FALSE(progress.empty());
    for (const auto& [length, count] : progress)
        EXPECT_EQ(length, 10);
    EXPECT_EQ(completions, 1);
}

// A request without a complete answer throws the operator's sentence: what failed and why in
// Chinese, then libcurl's own text; the completion event never comes.
TEST_F(UpdateHttpClientTest, AFailedRequestSaysWhyInChineseBeforeLibcurlsTextWithoutCompletion)
{
    // Answers the headers, then sends nothing more.
    server.server().Get("/stalls", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            sink.write("x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            return false;
        });
    });
    server.start();
    LoopbackServer closed;
    closed.start();
    const std::string closedUrl = closed.url("/file");
    closed.stop();

    const struct {
        const char* name;
        std::string url;
        const char* cause;
        const char* original; // a part of libcurl's text
    } cases[] = {
        {"refused", closedUrl, "：连接被拒绝（对方没有在该端口提供服务）。详细信息：", "connect"},
        {"unknown host", "http://tevrok-update.invalid/TEVROK.NEW", "：找不到主机（地址无法解析）。详细信息：",
         "resolve"},
        {"stalled", server.url("/stalls"), "：等待超时，对方没有回应。详细信息：", "1 秒内没有收到数据"},
        {"not http", "gopher://127.0.0.1/TEVROK.NEW", "：地址格式不正确。详细信息：", "gopher"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = QString::fromStdString(c.url);
        body.close();
        body.open(QIODevice::WriteOnly);
        UpdateHttpClient::Events events;
        events.requestCompleted = [this] { ++completions; };
        try {
            UpdateHttpClient(std::chrono::seconds(5), std::chrono::seconds(1)).get(url, body, events);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.startsWith(QStringLiteral("无法下载 ") + url + QString::fromUtf8(c.cause)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.original), Qt::CaseInsensitive)) << text.toStdString();
        }
        EXPECT_EQ(completions, 0);
    }
}

// A body past the limit fails: one announced that long before a byte of it is written, one that
// goes on without end (chunked, or compressed to nothing) once the limit is reached.
TEST_F(UpdateHttpClientTest, BodyBeyondTheLimitFails)
{
    server.server().Get("/announced", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(5000, 'x'), "application/octet-stream");
    });
    server.server().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            const std::string piece(65536, 'x');
            return sink.write(piece.data(), piece.size());
        });
    });
    const std::string zeros = deflated(std::string(1 << 20, '\0'));
    server.server().Get("/inflating", [&zeros](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "deflate");
        response.set_content(zeros, "application/octet-stream");
    });
    server.start();
    const struct {
        const char* path;
        qsizetype written;
    } cases[] = {{"/announced", 0}, {"/endless", 4096}, {"/inflating", 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        body.close();
        body.setData(QByteArray());
        body.open(QIODevice::WriteOnly);
        try {
            UpdateHttpClient().get(QString::fromStdString(server.url(c.path)), body, {}, 4096);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("最多 4096 字节"))) << error.what();
        }
        EXPECT_LE(body.data().size(), c.written);
    }
}

// A server that sends a byte now and then never stalls: the total time still ends the download.
// A cancel ends it from another thread, whatever the server does.
TEST_F(UpdateHttpClientTest, TheTotalTimeAndACancelEndADownloadThatNeverStalls)
{
    server.server().Get("/drip", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(100000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return sink.write("x", 1);
        });
    });
    server.start();
    const QString url = QString::fromStdString(server.url("/drip"));
    body.open(QIODevice::WriteOnly);
    const auto started = std::chrono::steady_clock::now();
    try {
        UpdateHttpClient(std::chrono::seconds(5), std::chrono::seconds(2), std::chrono::seconds(2)).get(url, body);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("下载在 2 秒内没有完成"))) << error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    std::atomic<bool> cancel = false;
    UpdateHttpClient::Events events;
    events.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancel = true;
    });
    const auto cancelledFrom = std::chrono::steady_clock::now();
    EXPECT_THROW(UpdateHttpClient(std::chrono::seconds(5), std::chrono::seconds(60), std::chrono::seconds(60))
                     .get(url, body, events),
                 UpdateHttpClient::Cancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledFrom, std::chrono::seconds(3));
}

} // namespace
