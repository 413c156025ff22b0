#include "net/PlatformTransport.h"
#include "reporting/ReadingReport.h"

#include "fixtures/LoopbackServer.h"
#include "fixtures/RawAnswerServer.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <thread>

using tevrok::PlatformTransport;
using tevrok::ReadingReport;
using tevrok::testing::LoopbackServer;
using tevrok::testing::RawAnswerServer;

namespace {

const QString untouched = QStringLiteral("left from before");
const std::string reportPath = "/waterConservation/useWater/";
const QByteArray exampleReport = "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}";

std::string zlibCompressed(const std::string& text, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

std::string brotliCompressed(const std::string& text)
{
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const uint8_t*>(text.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("BrotliEncoderCompress failed");
    out.resize(size);
    return out;
}

class PlatformTransportTest : public ::testing::Test {
protected:
    // Posts body (from its start) to path on the server with the key "k-123".
    bool post(const std::string& path, const QByteArray& body, QString& responseText,
              const PlatformTransport& transport = PlatformTransport())
    {
        return postTo(QString::fromStdString(server.url(path)), body, responseText, transport);
    }
    static bool postTo(const QString& url, const QByteArray& body, QString& responseText,
                       const PlatformTransport& transport = PlatformTransport())
    {
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        return transport.post(url, QStringLiteral("k-123"), responseText, buffer);
    }

    LoopbackServer server;
};

TEST_F(PlatformTransportTest, ExampleReportIsPostedWithExactlyItsBytesAndTheFourHeaders)
{
    const std::string answer = R"({"code":200,"msg":"ok"})";
    server.server().Post(reportPath, [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, "application/json");
    });
    server.start();

    const ReadingReport report(QStringLiteral("356"), QStringLiteral("208"),
                               QDateTime(QDate(2023, 12, 1), QTime(8, 30, 15)));
    QString responseText = untouched;
    ASSERT_TRUE(post(reportPath, report.body(), responseText));
    EXPECT_EQ(responseText, QString::fromStdString(answer));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, reportPath);
    EXPECT_EQ(request.body, exampleReport.toStdString());
    EXPECT_EQ(request.body.size(), 68u);
    auto header = [&](const std::string& name) {
        EXPECT_EQ(request.headers.count(name), 1u) << name;
        auto found = request.headers.find(name);
        return found == request.headers.end() ? std::string() : found->second;
    };
    EXPECT_EQ(header("Content-Type"), "Application/json;charset=UTF-8");
    EXPECT_EQ(header("apikey"), "k-123");
    EXPECT_EQ(header("User-Agent"), "PostmanRuntime/7.32.2");
    EXPECT_EQ(header("Accept-Encoding"), "gzip, deflate,br");
    EXPECT_EQ(header("Content-Length"), "68");
    EXPECT_EQ(request.headers.count("Expect"), 0u);
}

TEST_F(PlatformTransportTest, AnEmptyApiKeyStillPosts)
{
    server.server().Post(reportPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server.start();

    QBuffer buffer;
    buffer.setData(exampleReport);
    buffer.open(QIODevice::ReadOnly);
    QString responseText;
    ASSERT_TRUE(
        PlatformTransport().post(QString::fromStdString(server.url(reportPath)), QString(), responseText, buffer));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The header goes out as "apikey:"; the test server's parser drops empty headers, so only
    // the rest of the request can be checked here.
    EXPECT_EQ(requests.front().headers.count("apikey"), 0u);
    EXPECT_EQ(requests.front().headers.find("User-Agent")->second, "PostmanRuntime/7.32.2");
}

TEST_F(PlatformTransportTest, AnyStatusIsAnAnswerAndItsBodyIsReturnedWhole)
{
    struct Case {
        int status;
        std::string body;
    };
    const Case cases[] = {
        {200, R"({"code":200,"msg":"上报成功"})"},
        {400, R"({"code":400,"msg":"参数错误"})"},
        {401, ""},
        {500, R"({"code":500,"msg":"服务器内部错误","detail":")" + std::string(2000, 'x') + "\"}"},
        {503, "<html><body>Service Unavailable</body></html>"},
    };
    server.server().Post(R"(/status/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        const int status = std::stoi(request.matches[1]);
        for (const Case& c : cases)
            if (c.status == status)
                response.set_content(c.body, "application/json");
        response.status = status;
    });
    server.start();

