#include "platform/posix/DetachedStart.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tevrok::platform {

bool DetachedStart::run(const std::string& guard, const std::string& script, const std::vector<std::string>& arguments)
{
    std::string command = guard.empty() ? std::string() : "{ " + guard + "; } || exit 1; ";
    command += "( " + script + " ) </dev/null >/dev/null 2>&1 &";
    std::vector<std::string> words = {"sh", "-c", command, "sh"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    // A session of its own: the started program stays when the terminal the program was
    // started from closes.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t shell = 0;
    const int spawned = posix_spawn(&shell, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(shell, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tevrok::platform
