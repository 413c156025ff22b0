// A program that stands in for the running Tevrok.exe in the replacement test: started, it
// adds a line to started.txt in its current directory naming its process and the size of its
// own file (the new build is longer), then waits to be ended as the update script ends the
// program.
#include <windows.h>

#include <cstdio>

int main()
{
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return 1;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &attributes))
        return 1;
    const unsigned long long size =
        (static_cast<unsigned long long>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    FILE* started = std::fopen("started.txt", "a");
    if (started == nullptr)
        return 1;
    std::fprintf(started, "%lu %llu\n", GetCurrentProcessId(), size);
    std::fclose(started);
    Sleep(120000);
    return 0;
}