    for (const Case& c : cases) {
        QString responseText = untouched;
        QBuffer buffer;
        buffer.setData(exampleReport);
        buffer.open(QIODevice::ReadOnly);
        int status = 0;
        EXPECT_TRUE(PlatformTransport().post(QString::fromStdString(server.url("/status/" + std::to_string(c.status))),
                                             QStringLiteral("k-123"), responseText, buffer, &status))
            << c.status;
        EXPECT_EQ(responseText, QString::fromStdString(c.body)) << c.status;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(PlatformTransport::refuses(status), c.status >= 400) << c.status;
    }
}

// A 307 or 308 repeats the POST with its body. A 301, 302 or 303 would turn it into a GET
// without the report: not followed, it is the answer, with its status.
TEST_F(PlatformTransportTest, RedirectThatKeepsThePostIsFollowedAnyOtherIsTheAnswer)
{
    struct Case {
        int status;
        bool followed;
    };
    const Case cases[] = {{301, false}, {302, false}, {303, false}, {307, true}, {308, true}};
    server.server().Post(R"(/moved/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect("/landing", std::stoi(request.matches[1]));
        response.set_content("moved", "text/plain");
    });
    auto landing = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("landed by " + request.method, "text/plain");
    };
    server.server().Get("/landing", landing);
    server.server().Post("/landing", landing);
    server.start();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const auto before = server.requests().size();
        QString responseText = untouched;
        int status = -1;
        QBuffer buffer;
        buffer.setData(exampleReport);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_TRUE(PlatformTransport().post(QString::fromStdString(server.url("/moved/" + std::to_string(c.status))),
                                             QStringLiteral("k-123"), responseText, buffer, &status));
        const auto requests = server.requests();
        if (!c.followed) {
            EXPECT_EQ(status, c.status);
            EXPECT_TRUE(PlatformTransport::refuses(status));
            EXPECT_EQ(responseText, QStringLiteral("moved"));
            EXPECT_EQ(requests.size(), before + 1) << "not followed";
            continue;
        }
        EXPECT_EQ(status, 200);
        EXPECT_EQ(responseText, QStringLiteral("landed by POST"));
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests.back().path, "/landing");
        EXPECT_EQ(requests.back().body, exampleReport.toStdString());
        EXPECT_EQ(requests.back().headers.find("apikey")->second, "k-123");
    }
}

// A redirect loop is one exchange: its sixth redirect is the answer, not a failure that the
// send operation would try four times.
TEST_F(PlatformTransportTest, FiveRedirectsAreFollowedASixthIsTheAnswer)
{
    server.server().Post(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const int left = std::stoi(request.matches[1]);
        if (left == 0)
            response.set_content("arrived", "text/plain");
        else
            response.set_redirect("/hop/" + std::to_string(left - 1), 307);
    });
    server.start();

    QString responseText = untouched;
    EXPECT_TRUE(post("/hop/5", exampleReport, responseText));
    EXPECT_EQ(responseText, QStringLiteral("arrived"));
    EXPECT_EQ(server.requests().size(), 6u);

    responseText = untouched;
    QBuffer buffer;
    buffer.setData(exampleReport);
    buffer.open(QIODevice::ReadOnly);
    int status = 0;
    EXPECT_TRUE(PlatformTransport().post(QString::fromStdString(server.url("/hop/6")), QStringLiteral("k-123"),
                                         responseText, buffer, &status));
    EXPECT_EQ(status, 307);
    EXPECT_TRUE(PlatformTransport::refuses(status));
    EXPECT_EQ(server.requests().size(), 12u) << "the sixth redirect is not followed";
}

