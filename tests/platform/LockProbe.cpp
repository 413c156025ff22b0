// Takes the installation lock of the folder given as a user of its own (tests start it with
// setpriv as another user) and says what it found: "owned", "held", or "failed PATH: REASON",
// with exit code 0, 1 or 2. With "hold" it keeps the lock until its standard input closes
// ("-" does not). Folders after that are the ones offered for a lock of the user's own, in
// place of the user's home and runtime folders.
#include "platform/InstanceLock.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using tevrok::platform::InstanceLock;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 3;
    std::optional<InstanceLock> taken;
    if (argc > 3)
        taken.emplace(argv[1], std::vector<std::string>(argv + 3, argv + argc));
    else
        taken.emplace(argv[1]);
    const InstanceLock& lock = *taken;
    switch (lock.state()) {
    case InstanceLock::State::Owned:
        std::printf("owned %s\n", lock.path().c_str());
        break;
    case InstanceLock::State::HeldByAnother:
        std::printf("held %s\n", lock.path().c_str());
        return 1;
    case InstanceLock::State::Failed:
        std::printf("failed %s: %s\n", lock.path().c_str(), lock.reason().c_str());
        return 2;
    }
    std::fflush(stdout);
    if (argc > 2 && std::strcmp(argv[2], "hold") == 0) {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
    }
    return 0;
}
