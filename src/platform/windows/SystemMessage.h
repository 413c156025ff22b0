#pragma once

#include <string>

namespace tevrok::platform {

// The system's own text for a Win32 error code or an HRESULT, in UTF-8, so that an error shown
// to the user says what Windows said.
class SystemMessage {
public:
    // The text without its trailing line break; "error 0x…" when the system has none.
    static std::string of(unsigned long code);
};

} // namespace tevrok::platform
