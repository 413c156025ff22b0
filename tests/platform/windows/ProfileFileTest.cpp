#include "platform/ProfileFile.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <stdexcept>
#include <string>

using tevrok::platform::ProfileFile;
using tevrok::platform::WideString;

namespace {

std::string temporaryFile(const char* name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::string path = WideString::toUtf8(temp) + name;
    DeleteFileW(WideString::fromUtf8(path).c_str());
    return path;
}

} // namespace

WIN_TEST(ProfileValuesReadBackCutAtTheBuffer)
{
    ProfileFile file(temporaryFile("tevrok-profile.ini"));
    CHECK_EQ(file.readString("option", "dstime", "00:00:00"), std::string("00:00:00"));
    file.writeString("option", "dstime", "0:10:00");
    file.writeString("option", "备注", "城东水务");
    file.writeString("option", "long", std::string(3000, 'v'));
    CHECK_EQ(file.readString("OPTION", "DSTIME", ""), std::string("0:10:00"));
    CHECK_EQ(file.readString("option", "备注", ""), std::string("城东水务"));
    CHECK_EQ(file.readString("option", "long", "").size(), ProfileFile::bufferSize - 1);
    DeleteFileW(WideString::fromUtf8(file.path()).c_str());
}

WIN_TEST(ProfileWriteThatFailsNamesTheFile)
{
    const std::string path = temporaryFile("no such folder\\tumbel.ini");
    ProfileFile file(path);
    std::string message;
    try {
        file.writeString("option", "dsopen", "0");
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    CHECK_EQ(message, "Unable to write to " + path);
}
