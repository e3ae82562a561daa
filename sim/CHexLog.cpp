/*
 * Turns each exchange or note into one complete text line and writes it to the caller's stream,
 * with a prefix showing the connection and the direction.
 */
#include "sim/CHexLog.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "sim/HexText.h"

namespace zv7sim {

const char* IExchangeLog::Prefix(E_SIM_CHANNEL channel, bool incoming)
{
    if (channel == E_SIM_CHANNEL::Servicebus)
        return incoming ? "SB>" : "SB<";
    return incoming ? "HART>" : "HART<";
}

CHexLog::CHexLog(std::FILE* stream) : m_stream(stream) { }

void CHexLog::Exchange(E_SIM_CHANNEL channel, bool incoming, const BYTE* bytes, std::size_t count)
{
    WriteLine(std::string(Prefix(channel, incoming)) + " " + FormatHexBytes(bytes, count));
}

void CHexLog::Note(const std::string& text)
{
    WriteLine("# " + text);
}

void CHexLog::WriteLine(const std::string& line)
{
    // Held across text, line break and flush, so that another connection cannot write between
    // them. The line itself is built before locking.
    CCriticalSectionLock lock(&m_lock);
    std::fputs(line.c_str(), m_stream);
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
}

}  // namespace zv7sim
