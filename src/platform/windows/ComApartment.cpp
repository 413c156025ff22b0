#include "platform/ComApartment.h"

#include <objbase.h>

namespace tevrok::platform {

ComApartment::ComApartment()
{
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE: already initialised as an apartment on this thread; it still has to be
    // balanced. RPC_E_CHANGED_MODE: the thread is a multi-threaded apartment, which the shell
    // objects do not want; nothing to balance then.
    mustUninitialise_ = SUCCEEDED(result);
    initialised_ = SUCCEEDED(result);
}

ComApartment::~ComApartment()
{
    if (mustUninitialise_)
        CoUninitialize();
}

} // namespace tevrok::platform