// The status line arrived, so the platform has the report, however its body then fails: the
// exchange took place, with what of the body could be read.
TEST_F(PlatformTransportTest, AnAnswerWhoseBodyCannotBeReadIsStillAnExchange)
{
    server.server().Post("/broken-gzip", [](const httplib::Request&, httplib::Response& response) {
        // A gzip header, NUL byte included, then no deflate stream.
        const std::string body("\x1f\x8b\x08\x00not gzip at all", 19);
        response.set_content(body, "application/octet-stream");
        response.set_header("Content-Encoding", "gzip");
    });
    server.server().Post("/unknown-encoding", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("zzzz", "application/octet-stream");
        response.set_header("Content-Encoding", "x-unheard-of");
    });
    server.server().Post("/cut", [](const httplib::Request&, httplib::Response& response) {
        // Promises more than it sends, then closes the connection.
        response.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false;
            sink.write("partial", 7);
            return true;
        });
    });
    server.start();
    for (const char* path : {"/broken-gzip", "/unknown-encoding", "/cut"}) {
        SCOPED_TRACE(path);
        QString responseText = untouched;
        QBuffer buffer;
        buffer.setData(exampleReport);
        buffer.open(QIODevice::ReadOnly);
        int status = 0;
        EXPECT_TRUE(PlatformTransport().post(QString::fromStdString(server.url(path)), QStringLiteral("k-123"),
                                             responseText, buffer, &status));
        EXPECT_EQ(status, 200);
        EXPECT_NE(responseText, untouched);
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

// Only a final status is an answer. An interim one (1xx) followed by a closed connection says
// nothing of the report, like a connection closed without a word: no answer, so the report is
// tried again; a final status after the interim one is the answer.
TEST(PlatformTransportAnswer, OnlyAFinalStatusIsAnAnswer)
{
    const struct {
        const char* name;
        std::string bytes;
        bool answered;
        int status;
        QString body;
    } cases[] = {
        {"102 alone, then closed", "HTTP/1.1 102 Processing\r\n\r\n", false, 0, untouched},
        {"100 alone, then closed", "HTTP/1.1 100 Continue\r\n\r\n", false, 0, untouched},
        {"101 alone, then closed", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, 0, untouched},
        {"closed without a word", "", false, 0, untouched},
        {"102, then 200", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 200,
         QStringLiteral("ok")},
        {"200, its body cut off", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\npart", true, 200,
         QStringLiteral("part")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RawAnswerServer server({{std::chrono::milliseconds(0), c.bytes}});
        QString responseText = untouched;
        QBuffer buffer;
        buffer.setData(exampleReport);
        buffer.open(QIODevice::ReadOnly);
        int status = 0;
        EXPECT_EQ(PlatformTransport().post(QString::fromStdString(server.url(reportPath)), QStringLiteral("k-123"),
                                           responseText, buffer, &status),
                  c.answered);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(responseText, c.body);
        EXPECT_EQ(server.requests(), 1);
    }
}

TEST_F(PlatformTransportTest, ClosedPortIsAFailureThatLeavesTheResponseUntouched)
{
    server.start();
    const QString url = QString::fromStdString(server.url(reportPath));
    server.stop();

    QString responseText = untouched;
    EXPECT_FALSE(postTo(url, exampleReport, responseText));
    EXPECT_EQ(responseText, untouched);
}

TEST_F(PlatformTransportTest, AddressThatIsNotHttpFailsWithoutARequest)
{
    server.server().Post(reportPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server.start();
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.port());

    const std::string addresses[] = {
        "",
        hostAndPort + reportPath,
        "//" + hostAndPort + reportPath,
        "ftp://" + hostAndPort + reportPath,
        "file:///etc/hostname",
        "http://",
    };
    for (const std::string& address : addresses) {
        QString responseText = untouched;
        EXPECT_FALSE(postTo(QString::fromStdString(address), exampleReport, responseText)) << address;
        EXPECT_EQ(responseText, untouched) << address;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlatformTransportTest, ApiKeyWithALineBreakFailsWithoutARequest)
{
    server.server().Post(reportPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server.start();

    for (const QString& key : {QStringLiteral("k\r\nX-Injected: 1"), QStringLiteral("k\n")}) {
        QBuffer buffer;
        buffer.setData(exampleReport);
        buffer.open(QIODevice::ReadOnly);
        QString responseText = untouched;
        EXPECT_FALSE(
            PlatformTransport().post(QString::fromStdString(server.url(reportPath)), key, responseText, buffer));
        EXPECT_EQ(responseText, untouched);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlatformTransportTest, BodyIsReadFromTheStreamsCurrentPosition)
{
    server.server().Post(reportPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server.start();

    QBuffer buffer;
    buffer.setData("already sent|" + exampleReport);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(13);
    QString responseText;
    ASSERT_TRUE(PlatformTransport().post(QString::fromStdString(server.url(reportPath)), QStringLiteral("k"),
                                         responseText, buffer));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().body, exampleReport.toStdString());

    // At its end the stream gives an empty body, which is still posted.
    ASSERT_TRUE(PlatformTransport().post(QString::fromStdString(server.url(reportPath)), QStringLiteral("k"),
                                         responseText, buffer));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests().back().body, "");
    EXPECT_EQ(server.requests().back().method, "POST");
}

TEST_F(PlatformTransportTest, StreamThatCannotBeReadIsAFailure)
{
    server.start();
    QBuffer closed;
    closed.setData(exampleReport);
    QString responseText = untouched;
    EXPECT_FALSE(PlatformTransport().post(QString::fromStdString(server.url(reportPath)), QStringLiteral("k"),
                                          responseText, closed));
    EXPECT_EQ(responseText, untouched);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlatformTransportTest, EncodedAnswerIsDecoded)
{
    const std::string answer = R"({"code":200,"msg":"上报成功","data":{"stationNo":"208"}})";
    struct Case {
        std::string encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {"gzip", zlibCompressed(answer, 15 + 16)},
        {"deflate", zlibCompressed(answer, 15)},
        {"br", brotliCompressed(answer)},
    };
    server.server().Post(R"(/encoded/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
        for (const Case& c : cases)
            if (c.encoding == request.matches[1].str()) {
                // A content type the test server would not compress a second time.
                response.set_content(c.bytes, "application/octet-stream");
                response.set_header("Content-Encoding", c.encoding);
            }
    });
    server.start();

    for (const Case& c : cases) {
        QString responseText = untouched;
        EXPECT_TRUE(post("/encoded/" + c.encoding, exampleReport, responseText)) << c.encoding;
        EXPECT_EQ(responseText, QString::fromStdString(answer)) << c.encoding;
    }
}

TEST_F(PlatformTransportTest, AnswerIsDecodedAsUtf8WhateverCharsetItDeclares)
{
    const std::string answer = "{\"msg\":\"上报成功，站点 208\"}";
    const std::string contentTypes[] = {
        "application/json;charset=GBK",
        "text/plain; charset=ISO-8859-1",
        "text/html; charset=big5",
        "application/octet-stream",
    };
    server.server().Post(R"(/typed/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(answer, contentTypes[std::stoi(request.matches[1])]);
    });
    server.start();

    for (size_t i = 0; i < std::size(contentTypes); ++i) {
        QString responseText;
        EXPECT_TRUE(post("/typed/" + std::to_string(i), exampleReport, responseText)) << contentTypes[i];
        EXPECT_EQ(responseText, QStringLiteral("{\"msg\":\"上报成功，站点 208\"}")) << contentTypes[i];
    }
}

TEST_F(PlatformTransportTest, EveryCallIsANewClientWithoutCookiesOrKeptConnection)
{
    server.server().Post(reportPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=abc; Path=/");
        response.set_content("{}", "application/json");
    });
    server.start();

    QString responseText;
    ASSERT_TRUE(post(reportPath, exampleReport, responseText));
    ASSERT_TRUE(post(reportPath, exampleReport, responseText));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.count("Cookie"), 0u);
    EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(PlatformTransportTest, TransferThatStopsMovingFailsAfterTheStallTimeAndOneThatMovesDoesNot)
{
    // /silent answers nothing for 3 s; /dripping sends a byte every 400 ms, for 2.8 s in all.
    server.server().Post("/silent", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        response.set_content("{}", "application/json");
    });
    server.server().Post("/toSilent", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/silent", 307);
    });
    server.server().Post("/dripping", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 7; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                sink.write("x", 1);
            }
            sink.done();
            return true;
        });
    });
    server.start();
    PlatformTransport::Limits limits;
    limits.stall = std::chrono::seconds(2);
    const PlatformTransport impatient(limits);

    // Also after a redirect, on the connection the first answer came on.
    for (const std::string path : {"/silent", "/toSilent"}) {
        QElapsedTimer elapsed;
        elapsed.start();
        QString responseText = untouched;
        EXPECT_FALSE(post(path, exampleReport, responseText, impatient)) << path;
        EXPECT_EQ(responseText, untouched) << path;
        EXPECT_GE(elapsed.elapsed(), 1900) << path;
        EXPECT_LT(elapsed.elapsed(), 15000) << path << ": far sooner than the 60-second limits";
    }

    QString responseText;

    EXPECT_TRUE(post("/dripping", exampleReport, responseText, impatient));
    EXPECT_EQ(responseText, QStringLiteral("xxxxxxx"));
}

