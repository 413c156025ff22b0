// tevrok_platform_standin --apikey KEY [--port N]
//
// A stand-in for the provincial platform's reporting service, for the demo: it listens on
// 127.0.0.1 (port 9990 unless told otherwise; 0 picks a free one), accepts the reading reports
// posted to /waterConservation/useWater/ and prints one line per request to stdout. Its first
// line names the address it listens on. SIGINT or SIGTERM stop it.
#include "PlatformStandin.h"

#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

int usage(const char* problem)
{
    std::cerr << problem << "\nusage: tevrok_platform_standin --apikey KEY [--port N]" << std::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> apiKey;
    int port = 9990;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage(("missing value for " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--apikey") {
            apiKey = value;
        } else if (option == "--port") {
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || number < 0 || number > 65535)
                return usage(("not a port: " + value).c_str());
            port = static_cast<int>(number);
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (!apiKey)
        return usage("--apikey is required");

    const tevrok::tools::PlatformStandin standin(QString::fromStdString(*apiKey));
    std::mutex outputMutex;
    httplib::Server server;
    server.Post("/waterConservation/useWater/", [&](const httplib::Request& request, httplib::Response& response) {
        std::optional<QString> key;
        if (request.has_header("apikey"))
            key = QString::fromStdString(request.get_header_value("apikey"));
        const auto answer = standin.answer(key, QByteArray::fromStdString(request.body));
        response.status = answer.status;
        response.set_content(answer.body.toStdString(), "application/json;charset=UTF-8");
        const std::lock_guard lock(outputMutex);
        std::cout << answer.logLine.toStdString() << std::endl;
    });

    // The supplier's withdrawal form, as the demo's "撤回" opens it: the three fields the program
    // fills, and a button that sends them back here to be printed.
    server.Get("/withdraw.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>撤回上报数据</title></head>
<body style="font-family: sans-serif">
<h3>撤回上报数据（演示）</h3>
<form method="post" action="/withdraw">
<p>报送地址：<input name="TextBox1" size="60"></p>
<p>APIkey：<input name="TextBox2" size="40"></p>
<p>上报数据：<textarea name="TextBox3" rows="4" cols="60"></textarea></p>
<p><input type="submit" value="撤回"></p>
</form></body></html>)",
                             "text/html;charset=UTF-8");
    });
    server.Post("/withdraw", [&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(outputMutex);
        std::cout << "withdrawal requested: " << request.get_param_value("TextBox3") << std::endl;
        response.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>已提交撤回申请</body></html>",
            "text/html;charset=UTF-8");
    });

    const int requestedPort = port;
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port < 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << requestedPort << std::endl;
        return 1;
    }

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // A signal handler may only set a flag; this thread turns the flag into a stop of the server.
    std::atomic<bool> serving = true;
    std::thread watcher([&] {
        while (serving && !stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.stop();
    });

    std::cout << "listening on http://127.0.0.1:" << port << "/waterConservation/useWater/" << std::endl;
    const bool listened = server.listen_after_bind();
    serving = false;
    watcher.join();
    std::cout << "stopped" << std::endl;
    return listened || stopRequested ? 0 : 1;
}
