#pragma once

namespace tevrok::platform {

// Gives the memory the program has freed back to the operating system where the allocator
// keeps it for later (the C library's heap): after a large result, whose reading needed room
// that is free again, the program's resident memory is what it holds.
void releaseFreedMemory();

} // namespace tevrok::platform
