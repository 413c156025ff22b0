// timeout.exe for the replacement test: Wine has no timeout.exe, which the update script's
// first line ("TIMEOUT /T 2") needs. It waits the seconds given after /T, as Windows' own does
// (without its key press). Placed on the test's PATH only; the program never ships it.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (_stricmp(argv[i], "/T") == 0) {
            const long seconds = std::strtol(argv[i + 1], nullptr, 10);
            if (seconds > 0)
                Sleep(static_cast<DWORD>(seconds) * 1000);
            return 0;
        }
    return 1;
}
