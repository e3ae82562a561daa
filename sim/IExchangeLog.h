// Where the simulator reports its traffic: every request it takes and every
// answer it sends, as hex lines with the connection's prefix ("SB>" for a
// telegram from the DTM, "SB<" for the station's answer, "HART>" and
// "HART<" likewise), and notes on connections opening and closing. Called
// from the connections' threads at the same time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win/WinTypes.h"
#include "sim/CFaultPlan.h"

namespace zv7sim {

class IExchangeLog {
public:
    virtual ~IExchangeLog() = default;
    // incoming: from the DTM to the station.
    virtual void Exchange(E_SIM_CHANNEL channel, bool incoming, const BYTE* bytes, std::size_t count) = 0;
    virtual void Note(const std::string& text) = 0;

    // "SB>", "SB<", "HART>", "HART<".
    static const char* Prefix(E_SIM_CHANNEL channel, bool incoming);
};

}  // namespace zv7sim
