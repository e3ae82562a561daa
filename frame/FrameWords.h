// The words the frame prints for the numbers the DTMs hand it: node states,
// the station's diagnosis states, the HART live list's channel states and
// what a function of a DTM's function list needs of the connection.
#pragma once

#include <string>

namespace zv7::frame {

// A node's state by the DTMs' numbering ("configured", "online", ...);
// an unknown number as "state N".
std::string NodeStateName(int state);

// A central module's state class in the station diagnosis: 0 no module,
// 1 in order, 2 reports an error.
std::string CentralModuleClassName(unsigned long stateClass);
// A slot's state in the station diagnosis: 0 no module, 1 module in order,
// 2 module reports an error.
std::string SlotStateName(unsigned long state);

// What a diagnosis entry's icon says of its signal: "failure", "function
// check", "out of specification", "maintenance required", "good",
// "deactivated".
std::string DiagnosisEntryStateName(unsigned long icon);

// A channel's state in the HART live list ("no HART module", "scanning",
// ...), and whether a device answers there is told beside it.
std::string HartChannelStateName(long state);
// Whether the state says anything of a device on the channel (a module
// without HART, or a scan being reset, reports every channel present).
bool HartStateTellsDevice(long state);

// What a function of a function list needs: "online" (only with a
// connection to the device), "offline" (only without), "any". Standard
// functions say it by their application id; the frame's other functions by
// whether the DTM enables them in the node's present connection state.
std::string FunctionNeed(const std::wstring& applicationId, bool enabled, bool connected);

// Blanks inside a DTM's text run together, as a reader expects them.
std::string SingleSpaced(const std::string& text);

}  // namespace zv7::frame
