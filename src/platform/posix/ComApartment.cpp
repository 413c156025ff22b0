#include "platform/ComApartment.h"

namespace tevrok::platform {

// No COM on POSIX systems: the shell calls it serves on Windows work without it here.
ComApartment::ComApartment() : initialised_(true) {}

ComApartment::~ComApartment() = default;

} // namespace tevrok::platform
