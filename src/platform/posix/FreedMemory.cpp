#include "platform/FreedMemory.h"

// The C library's own header first: it says whether this is the GNU C library.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tevrok::platform {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tevrok::platform
