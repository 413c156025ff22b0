#include "net/CurlEasy.h"

#include <mutex>

namespace tevrok {

bool CurlEasy::libraryReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

bool CurlEasy::append(HeaderList& list, const char* header)
{
    curl_slist* extended = curl_slist_append(list.get(), header);
    if (!extended)
        return false;
    // The appended list starts with the old head, or is the first entry: one owner for it.
    static_cast<void>(list.release());
    list.reset(extended);
    return true;
}

} // namespace tevrok
