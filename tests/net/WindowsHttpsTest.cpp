// HTTPS through the Windows build's libcurl (Schannel) under Wine, set up for TLS as the
// program sets it: with a CA file of the test's own, a server whose certificate names another
// host is refused and one that names the host of the address is accepted, and a server that
// speaks nothing newer than TLS 1.1 is refused. This checks libcurl's verification of the name
// and the chain; the shipped program trusts the system's store instead, which Wine does not
// check as Windows does.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/ssl.h>

#include <string>
#include <thread>

namespace {

// A CA of the test's own and certificates it signs, made with the openssl command.
class TestAuthority {
public:
    TestAuthority()
    {
        ok_ = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out",
                       path("ca.pem"), "-days", "2", "-subj", "/CN=Tevrok test CA", "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }
    bool ok() const { return ok_; }
    QString caFile() const { return path("ca.pem"); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // name.key and name.pem: a server certificate for host, signed by the CA.
    bool issue(const QString& name, const QString& host)
    {
        QFile extensions(path(name + ".ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=DNS:" + host.toUtf8() +
                         "\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n");
        extensions.close();
        return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name + ".key"), "-out",
                        path(name + ".csr"), "-subj", "/CN=" + host}) &&
               openssl({"x509", "-req", "-in", path(name + ".csr"), "-CA", caFile(), "-CAkey", path("ca.key"),
                        "-CAcreateserial", "-out", path(name + ".pem"), "-days", "2", "-extfile", path(name + ".ext")});
    }

private:
    bool openssl(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("openssl", arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << ": " << process.readAll().toStdString()
                          << process.errorString().toStdString();
            return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    bool ok_ = false;
};

// An HTTPS server on 127.0.0.1 with one certificate, answering "ok"; with newestTls, it
// speaks no TLS newer than that (an OpenSSL version constant).
class HttpsServer {
public:
    HttpsServer(const QString& certificate, const QString& key, int newestTls = 0)
        : server_(QFile::encodeName(certificate).constData(), QFile::encodeName(key).constData())
    {
        if (newestTls != 0 && server_.is_valid()) {
            SSL_CTX* context = server_.ssl_context();
            // The old versions need the old ciphers, which OpenSSL's default level refuses.
            SSL_CTX_set_security_level(context, 0);
            configured_ = SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0") == 1 &&
                          SSL_CTX_set_min_proto_version(context, TLS1_VERSION) == 1 &&
                          SSL_CTX_set_max_proto_version(context, newestTls) == 1;
        }
        server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        // Bound and listening from here on: a connection waits for the thread's first accept.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HttpsServer()
    {
        server_.stop();
        thread_.join();
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool valid() { return server_.is_valid() && configured_ && port_ > 0; }
    int port() const { return port_; }

private:
    httplib::SSLServer server_;
    int port_ = -1;
    bool configured_ = true;
    std::thread thread_;
};

QString windowsPath(const QString& path)
{
    return "Z:" + QDir::toNativeSeparators(path).replace('/', '\\');
}

TEST(WindowsHttps, CurlRefusesACertificateForAnotherHostAndAnOldTlsAndTakesTls12ForTheHost)
{
    const QString probe = QStringLiteral(TEVROK_WINDOWS_HTTPS_PROBE);
    if (!QFileInfo::exists(probe)) {
        const std::string missing = "no " + probe.toStdString() + " (scripts/build-windows makes it)";
        if (qEnvironmentVariableIsSet("TEVROK_REQUIRE_WINDOWS"))
            FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    TestAuthority authority;
    ASSERT_TRUE(authority.ok());

    struct Case {
        const char* certificateHost;
        int newestTls;       // 0: the server's default
        const char* refusal; // libcurl's code when refused, null when accepted
    };
    // localhost, not 127.0.0.1: libcurl's Schannel cannot match an IP address with a CA file.
    for (const Case& c : {Case{"localhost", 0, nullptr}, Case{"wrong.example", 0, "60 "},
                          Case{"localhost", TLS1_2_VERSION, nullptr}, Case{"localhost", TLS1_1_VERSION, "35 "}}) {
        SCOPED_TRACE(std::string(c.certificateHost) + " newest TLS " + std::to_string(c.newestTls));
        const QString name = QString::fromLatin1(c.certificateHost);
        if (!QFileInfo::exists(authority.path(name + ".pem"))) {
            ASSERT_TRUE(authority.issue(name, name));
        }
        HttpsServer server(authority.path(name + ".pem"), authority.path(name + ".key"), c.newestTls);
        ASSERT_TRUE(server.valid());

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEVROK_WINE_FOLDER"), QStringLiteral(TEVROK_WINE_FOLDER));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(TEVROK_WINE_RUN),
                  {probe, QStringLiteral("https://localhost:%1/").arg(server.port()), windowsPath(authority.caFile())});
        ASSERT_TRUE(run.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
        if (!c.refusal) {
            EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
            EXPECT_EQ(output, QStringLiteral("0 No error"));
        } else {
            EXPECT_EQ(run.exitCode(), 1) << output.toStdString();
            EXPECT_TRUE(output.startsWith(QString::fromLatin1(c.refusal))) << output.toStdString();
        }
    }
}

} // namespace
