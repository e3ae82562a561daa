// The central module's checks of the station's answers against the project:
// the identification list and the configuration answer of an upload, the
// parameter image, each slot. The first input byte splits the rest into the
// list and the parameter image; fake I/O-module DTMs sit in the slots the
// second byte marks. Every check answers with a text id of its families,
// and none reads past the length it is given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "kpxdtm/CKPXOnlineParameter.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"

namespace {

class MarkedChildren final : public IKPXSlotChildren {
public:
    explicit MarkedChildren(unsigned int marks) : m_marks(marks) { }
    ULONG GetHighestSlot() override { return 16; }
    bool HasChild(ULONG slot) override { return slot >= 1 && slot <= 16 && (m_marks >> (slot % 8)) & 1; }
    bool GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength]) override
    {
        std::memset(block, static_cast<int>(slot), ParameterBlockLength);
        return HasChild(slot);
    }
    bool GetChildChannelData(ULONG, T_ZV7_BMCP_MODULE* data) override
    {
        *data = T_ZV7_BMCP_MODULE();
        return true;
    }
    bool GetChildConfigBlock(ULONG slot, BYTE block[ConfigBlockLength]) override
    {
        std::memset(block, static_cast<int>(0x10 * slot + 1), ConfigBlockLength);
        return HasChild(slot);
    }

private:
    unsigned int m_marks;
};

bool KnownText(LONG id)
{
    return id == 233 || id == 234 || (id >= 235 && id <= 266) || id == 299 || (id >= 307 && id <= 323) || id == 325;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static CKPXParameter dataSet(nullptr, nullptr);
    MarkedChildren children(data[1]);
    dataSet.SetSlotChildren(&children);
    CKPXOnlineParameter checks;
    checks.SetOwner(&dataSet);
    const std::size_t rest = size - 2;
    const std::size_t split = data[0] < rest ? data[0] : rest;
    // Copies of exactly the given lengths, so that a read beyond shows.
    const std::vector<BYTE> list(data + 2, data + 2 + split);
    const std::vector<BYTE> image(data + 2 + split, data + size);
    const auto length = [](const std::vector<BYTE>& bytes) { return static_cast<ULONG>(bytes.size()); };
    LONG text = 0;
    if (!checks.CheckExtendedParameterSupport(list.data(), length(list), &text))
        ZV7_FUZZ_CHECK(KnownText(text));
    if (!checks.CheckExtendedParameterSupport6(list.data(), length(list), &text))
        ZV7_FUZZ_CHECK(KnownText(text));
    if (!checks.CheckModulesMatchProject(list.data(), length(list), &text))
        ZV7_FUZZ_CHECK(KnownText(text));
    if (!checks.CheckModulesMatchProject6(list.data(), length(list), &text))
        ZV7_FUZZ_CHECK(KnownText(text));
    if (!checks.CompareModuleParameters(list.data(), length(list), image.data(), length(image), &text))
        ZV7_FUZZ_CHECK(KnownText(text));
    for (LONG slot = 0; slot <= 17; ++slot) {
        if (!checks.CheckSlotExtendedSupport(slot, list.data(), length(list), &text))
            ZV7_FUZZ_CHECK(KnownText(text) || (text >= 235 && text <= 250));
        if (!checks.CompareSlotParameters(slot, list.data(), length(list), image.data(), length(image), &text))
            ZV7_FUZZ_CHECK(KnownText(text));
        ZV7_FUZZ_CHECK(slot >= 1 && slot <= 16 ? true : text == 325);
    }
    dataSet.SetSlotChildren(nullptr);
    return 0;
}
