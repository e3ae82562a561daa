/*
 * Translates numbers and identifiers into words for printing, mostly by using the number as an
 * index into a fixed table. A number outside its table is printed as a number after a short label,
 * so an unexpected value still shows. The functions keep no state and can be called in any order.
 */
#include "frame/FrameWords.h"

#include <array>
#include <cctype>
#include <utility>

#include "frame/core/CFrameCore.h"
#include "platform/fdt/T_IF_HLL_DATA.h"

namespace zv7::frame {

namespace {

// Where the numbers run from 0 without gaps, the word is the number's place.
template <std::size_t N>
std::string Named(const std::array<const char*, N>& words, unsigned long value, const char* unknown)
{
    // With three words, value 2 gives the last one, and value 3 with the label "slot state" gives
    // "slot state 3".
    return value < words.size() ? words[value] : std::string(unknown) + " " + std::to_string(value);
}

}  // namespace

std::string NodeStateName(int state)
{
    // The DTMs' state numbers 0 to 11.
    static constexpr std::array<const char*, 12> kStates = {
        "created",           "new",          "loaded",        "environment set",
        "device type set",   "released",     "being deleted", "configured",
        "communication set", "going online", "going offline", "online"};
    // Pins two of the enum's numbers to their places in the table; renumbering them stops the
    // build instead of printing wrong words.
    static_assert(NODE_ONLINE == 11 && NODE_CONFIGURED == 7);
    // Negative numbers are caught before the cast, which would turn -1 into a huge number; it
    // prints as "state -1".
    return state < 0 ? "state " + std::to_string(state) : Named(kStates, static_cast<unsigned long>(state), "state");
}

std::string CentralModuleClassName(unsigned long stateClass)
{
    static constexpr std::array<const char*, 3> kClasses = {"no module", "in order", "reports an error"};
    return Named(kClasses, stateClass, "state class");
}

std::string SlotStateName(unsigned long state)
{
    static constexpr std::array<const char*, 3> kStates = {"no module", "module in order", "module reports an error"};
    return Named(kStates, state, "slot state");
}

std::string DiagnosisEntryStateName(unsigned long icon)
{
    static constexpr std::array<const char*, 6> kStates = {
        "failure", "function check", "out of specification", "maintenance required", "good", "deactivated"};
    return Named(kStates, icon, "diagnosis state");
}

std::string HartChannelStateName(long state)
{
    static constexpr std::array<const char*, 5> kStates = {"no HART module", "scan off", "scan being reset",
                                                           "no such channel", "scanning"};
    static_assert(E_ZV7_HLL_NO_HART_SUPPORT == 0 && E_ZV7_HLL_OK == 4);
    return state < 0 ? "HART state " + std::to_string(state)
                     : Named(kStates, static_cast<unsigned long>(state), "HART state");
}

// True for just two states; negative and unknown numbers give false.
bool HartStateTellsDevice(long state)
{
    return state == E_ZV7_HLL_OK || state == E_ZV7_HLL_SCAN_DEACTIVATED;
}

// The four standard ids decide first, whatever enabled says. For others, a function disabled while
// connected yields "offline", and one disabled without a connection yields "online".
std::string FunctionNeed(const std::wstring& applicationId, bool enabled, bool connected)
{
    static const std::pair<const wchar_t*, const char*> kStandard[] = {
        {L"fdtOnlineParameterize", "online"},
        {L"fdtOnlineCompare", "online"},
        {L"fdtOfflineParameterize", "offline"},
        {L"fdtOfflineCompare", "offline"},
    };
    for (const auto& [id, need] : kStandard)
        if (applicationId == id)
            return need;
    // A DTM disables what the node's connection state does not allow.
    if (enabled)
        return "any";
    return connected ? "offline" : "online";
}

// "  a \t b " becomes "a b": a blank is skipped at the start or after another blank, tabs and line
// ends turn into spaces, and the one blank that can remain at the end is removed last.
std::string SingleSpaced(const std::string& text)
{
    std::string spaced;
    for (char c : text) {
        // The cast is needed because isspace is undefined for negative char values, which bytes
        // above 127 can be.
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (spaced.empty() || spaced.back() == ' '))
            continue;
        spaced += blank ? ' ' : c;
    }
    while (!spaced.empty() && spaced.back() == ' ')
        spaced.pop_back();
    return spaced;
}

}  // namespace zv7::frame
