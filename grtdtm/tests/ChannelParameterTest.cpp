// The I/O module's FDT channels: their names, their stream records, and the
// audit-trail entries of child DTMs placed below them.
#include "common/helperclass/CAuditTrail.h"
#include "dtmcore/tests/support/FullStream.h"
#include "grtdtm/CGRTChannelParameter.h"
#include "grtdtm/CGRTChildTopology.h"
#include "platform/com/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring NameOf(CGRTChannelParameter& channel)
{
    CComBSTR name;
    channel.GetChannelText(std::addressof(name));
    return name.ToWString();
}

// Writing leaves the position at the end, so the stream is rewound; otherwise Load would find no
// bytes.
CComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Puts the layout number in front of the record as a 4-byte little-endian word. Just the low byte
// is filled, so the layout must be below 256.
std::vector<BYTE> Layout(ULONG layout, const std::vector<BYTE>& name)
{
    std::vector<BYTE> bytes(4 + name.size(), 0);
    bytes[0] = static_cast<BYTE>(layout);
    std::copy(name.begin(), name.end(), bytes.begin() + 4);
    return bytes;
}

TEST(ChannelParameterTest, NamedByNumberAndNotRenamedByTheFrame)
{
    CGRTChannelParameter first(0, nullptr);
    EXPECT_EQ(NameOf(first), L"Channel 0");
    CGRTChannelParameter fourth(3, nullptr);
    EXPECT_EQ(NameOf(fourth), L"Channel 3");
    // The refusal alone is not enough: the name is read again to show that the refused text was
    // not stored either.
    EXPECT_FALSE(fourth.SetChannelParameter(CComBSTR(L"Pump")));
    EXPECT_EQ(NameOf(fourth), L"Channel 3");
    LONG kind = 0;
    LONG detail = 0;
    fourth.GetProtocol(&kind, &detail);
    EXPECT_EQ(kind, CFDTChannelParameter::ProtocolHart);
}

TEST(ChannelParameterTest, StreamLayouts)
{
    // Layout 1 holds the name in 260 single bytes, zero filled behind the text.
    std::vector<BYTE> ansi(260, 0);
    const char ansiName[] = "Kan\xe4l 7";  // a-umlaut in Windows-1252
    std::copy(ansiName, ansiName + sizeof ansiName - 1, ansi.begin());
    std::vector<BYTE> wide(520, 0);
    const wchar_t wideName[] = L"Kan\u00e4l 8";
    // Only the low byte of each two-byte unit is set, which is enough because every character of
    // this name is below U+0100.
    for (size_t i = 0; i < std::wstring(wideName).size(); ++i)
        wide[2 * i] = static_cast<BYTE>(wideName[i]);

    struct Case {
        const char* name;
        std::vector<BYTE> stream;
        bool loaded;
        std::wstring channelName;
    };
    // Each channel starts as number 2, so the name "Channel 2" after a load means that the stream
    // left the name alone. The cut record has 100 of the 520 name bytes and the last case ends
    // inside the layout word; both must fail without touching the name.
    const Case cases[] = {
        {"layout 1, ANSI name", Layout(1, ansi), true, L"Kan\u00e4l 7"},
        {"layout 2, wide name", Layout(2, wide), true, L"Kan\u00e4l 8"},
        {"layout 3 keeps the name", Layout(3, {}), true, L"Channel 2"},
        {"cut layout 2 record", Layout(2, std::vector<BYTE>(100, 0x41)), false, L"Channel 2"},
        {"no layout", {1, 0}, false, L"Channel 2"},
    };
    for (const Case& c : cases) {
        CGRTChannelParameter channel(2, nullptr);
        CComPtr<IStream> stream = StreamOf(c.stream);
        EXPECT_EQ(channel.Load(stream, 0x2000000), c.loaded) << c.name;
        EXPECT_EQ(NameOf(channel), c.channelName) << c.name;
    }
}

TEST(ChannelParameterTest, SavesLayoutTwoAndReportsAFullStream)
{
    CGRTChannelParameter channel(1, nullptr);
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_TRUE(channel.Save(stream, true));
    STATSTG stat{};
    stream->Stat(&stat, 0);
    // One layout word and a name field of fixed size: 4 + 520 = 524 bytes, whatever the length of
    // the name.
    EXPECT_EQ(stat.cbSize.QuadPart, 4u + 520u);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // Built as channel 5 so that the expected "Channel 1" can have come from the stream alone.
    CGRTChannelParameter loaded(5, nullptr);
    ASSERT_TRUE(loaded.Load(stream, 0x2000000));
    EXPECT_EQ(NameOf(loaded), L"Channel 1");

    // The stream is built for 10 bytes, far fewer than the 524 of a record, so Save has to notice
    // the failed write.
    CComPtr<IStream> full(new dtmcore_test::FullStream(10));
    EXPECT_FALSE(channel.Save(full, true));
}

// Records the texts of the function events the audit trail is asked to build.
class RecordingAuditDocuments : public IAuditTrailDocuments {
public:
    std::vector<std::wstring> texts;
    bool CreateAuditTrailVariableEvent(CComBSTR, CComBSTR, CComBSTR, CComBSTR&) override { return false; }
    bool CreateAuditTrailFunctionEvent(CComBSTR display, CComBSTR& document) override
    {
        texts.push_back(display.ToWString());
        document = CComBSTR(L"<FDT/>");
        return true;
    }
};

TEST(ChannelParameterTest, ChildBelowAChannelIsAuditedWithSlotThenChannel)
{
    RecordingAuditDocuments documents;
    IAuditTrailDocuments* documentsField = &documents;
    IDtmFrameProperties* propertiesField = nullptr;
    // The audit trail and the topology are both tied to this variable, not to the value 5. Setting
    // it to 12 below must therefore show in the next entry.
    LONG slot = 5;
    CAuditTrail audit(propertiesField, documentsField, nullptr, slot, nullptr);
    CGRTChildTopology topology(nullptr, nullptr, nullptr, &audit, &slot);

    EXPECT_TRUE(topology.ValidateAddChild(CComBSTR(L"HART1"), 3));
    topology.OnAddChild(CComBSTR(L"HART1"), 3);
    slot = 12;
    topology.OnRemoveChild(CComBSTR(L"HART1"), 0);
    EXPECT_EQ(documents.texts, (std::vector<std::wstring>{L"AddChild Slot5\\Channel3", L"RemoveChild Slot12\\Channel0"}));
}

}  // namespace
