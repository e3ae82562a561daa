/*
 * Decodes the live list answer into channel states, after checking once that it is long enough for
 * every index used in the loops.
 */
#include "servicebus/CZV7ServiceBusHLLConverter.h"

bool CZV7ServiceBusHLLConverter::Convert(const T_SB_JOB& job, T_IF_HLL_DATA (&slots)[ZV7_KPX_SLOT_COUNT]) const
{
    if (job.telegram.count < AnswerLength)
        return false;
    const BYTE* data = job.telegram.data;
    // The low byte comes first: the bytes 01 80 give 0x8001, so only the modules at index 0 and 15
    // speak HART.
    const unsigned int hartModules = data[0] | (data[1] << 8);
    for (unsigned int index = 0; index < ZV7_KPX_SLOT_COUNT; ++index) {
        T_IF_HLL_DATA& slot = slots[index];
        const BYTE flags = data[2 + 2 * index];
        const BYTE live = data[3 + 2 * index];
        for (int channel = 0; channel < ZV7_IF_HART_CHANNELS; ++channel) {
            T_IF_CHANNEL_DATA& entry = slot.channel[channel];
            if ((hartModules & (1u << index)) == 0) {
                entry.state = E_ZV7_HLL_NO_HART_SUPPORT;
                entry.present = 1;
                continue;
            }
            entry.state = E_ZV7_HLL_OK;
            // Bit 0 is channel 0: a live byte of 0x05 marks channels 0 and 2 as present.
            entry.present = (live >> channel) & 1;
            if ((flags & FlagScanActive) == 0)
                entry.state = E_ZV7_HLL_SCAN_DEACTIVATED;
            // A reset wins over a switched-off scan.
            if (flags & FlagResetInProgress) {
                entry.present = 1;
                entry.state = E_ZV7_HLL_RESET_IN_PROGRESS;
            }
        }
        slot.valid = 1;
    }
    return true;
}
