#include "runtime/ProgramClock.h"

#include "platform/Clock.h"

namespace tevrok {

QDateTime ProgramClock::now()
{
    return QDateTime::fromMSecsSinceEpoch(platform::Clock::current().nowMsecsSinceEpoch());
}

} // namespace tevrok
