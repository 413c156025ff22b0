#include "platform/LockHolderNote.h"

#include "platform/FileReplacement.h"
#include "platform/OwnFile.h"

#include <exception>

namespace tevrok::platform {

namespace {

constexpr const char* windowNote = "tevrok\n";
constexpr const char* dailyUploadNote = "tevrok-upload\n";

} // namespace

void LockHolderNote::leave(const std::string& folder, Holder holder) noexcept
{
    try {
        FileReplacement(OwnFile(folder, fileName))
            .write(holder == Holder::DailyUpload ? dailyUploadNote
                   : holder == Holder::Window    ? windowNote
                                                 : "");
    } catch (const std::exception&) {
        // Without the note a refused start gives the general message.
    }
}

LockHolderNote::Holder LockHolderNote::read(const std::string& folder) noexcept
{
    try {
        const auto note = OwnFile(folder, fileName).read(64);
        if (note == dailyUploadNote)
            return Holder::DailyUpload;
        if (note == windowNote)
            return Holder::Window;
    } catch (const std::exception&) {
        // A note that cannot be read (a link in its place) names nobody.
    }
    return Holder::Unknown;
}

} // namespace tevrok::platform
