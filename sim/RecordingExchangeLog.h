// An exchange log that keeps its lines in memory ("SB> 00 01", "# ..."),
// for tests that check what went over the wire. Guards itself.
#pragma once

#include <string>
#include <vector>

#include "common/helperclass/CCriticalSection.h"
#include "sim/IExchangeLog.h"

namespace zv7sim {

class RecordingExchangeLog : public IExchangeLog {
public:
    void Exchange(E_SIM_CHANNEL channel, bool incoming, const BYTE* bytes, std::size_t count) override;
    void Note(const std::string& text) override;

    std::vector<std::string> Lines();
    // The exchange lines with one prefix ("SB>"), without the prefix.
    std::vector<std::string> Lines(const std::string& prefix);
    void Clear();

private:
    CCriticalSection m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace zv7sim
