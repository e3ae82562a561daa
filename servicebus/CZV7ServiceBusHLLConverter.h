// Turns the station's HART live list answer into one record per slot: for
// each of a module's 8 channels whether the module speaks HART, whether its
// HART scan runs or is being reset, and whether a field device answers.
#pragma once

#include "platform/fdt/T_IF_HLL_DATA.h"
#include "dtmcore/T_KPX_DIAGNOSIS.h"
#include "servicebus/T_SB_JOB.h"

class CZV7ServiceBusHLLConverter {
public:
    // The answer's bytes: the HART module mask, then flags and live bits per slot.
    static constexpr unsigned int AnswerLength = 2 + 2 * ZV7_KPX_SLOT_COUNT;
    // Flags of a slot.
    static constexpr BYTE FlagScanActive = 0x01;
    static constexpr BYTE FlagResetInProgress = 0x02;

    virtual ~CZV7ServiceBusHLLConverter() = default;

    // All 16 slots, slot 1 first; false (records untouched) for an answer
    // shorter than a whole list.
    bool Convert(const T_SB_JOB& job, T_IF_HLL_DATA (&slots)[ZV7_KPX_SLOT_COUNT]) const;
};
