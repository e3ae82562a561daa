// The online compare's keeping of the parameter blocks and identification
// list answers: the first input byte splits the rest into the two. The
// checks are handed the kept bytes with lengths they may read up to (each
// byte is read here), and a comparison without both answers gives no
// verdict.
#include <cstdint>

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScriptedStation.h"
#include "servicebus/CZV7ServiceBusOnlineCompare.h"
#include "servicebus/IOnlineCompareChecks.h"

namespace {

// Reads every byte it is given, so that a length beyond the kept bytes shows.
class ReadingChecks : public IOnlineCompareChecks {
public:
    unsigned int sum = 0;
    bool CheckExtendedParameterSupport(const BYTE* configuration, ULONG length, LONG*) override
    {
        return Read(configuration, length);
    }
    bool CheckSlotExtendedSupport(LONG, const BYTE* configuration, ULONG length, LONG*) override
    {
        return Read(configuration, length);
    }
    bool CheckModulesMatchProject(const BYTE* configuration, ULONG length, LONG*) override
    {
        return Read(configuration, length);
    }
    bool CompareModuleParameters(const BYTE* configuration, ULONG configurationLength, const BYTE* parameters,
                                 ULONG parameterLength, LONG*) override
    {
        return Read(configuration, configurationLength) && Read(parameters, parameterLength);
    }
    bool CompareSlotParameters(LONG, const BYTE* configuration, ULONG configurationLength, const BYTE* parameters,
                               ULONG parameterLength, LONG*) override
    {
        return Read(configuration, configurationLength) && Read(parameters, parameterLength);
    }

private:
    bool Read(const BYTE* bytes, ULONG length)
    {
        ZV7_FUZZ_CHECK(length <= T_SB_TELEGRAM::DataCapacity);
        for (ULONG i = 0; i < length; ++i)
            sum += bytes[i];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static zv7fuzz::ScriptedStation station;
    ReadingChecks checks;
    IOnlineCompareChecks* holder = &checks;
    CZV7ServiceBusOnlineCompare compare(&holder);
    compare.SetAdapter(&station.adapter);
    const std::size_t split = data[0] < size - 1 ? data[0] : size - 1;
    station.Answer(0x04, data + 1, split);
    station.Answer(0x02, data + 1 + split, size - 1 - split);
    ZV7_FUZZ_CHECK(compare.SetActive(true));
    compare.Refresh();
    station.Settle();
    LONG text = -1;
    ZV7_FUZZ_CHECK(compare.CompareModuleParameters(&text));
    ZV7_FUZZ_CHECK(compare.CompareConfiguration(&text));
    for (LONG slot = 0; slot <= 17; ++slot)
        ZV7_FUZZ_CHECK(compare.CompareSlotParameters(slot, &text) == (slot >= 1 && slot <= 16));
    ZV7_FUZZ_CHECK(text == CZV7ServiceBusOnlineCompare::TextIndexError);
    ZV7_FUZZ_CHECK(compare.SetActive(false));
    return 0;
}
