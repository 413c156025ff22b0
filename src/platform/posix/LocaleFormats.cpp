#include "platform/LocaleFormats.h"

namespace tevrok::platform {

LocaleFormats LocaleFormats::applyProgramFormats()
{
    // The user's desktop settings are not the program's to change here.
    return program();
}

} // namespace tevrok::platform