TEST_F(PlatformTransportTest, RedirectToAnotherSchemeHostOrPortIsNotFollowedAndTheKeyNotSentThere)
{
    LoopbackServer other;
    other.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("elsewhere", "text/plain");
    });
    other.server().Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("elsewhere", "text/plain");
    });
    other.start();
    const std::string port = std::to_string(server.port());
    struct Case {
        int status;
        std::string target;
    };
    const Case cases[] = {
        {301, other.url("/api")},
        {302, other.url("/api")},
        {303, other.url("/api")},
        {307, other.url("/api")},
        {308, other.url("/api")},
        // The same server under another name, and under another scheme: other places all the same.
        {307, "http://localhost:" + port + "/api"},
        {307, "https://127.0.0.1:" + port + "/api"},
    };
    server.server().Post(R"(/away/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        const Case& c = cases[std::stoul(request.matches[1])];
        response.set_redirect(c.target, c.status);
    });
    server.server().Post("/api", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("followed", "text/plain");
    });
    server.start();

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].target);
        QString responseText = untouched;
        QBuffer buffer;
        buffer.setData(exampleReport);
        buffer.open(QIODevice::ReadOnly);
        int status = 0;
        // Not followed: the redirect is the platform's answer, a refusal.
        EXPECT_TRUE(PlatformTransport().post(QString::fromStdString(server.url("/away/" + std::to_string(i))),
                                             QStringLiteral("k-123"), responseText, buffer, &status));
        EXPECT_EQ(status, cases[i].status);
        EXPECT_NE(responseText, QStringLiteral("followed"));
        EXPECT_NE(responseText, QStringLiteral("elsewhere"));
        EXPECT_EQ(server.requests().size(), i + 1) << "only the redirecting request";
    }
    EXPECT_TRUE(other.requests().empty()) << "the other host got a request, and with it the key";
}

