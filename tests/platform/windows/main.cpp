// The Windows test program. Without arguments it runs every case (or those whose name holds
// the first argument after "run"). Two more modes serve other tests:
//   lock-state FOLDER        exit code 0, 1 or 2: the lock is owned, held by another, failed
//   profile FILE OPERATION...  performs "read SECTION KEY" and "write SECTION KEY VALUE" on
//                            FILE through the Windows profile functions, printing one line
//                            per operation: the value read, "ok", or "error: " and the text.
//   replace-and-end FOLDER NAME  starts a replacement of FOLDER\NAME and ends the process in
//                            the middle of it, as a kill would.
#include "platform/FileReplacement.h"
#include "platform/InstanceLock.h"
#include "platform/ProfileFile.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <string>
#include <vector>

using tevrok::platform::InstanceLock;
using tevrok::platform::ProfileFile;
using tevrok::platform::WideString;

namespace {

int lockState(const std::string& folder)
{
    const InstanceLock lock(folder);
    switch (lock.state()) {
    case InstanceLock::State::Owned:
        return 0;
    case InstanceLock::State::HeldByAnother:
        return 1;
    case InstanceLock::State::Failed:
        break;
    }
    return 2;
}

int profileOperations(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        std::fputs("profile: no file\n", stderr);
        return 2;
    }
    ProfileFile file(arguments[0]);
    for (std::size_t i = 1; i < arguments.size();) {
        const std::string& operation = arguments[i];
        if (operation == "read" && i + 2 < arguments.size()) {
            const std::string value = file.readString(arguments[i + 1], arguments[i + 2], "<missing>");
            std::printf("%s\n", value.c_str());
            i += 3;
        } else if (operation == "write" && i + 3 < arguments.size()) {
            try {
                file.writeString(arguments[i + 1], arguments[i + 2], arguments[i + 3]);
                std::printf("ok\n");
            } catch (const std::runtime_error& e) {
                std::printf("error: %s\n", e.what());
            }
            i += 4;
        } else {
            std::fprintf(stderr, "profile: cannot read operation %zu (%s)\n", i, operation.c_str());
            return 2;
        }
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The output is UTF-8 and read by a program: no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(WideString::toUtf8(argv[i]));

    if (!arguments.empty() && arguments[0] == "lock-state" && arguments.size() == 2)
        return lockState(arguments[1]);
    if (!arguments.empty() && arguments[0] == "profile")
        return profileOperations({arguments.begin() + 1, arguments.end()});
    if (!arguments.empty() && arguments[0] == "replace-and-end" && arguments.size() == 3) {
        tevrok::platform::FileReplacement(tevrok::platform::OwnFile(arguments[1], arguments[2]))
            .write([](const tevrok::platform::FileReplacement::Put& put) {
                put("half a build");
                ExitProcess(0);
            });
        return 1;
    }
    if (arguments.empty() || (arguments[0] == "run" && arguments.size() <= 2)) {
        const std::string filter = arguments.size() == 2 ? arguments[1] : std::string();
        return tevrok::wintest::TestRunner::instance().runAll(filter) == 0 ? 0 : 1;
    }
    std::fputs("usage: tevrok_platform_windows_test [run [FILTER] | lock-state FOLDER | profile FILE OPERATION... | "
               "replace-and-end FOLDER NAME]\n",
               stderr);
    return 2;
}
