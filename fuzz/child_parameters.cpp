// A child DTM's parameter document as the address control reads it (bus
// address, tag, version information): any bytes are read twice, both
// readings must agree, and an entry never claims an address that the
// document does not carry.
#include <cstdint>
#include <string>

#include "childaddr/CChildDtmList.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/com/CComPtr.h"

namespace {

bool SameEntry(const wendal::CChildDtmEntry& a, const wendal::CChildDtmEntry& b)
{
    return a.writable == b.writable && (!a.writable || a.address == b.address) && a.tag == b.tag &&
           a.device == b.device && a.vendor == b.vendor && a.version == b.version && a.date == b.date;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto frame = childaddr_test::MakeFrame();
    static wendal::CChildDtmList list(childaddr_test::ModuleContainer(*frame), CComBSTR(L"GRT1"));

    const std::wstring text = zv7fuzz::Latin1(data, size);
    const CComBSTR document(text.c_str());
    wendal::CChildDtmEntry first;
    wendal::CChildDtmEntry second;
    const bool read = list.readChildDocument(document, first);
    ZV7_FUZZ_CHECK(read == list.readChildDocument(document, second));
    if (read) {
        ZV7_FUZZ_CHECK(SameEntry(first, second));
        ZV7_FUZZ_CHECK(!first.writable || text.find(L"ddress") != std::wstring::npos ||
                       text.find(L"ThisNode") != std::wstring::npos);
    }
    return 0;
}
