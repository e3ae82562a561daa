// The faults the simulator plays on its two connections, set by command-line
// option or by a control line on standard input while it runs:
//
//   [sb|hart|all] delay MS      wait before every answer
//   [sb|hart|all] silent [off]  take requests, never answer
//   [sb|hart|all] close N       close a connection after its N-th answer (0: never)
//   [sb|hart|all] split N       send answers in segments of N bytes (0: whole)
//   [sb|hart|all] corrupt N     flip every bit of answer byte N (off: none)
//   sb error CODE [FC]          answer every telegram with that station error (off: none);
//                               with FC (two hex digits, as the log shows it) only the
//                               telegrams asking for that function code
//   [sb|hart|all] clear         no faults
//
// Without a connection word a line applies to both. Guards itself: the
// connections read it while the control line changes it.
#pragma once

#include <string>

#include "common/helperclass/CCriticalSection.h"
#include "platform/win/WinTypes.h"

namespace zv7sim {

enum class E_SIM_CHANNEL {
    Servicebus = 0,
    Hart = 1
};

struct T_SIM_FAULTS {
    DWORD delayMs = 0;
    bool silent = false;
    unsigned int closeAfter = 0;
    unsigned int splitSize = 0;
    // Offset of the answer byte to corrupt; -1: none.
    int corruptOffset = -1;
    // Station error code to answer with; -1: answer normally.
    int errorCode = -1;
    // Function code whose telegrams get the error answer; -1: every telegram.
    int errorFunctionCode = -1;
};

class CFaultPlan {
public:
    // Longest delay accepted, so a typo cannot stall a connection for days.
    static constexpr DWORD MaxDelayMs = 600000;

    CFaultPlan() = default;
    CFaultPlan(const CFaultPlan&) = delete;
    CFaultPlan& operator=(const CFaultPlan&) = delete;

    // False with a message, nothing changed, for a line that does not parse.
    bool Apply(const std::string& line, std::string& error);
    T_SIM_FAULTS Get(E_SIM_CHANNEL channel);
    void Set(E_SIM_CHANNEL channel, const T_SIM_FAULTS& faults);

private:
    CCriticalSection m_lock;
    T_SIM_FAULTS m_faults[2];
};

}  // namespace zv7sim
