/*
 * Gives callers the system tick count through one shared clock object, built on first use.
 */
#include "dlgs/ITickClock.h"

#include "platform/win/Time.h"

namespace {

class CSystemTickClock final : public ITickClock {
public:
    DWORD GetTickCount() override { return ::GetTickCount(); }
};

}  // namespace

ITickClock& SystemTickClock()
{
    static CSystemTickClock clock;
    return clock;
}