TEST(PlatformTransportOrigin, SameSchemeHostAndPortWithDefaultPortsFilledIn)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"http://platform.example/api", "http://platform.example/other?x=1", true},
        {"http://platform.example/api", "http://platform.example:80/api", true},
        {"https://platform.example/api", "https://platform.example:443/api", true},
        {"HTTP://Platform.Example/api", "http://platform.example/api", true},
        {"http://user:pw@platform.example/api", "http://platform.example/api", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
        {"https://platform.example/api", "http://platform.example/api", false},
        {"http://platform.example/api", "https://platform.example/api", false},
        {"https://platform.example/api", "https://platform.example:8443/api", false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
        {"http://platform.example/api", "http://evil.example/api", false},
        {"http://platform.example/api", "http://platform.example.evil.example/api", false},
        {"http://127.0.0.1/api", "http://localhost/api", false},
        {"http://platform.example/api", "not an address", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlatformTransport::sameOrigin(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
        EXPECT_EQ(PlatformTransport::sameOrigin(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.same)
            << c.b << " / " << c.a;
    }
}

TEST_F(PlatformTransportTest, AnswerIsReadUpToTheLimitAndCutThereInWholeCharacters)
{
    const std::string water = "水"; // three bytes in UTF-8
    struct Case {
        std::string answer;
        qsizetype limit;
        QString expected;
    };
    const Case cases[] = {
        {std::string(999, 'x'), 1000, QString(999, u'x')},
        {std::string(1000, 'x'), 1000, QString(1000, u'x')},
        {std::string(1001, 'x'), 1000, QString(1000, u'x')},
        {std::string(100000, 'x'), 1000, QString(1000, u'x')},
        // 1000 bytes end inside the 334th character, 1001 too; 1002 end after it.
        {[&] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += water;
             return s;
         }(),
         1000, QString(333, u'水')},
        {[&] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += water;
             return s;
         }(),
         1001, QString(333, u'水')},
        {[&] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += water;
             return s;
         }(),
         1002, QString(334, u'水')},
    };
    server.server().Post(R"(/sized/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(cases[std::stoul(request.matches[1])].answer, "application/octet-stream");
    });
    server.start();

    for (size_t i = 0; i < std::size(cases); ++i) {
        PlatformTransport::Limits limits;
        limits.answerBytes = cases[i].limit;
        QString responseText = untouched;
        EXPECT_TRUE(post("/sized/" + std::to_string(i), exampleReport, responseText, PlatformTransport(limits))) << i;
        EXPECT_EQ(responseText, cases[i].expected) << i;
    }
}

