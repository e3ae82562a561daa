// GUID texts (class ids in the registry, invoke ids and communication
// references in FDT documents): a text that parses writes back to a text
// that parses to the same value, in the bare or braced form it came in;
// both parsers of the tree agree on what they accept.
#include <cstdint>
#include <string>

#include "common/helperclass/CGUID.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/com/Guid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring wide = zv7fuzz::Latin1(data, size);
    const std::string narrow(zv7fuzz::Text(data, size));

    GUID value{};
    const bool parsed = zv7::com::GuidFromString(wide, value);
    GUID narrowValue{};
    ZV7_FUZZ_CHECK(zv7::com::GuidFromString(narrow, narrowValue) == parsed);

    CGUID guid(GUID{});
    const HRESULT result = guid.FromString(CComBSTR(wide));
    ZV7_FUZZ_CHECK(SUCCEEDED(result) == parsed);
    if (!parsed) {
        ZV7_FUZZ_CHECK(guid.IsNull());
        return 0;
    }
    ZV7_FUZZ_CHECK(IsEqualGUID(value, narrowValue));
    ZV7_FUZZ_CHECK(IsEqualGUID(value, guid.GetGUID()));
    ZV7_FUZZ_CHECK(size == 36 || size == 38);

    // Written back and read again: the same value.
    for (bool braces : {false, true}) {
        const std::wstring text = zv7::com::GuidToString(value, braces);
        ZV7_FUZZ_CHECK(text.size() == (braces ? 38u : 36u));
        GUID again{};
        ZV7_FUZZ_CHECK(zv7::com::GuidFromString(text, again) && IsEqualGUID(again, value));
        if (braces) {
            CLSID clsid{};
            ZV7_FUZZ_CHECK(SUCCEEDED(CLSIDFromString(text.c_str(), &clsid)) && IsEqualGUID(clsid, value));
        }
    }
    CComBSTR text;
    guid.ToString(text);
    CGUID again(GUID{});
    ZV7_FUZZ_CHECK(SUCCEEDED(again.FromString(text)) && again == guid);
    return 0;
}
