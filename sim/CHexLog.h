// The simulator's exchange log on a stream (standard error or a file): one
// line per request or answer, "SB> 00 01", and "# " lines for notes. Lines
// of different connections never interleave within a line.
#pragma once

#include <cstdio>

#include "common/helperclass/CCriticalSection.h"
#include "sim/IExchangeLog.h"

namespace zv7sim {

class CHexLog : public IExchangeLog {
public:
    // The stream stays the caller's; it is flushed after every line so a
    // reader that follows the file sees each exchange at once.
    explicit CHexLog(std::FILE* stream);
    CHexLog(const CHexLog&) = delete;
    CHexLog& operator=(const CHexLog&) = delete;

    void Exchange(E_SIM_CHANNEL channel, bool incoming, const BYTE* bytes, std::size_t count) override;
    void Note(const std::string& text) override;

private:
    void WriteLine(const std::string& line);

    CCriticalSection m_lock;
    std::FILE* m_stream;
};

}  // namespace zv7sim
