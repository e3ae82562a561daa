// The station scan's reading of the identification list: the first input
// byte names the scanned channel, the rest is the answer's data. Every
// channel's result names its slave address and the maker, and its texts
// stay within the station's fields; without a database nothing is final.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "kpxdtm/CKPXScanEvents.h"
#include "platform/fdt/ProfibusManufacturer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The answer record as the adapter hands it on: 239 bytes, preset blanks.
    std::vector<BYTE> list(239, 0x20);
    const std::size_t length = size - 1 < list.size() ? size - 1 : list.size();
    std::copy(data + 1, data + 1 + length, list.begin());
    const LONG channel = static_cast<std::int8_t>(data[0]);
    T_SCAN_MODULE_INFO module;
    const LONG state =
        CKPXScanEvents::DescribeModule(list.data(), static_cast<unsigned int>(length), channel, nullptr, 1, module);
    ZV7_FUZZ_CHECK(state == CKPXScanEvents::ResultError);
    ZV7_FUZZ_CHECK(module.slaveAddress == static_cast<WORD>(channel + 1));
    ZV7_FUZZ_CHECK(module.manufacturerId == ZV7_PROFIBUS_MANUFACTURER_ID);
    ZV7_FUZZ_CHECK(module.identNumber == 0);
    ZV7_FUZZ_CHECK(module.serialNumber.Length() <= 16);
    ZV7_FUZZ_CHECK(module.softwareRevision.Length() <= 7);
    ZV7_FUZZ_CHECK(module.hardwareRevision.Length() <= 1);
    return 0;
}
