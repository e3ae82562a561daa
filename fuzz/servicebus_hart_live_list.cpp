// The HART live list's decoding: any answer data under the live list's
// function code give records whose channel states and presence flags are
// within their ranges, handed out once per slot; a list cut short is a
// failed read.
#include <cstdint>

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScriptedStation.h"
#include "servicebus/CZV7ServiceBusHLL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static zv7fuzz::ScriptedStation station;
    CZV7ServiceBusHLL liveList;
    liveList.SetAdapter(&station.adapter);
    station.Answer(0x06, data, size);
    T_IF_HLL_DATA record{};
    LONG status = 0;
    ZV7_FUZZ_CHECK(liveList.GetHLL(0, &record, &status));
    ZV7_FUZZ_CHECK(status == CZV7ServiceBusHLL::StatusPending);
    station.Settle();
    for (unsigned int slot = 0; slot < 16; ++slot) {
        ZV7_FUZZ_CHECK(liveList.GetHLL(slot, &record, &status));
        if (size < CZV7ServiceBusHLLConverter::AnswerLength) {
            ZV7_FUZZ_CHECK(status == (slot == 0 ? CZV7ServiceBusHLL::StatusFailed : CZV7ServiceBusHLL::StatusPending));
            station.Settle();
            continue;
        }
        ZV7_FUZZ_CHECK(status == CZV7ServiceBusHLL::StatusDelivered);
        ZV7_FUZZ_CHECK(record.valid == 1);
        for (const T_IF_CHANNEL_DATA& channel : record.channel) {
            ZV7_FUZZ_CHECK(channel.state >= E_ZV7_HLL_NO_HART_SUPPORT && channel.state <= E_ZV7_HLL_OK);
            ZV7_FUZZ_CHECK(channel.state != E_ZV7_HLL_INVALID_CHANNELNUMBER);
            ZV7_FUZZ_CHECK(channel.present <= 1);
        }
    }
    return 0;
}
