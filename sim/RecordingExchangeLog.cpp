/*
 * Turns each exchange or note into one text line and appends it to a list under a lock, so
 * connection threads can write while a test reads. Readers get copies, which later writes or a
 * clear don't change.
 */
#include "sim/RecordingExchangeLog.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "sim/HexText.h"

namespace zv7sim {

void RecordingExchangeLog::Exchange(E_SIM_CHANNEL channel, bool incoming, const BYTE* bytes, std::size_t count)
{
    CCriticalSectionLock lock(&m_lock);
    m_lines.push_back(std::string(Prefix(channel, incoming)) + " " + FormatHexBytes(bytes, count));
}

void RecordingExchangeLog::Note(const std::string& text)
{
    CCriticalSectionLock lock(&m_lock);
    m_lines.push_back("# " + text);
}

std::vector<std::string> RecordingExchangeLog::Lines()
{
    CCriticalSectionLock lock(&m_lock);
    return m_lines;
}

std::vector<std::string> RecordingExchangeLog::Lines(const std::string& prefix)
{
    CCriticalSectionLock lock(&m_lock);
    std::vector<std::string> lines;
    // The blank belongs to the match, so "SB" alone doesn't find "SB>" lines.
    const std::string head = prefix + " ";
    for (const std::string& line : m_lines)
        if (line.compare(0, head.size(), head) == 0)
            lines.push_back(line.substr(head.size()));
    return lines;
}

void RecordingExchangeLog::Clear()
{
    CCriticalSectionLock lock(&m_lock);
    m_lines.clear();
}

}  // namespace zv7sim
