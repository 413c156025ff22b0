// The memory one send takes when the platform's answer is huge: a plain answer of 50 MiB, and a
// gzip answer of about 1 MiB that inflates to 1 GiB. The answer comes from a server on
// 127.0.0.1 in this process that makes it block by block, so the figures are the client's:
// the transport, the activity log's view and the send-log insert.
//
// The counters are the process's peak resident size (getrusage), a high-water mark of the whole
// process: run one benchmark per process to read it, e.g.
//   bench/bench_large_answer --benchmark_filter=PlainAnswer/MiB:50/shown:0
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "net/PlatformTransport.h"
#include "reporting/SendOperation.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace tevrok;

constexpr size_t mebibyte = 1024 * 1024;

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

// gzip of `size` bytes of 'x', made a block at a time.
std::string gzipOfRepeatedBytes(size_t size)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string block(mebibyte, 'x');
    std::string out;
    char buffer[64 * 1024];
    for (size_t done = 0; done < size;) {
        const size_t take = std::min(block.size(), size - done);
        done += take;
        stream.next_in = reinterpret_cast<Bytef*>(block.data());
        stream.avail_in = static_cast<uInt>(take);
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// The platform stand-in: POST /plain/<MiB> answers that many MiB of 'x' with a Content-Length,
// POST /gzip answers the gzip body given.
class AnswerServer {
public:
    explicit AnswerServer(std::string gzipBody) : gzipBody_(std::move(gzipBody))
    {
        server_.Post(R"(/plain/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const size_t size = std::stoul(request.matches[1]) * mebibyte;
            response.set_content_provider(
                size, "application/octet-stream",
                [block = std::string(64 * 1024, 'x')](size_t offset, size_t length, httplib::DataSink& sink) {
                    (void)offset;
                    return sink.write(block.data(), std::min(length, block.size()));
                });
        });
        server_.Post("/gzip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(gzipBody_, "application/octet-stream");
            response.set_header("Content-Encoding", "gzip");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~AnswerServer()
    {
        server_.stop();
        thread_.join();
    }
    QString url(const std::string& path) const
    {
        return QString::fromStdString("http://127.0.0.1:" + std::to_string(port_) + path);
    }

private:
    std::string gzipBody_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

// One send operation as the window runs it: one candidate, the send log in SQLite, the real
// transport; the log view shown (it lays out every line it is given) or hidden.
void sendOnce(benchmark::State& state, const QString& address, bool viewShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("billing.db"));
    const SqlDialect& sqlite = SqlDialect::forProvider(Connection::Provider::Sqlite);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(sqlite.createSendLogTable());
        q.exec(QStringLiteral("create table candidates (stationNo varchar(50), tzh varchar(20), hm varchar(300), "
                              "dz varchar(300), zs int, sl int, cbrq datetime)"));
        q.exec(QStringLiteral(
            "insert into candidates values ('208', '010001', '张三', '青山镇', 356, 12, '2023-12-01 08:30:15')"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));

    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, path, {}});
    DataSet list(connection);
    DataSet scratch(connection);
    list.setSql(QStringLiteral("select * from candidates"));
    list.open();
    QPlainTextEdit memo;
    memo.resize(800, 200);
    if (viewShown)
        memo.show();
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log(&memo, &autoSaveTimer, &idleCloseTimer, dir.filePath(QStringLiteral("log")));
    bool delivered = false;
    SendOperation send(
        {list, scratch, [&]() -> const SqlDialect& { return sqlite; }, log, [&] { return address; },
         [] { return QStringLiteral("k"); },
         [&](const QString& url, const QString& apiKey, QString& responseText, QIODevice& body, int& status) {
             delivered = PlatformTransport().post(url, apiKey, responseText, body, &status);
             return delivered;
         },
         [](int) {}, [] {}});

    const double before = peakResidentMiB();
    for (auto _ : state) {
        send.run();
        QApplication::processEvents(); // the view lays out and paints the new lines
    }
    state.counters["delivered"] = delivered ? 1 : 0;
    state.counters["log_line_chars"] = static_cast<double>(log.lines().isEmpty() ? 0 : log.lines().last().size());
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["peak_rss_growth_MiB"] = peakResidentMiB() - before;
}

void PlainAnswer(benchmark::State& state)
{
    const AnswerServer server{std::string()};
    sendOnce(state, server.url("/plain/" + std::to_string(state.range(0))), state.range(1) != 0);
}
BENCHMARK(PlainAnswer)
    ->ArgNames({"MiB", "shown"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void GzipAnswer(benchmark::State& state)
{
    const AnswerServer server{gzipOfRepeatedBytes(static_cast<size_t>(state.range(0)) * mebibyte)};
    sendOnce(state, server.url("/gzip"), state.range(1) != 0);
}
BENCHMARK(GzipAnswer)
    ->ArgNames({"MiB", "shown"})
    ->Args({128, 0})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
