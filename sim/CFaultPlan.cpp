/*
 * Splits a control line into words, takes an optional connection word off the front, then a fault
 * name and its arguments, and turns them into new settings for one or both connections. Apply
 * parses without the lock and takes it only to edit copies of the two settings, which go back
 * together once the whole line is accepted. Get and Set use the same lock, so a reader sees the
 * settings from before a line or after it, not a mixture.
 */
#include "sim/CFaultPlan.h"

#include <sstream>
#include <vector>

#include "common/helperclass/CCriticalSectionLock.h"

namespace zv7sim {

namespace {

// A whole decimal number within the limits, nothing else on the word.
bool ParseNumber(const std::string& word, long long low, long long high, long long& value)
{
    // Digits only, so signs and blanks fail. At most 10 of them keeps the value far inside long
    // long, so std::stoll cannot throw. An empty word fails too, which is how "delay" without a
    // number gets refused.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(word);
    return value >= low && value <= high;
}

// Exactly two hexadecimal digits, as the exchange log writes a byte.
bool ParseHexByte(const std::string& word, long long& value)
{
    if (word.size() != 2 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = std::stoll(word, nullptr, 16);
    return true;
}

}  // namespace

bool CFaultPlan::Apply(const std::string& line, std::string& error)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words.empty()) {
        error = "empty fault line";
        return false;
    }

    bool servicebus = true;
    bool hart = true;
    std::size_t next = 0;
    if (words[0] == "sb" || words[0] == "hart" || words[0] == "all") {
        servicebus = words[0] != "hart";
        hart = words[0] != "sb";
        ++next;
    }
    if (next >= words.size()) {
        error = "fault missing after '" + words[0] + "'";
        return false;
    }
    // A missing argument becomes an empty string, which "clear" requires and a bare "silent"
    // accepts as on.
    const std::string fault = words[next++];
    const std::string argument = next < words.size() ? words[next++] : "";
    // Only an error names a second argument: the function code it is meant for.
    long long functionCode = -1;
    // "sb error 3 05" takes "05" as function code 5, while "sb error 3 5" is refused for having
    // one digit. After "off", or after another fault, an extra word stays unread and the next
    // check rejects it.
    if (fault == "error" && argument != "off" && next < words.size() && !ParseHexByte(words[next++], functionCode)) {
        error = "not a function code: '" + words[next - 1] + "'";
        return false;
    }
    if (next < words.size()) {
        error = "unexpected '" + words[next] + "'";
        return false;
    }

    CCriticalSectionLock lock(&m_lock);
    // Index 0 is the service bus and index 1 is HART, matching E_SIM_CHANNEL. Returning early from
    // the loop drops these copies and leaves the live settings alone.
    T_SIM_FAULTS changed[2] = {m_faults[0], m_faults[1]};
    for (int i = 0; i < 2; ++i) {
        if ((i == 0 && !servicebus) || (i == 1 && !hart))
            continue;
        T_SIM_FAULTS& f = changed[i];
        long long value = 0;
        const bool off = argument == "off";
        if (fault == "clear" && argument.empty()) {
            f = T_SIM_FAULTS();
        } else if (fault == "silent" && (argument.empty() || argument == "on" || off)) {
            f.silent = !off;
        } else if (fault == "delay" && ParseNumber(argument, 0, MaxDelayMs, value)) {
            f.delayMs = static_cast<DWORD>(value);
        } else if (fault == "close" && ParseNumber(argument, 0, 1000000, value)) {
            f.closeAfter = static_cast<unsigned int>(value);
        } else if (fault == "split" && ParseNumber(argument, 0, 65535, value)) {
            f.splitSize = static_cast<unsigned int>(value);
        } else if (fault == "corrupt" && (off || ParseNumber(argument, 0, 65535, value))) {
            f.corruptOffset = off ? -1 : static_cast<int>(value);
        } else if (fault == "error" && i == 0 && (off || ParseNumber(argument, 0, 255, value))) {
            f.errorCode = off ? -1 : static_cast<int>(value);
            // Written with every error line, so "error 3" after "error 3 05" widens the error to
            // all telegrams again.
            f.errorFunctionCode = off ? -1 : static_cast<int>(functionCode);
        } else if (fault == "error" && i == 1 && !servicebus) {
            error = "'error' applies to the service bus only";
            return false;
        } else if (fault == "error" && i == 1) {
            // "error CODE" without a connection word means the service bus.
        } else {
            error = "not a fault: '" + line + "'";
            return false;
        }
    }
    m_faults[0] = changed[0];
    m_faults[1] = changed[1];
    return true;
}

// Returns a copy, so the caller keeps consistent settings after the lock is released, even if a
// control line changes them meanwhile.
T_SIM_FAULTS CFaultPlan::Get(E_SIM_CHANNEL channel)
{
    CCriticalSectionLock lock(&m_lock);
    return m_faults[static_cast<int>(channel)];
}

void CFaultPlan::Set(E_SIM_CHANNEL channel, const T_SIM_FAULTS& faults)
{
    CCriticalSectionLock lock(&m_lock);
    m_faults[static_cast<int>(channel)] = faults;
}

}  // namespace zv7sim