TEST_F(PlatformTransportTest, EndlessAnswerEndsAtTheMebibyteAfterDecoding)
{
    const qsizetype mebibyte = 1024 * 1024;
    const std::string inflated(16 * mebibyte, 'x');
    struct Case {
        std::string encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {"identity", std::string(4 * mebibyte, 'x')},
        {"gzip", zlibCompressed(inflated, 15 + 16)},
        {"deflate", zlibCompressed(inflated, 15)},
        {"br", brotliCompressed(inflated)},
    };
    server.server().Post(R"(/encoded/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
        for (const Case& c : cases)
            if (c.encoding == request.matches[1].str()) {
                response.set_content(c.bytes, "application/octet-stream");
                if (c.encoding != "identity")
                    response.set_header("Content-Encoding", c.encoding);
            }
    });
    // An answer that never ends: the call ends anyway, long before any time limit.
    server.server().Post("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, 'y');
            return sink.write(block.data(), block.size());
        });
    });
    server.start();

    for (const Case& c : cases) {
        ASSERT_LT(c.bytes.size(), 5u * mebibyte) << c.encoding;
        QString responseText = untouched;
        EXPECT_TRUE(post("/encoded/" + c.encoding, exampleReport, responseText)) << c.encoding;
        EXPECT_EQ(responseText.size(), mebibyte) << c.encoding;
        EXPECT_EQ(responseText.count(u'x'), mebibyte) << c.encoding;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    QString responseText = untouched;
    EXPECT_TRUE(post("/endless", exampleReport, responseText));
    EXPECT_EQ(responseText, QString(mebibyte, u'y'));
    EXPECT_LT(elapsed.elapsed(), 30000);
}

// Its status line came, so the report arrived: what came of the body by the limit is the
// answer, and the send operation does not post it again.
TEST_F(PlatformTransportTest, AnswerThatKeepsMovingEndsAtTheTotalLimitWithWhatArrived)
{
    // A byte every 100 ms for 10 s: never a stall.
    server.server().Post("/trickling", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 100; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!sink.write("x", 1))
                    return false;
            }
            sink.done();
            return true;
        });
    });
    server.server().Post("/toTrickling", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        response.set_redirect("/trickling", 307);
    });
    server.start();
    PlatformTransport::Limits limits;
    limits.stall = std::chrono::seconds(1);
    limits.total = std::chrono::milliseconds(1500);

    // The limit counts the whole call: the redirect's 600 ms are part of it.
    for (const std::string path : {"/trickling", "/toTrickling"}) {
        QElapsedTimer elapsed;
        elapsed.start();
        QString responseText = untouched;
        EXPECT_TRUE(post(path, exampleReport, responseText, PlatformTransport(limits))) << path;
        EXPECT_FALSE(responseText.isEmpty()) << path;
        EXPECT_EQ(responseText, QString(responseText.size(), u'x')) << path;
        EXPECT_GE(elapsed.elapsed(), 1400) << path;
        EXPECT_LT(elapsed.elapsed(), 6000) << path << ": well before the answer's 10 s";
    }
}

} // namespace
