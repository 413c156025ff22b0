#include "platform/FreedMemory.h"

#include <malloc.h>

namespace tevrok::platform {

void releaseFreedMemory()
{
    _heapmin();
}

} // namespace tevrok::platform
