// The I&M data's decoding of the identification list and the order
// numbers: the first input byte splits the rest into the two answers.
// Every one of the 18 entries goes out with its index and four texts, none
// longer than the station's fields can give.
#include <cstdint>

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScriptedStation.h"
#include "servicebus/CZV7ServiceBusIM.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static zv7fuzz::ScriptedStation station;
    LONG position = 0;
    CZV7ServiceBusIM im(&position, nullptr, nullptr);
    im.SetAdapter(&station.adapter);
    const std::size_t split = data[0] < size - 1 ? data[0] : size - 1;
    station.Answer(0x02, data + 1, split);
    station.Answer(0x07, data + 1 + split, size - 1 - split);

    T_IM_LIST_ENTRY entry;
    LONG status = 0;
    ZV7_FUZZ_CHECK(im.GetIMData(true, &entry, &status));
    ZV7_FUZZ_CHECK(status == CZV7ServiceBusIM::StatusPending);
    station.Settle();
    for (LONG index = 0; index < ZV7_IM_ENTRY_COUNT; ++index) {
        ZV7_FUZZ_CHECK(im.GetIMData(index == 0, &entry, &status));
        ZV7_FUZZ_CHECK(status == CZV7ServiceBusIM::StatusDelivered);
        ZV7_FUZZ_CHECK(entry.index == index && entry.valid == 1);
        ZV7_FUZZ_CHECK(entry.orderNumber.Length() >= 1 && entry.orderNumber.Length() <= 13);
        ZV7_FUZZ_CHECK(entry.serialNumber.Length() >= 1 && entry.serialNumber.Length() <= 16);
        ZV7_FUZZ_CHECK(entry.softwareRevision.Length() >= 1 && entry.softwareRevision.Length() <= 7);
        ZV7_FUZZ_CHECK(entry.hardwareRevision.Length() == 1);
    }
    return 0;
}
