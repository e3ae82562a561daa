// The slot markers of the central module's children, as a project file
// hands them back: a block that loads saves again as its own first 20
// bytes, and a block that does not load leaves the markers as they were.
#include <cstdint>
#include <string>

#include "dtmcore/CMarshalledChannel.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Stream.h"

namespace {

std::string Saved(CMarshalledChannel& channel)
{
    CComPtr<IStream> stream;
    ZV7_FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK);
    ZV7_FUZZ_CHECK(channel.Save(stream));
    std::string bytes;
    ZV7_FUZZ_CHECK(zv7::com::GetMemoryStreamBytes(stream, bytes));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMarshalledChannel channel(nullptr, nullptr, nullptr);
    ZV7_FUZZ_CHECK(channel.StoreChildSystemTag(9, 0, CComBSTR(L"GRT_9")));
    const std::string before = Saved(channel);
    CComPtr<IStream> input;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(data, size, &input) == S_OK);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!channel.Load(input)) {
        ZV7_FUZZ_CHECK(Saved(channel) == before);
        return 0;
    }
    ZV7_FUZZ_CHECK(size >= 4 + CMarshalledChannel::Slots);
    ZV7_FUZZ_CHECK(Saved(channel) == bytes.substr(0, 4 + CMarshalledChannel::Slots));
    // A loaded block forgets the kept tags.
    ULONG slot = 0;
    ZV7_FUZZ_CHECK(!channel.FindSlot(CComBSTR(L"GRT_9"), &slot));
    return 0;
}
