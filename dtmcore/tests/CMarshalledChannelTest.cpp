// The central module's record of its slot children against fake I/O-module
// DTMs below the channels "KPX/Slot NN" of the frame's topology: slot
// markers and their persisted block, tags looked up and kept, the channel
// names offered as the central module's own, the process-data offsets, and
// the removal check with its message to the user.
#include "dtmcore/CMarshalledChannel.h"

#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CLanguageResources.h"
#include "platform/com/Stream.h"

#include "support/SlotChildrenFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dtmcore_test;

const T_STRING_ENTRY kTexts[] = {
    {352, L"Modul ist durch protectedByChannelAssignment geschützt!"},
    {10352, L"Module is protected by channel assignment!"},
};
const T_STRING_TABLE kTable{kTexts, std::size(kTexts)};

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The persisted block with markers for these slots.
std::string MarkerBlock(std::initializer_list<ULONG> slots)
{
    std::string block = Bytes({0x00, 0x00, 0x00, 0x01});
    block.append(CMarshalledChannel::Slots, '\0');
    for (ULONG slot : slots)
        block[3 + slot] = 1;
    return block;
}

class MarshalledChannelTest : public SlotChildrenFrame {
protected:
    MarshalledChannelTest()
    {
        m_functions.SetEnvironment(&m_xmlMsg, m_properties.get());
        m_language->SetProperties(m_properties.get());
    }
    bool Load(const std::string& bytes)
    {
        CComPtr<IStream> stream;
        EXPECT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &stream));
        return m_channel.Load(stream);
    }
    std::string Saved()
    {
        CComPtr<IStream> stream;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        EXPECT_TRUE(m_channel.Save(stream));
        std::string bytes;
        EXPECT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
        return bytes;
    }
    // The texts the frame received as the DTM's error messages; the
    // language texts wait for their delivery when they go.
    std::vector<std::string> DeliveredMessages()
    {
        m_language.reset();
        std::vector<std::string> texts;
        for (const auto& event : m_core->Recorder().Events())
            if (event.method == "OnErrorMessage" && event.tag == "KPX")
                texts.push_back(event.Arg("text"));
        return texts;
    }

    CDataSetFunctions m_functions;
    std::unique_ptr<CLanguageResources> m_language = std::make_unique<CLanguageResources>(&kTable);
    CMarshalledChannel m_channel{&m_xmlMsgField, &m_propertiesField, &m_functions, m_language.get()};
};

}  // namespace

TEST_F(MarshalledChannelTest, MarkersSaveAsVersionAndOneBytePerSlot)
{
    ASSERT_TRUE(m_channel.StoreChildSystemTag(1, 0, CComBSTR(L"GRT_1")));
    ASSERT_TRUE(m_channel.StoreChildSystemTag(16, 0, CComBSTR(L"GRT_16")));
    // 00 00 00 01: version; slot 1 marked, slots 2-15 not, slot 16 marked.
    EXPECT_EQ(Bytes({0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), Saved());
    ULONG highest = 0;
    ASSERT_TRUE(m_channel.GetHighestSlot(&highest));
    EXPECT_EQ(16u, highest);
}

TEST_F(MarshalledChannelTest, BlockThatDoesNotReadLeavesTheMarkersAlone)
{
    ASSERT_TRUE(Load(MarkerBlock({3})));
    const std::string good = MarkerBlock({5});
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"version 2", Bytes({0, 0, 0, 2}) + good.substr(4)},
                          Case{"little-endian 1", Bytes({1, 0, 0, 0}) + good.substr(4)}, Case{"empty", ""},
                          Case{"cut version", good.substr(0, 3)}, Case{"cut markers", good.substr(0, 19)},
                          Case{"marker 2", MarkerBlock({}).replace(8, 1, 1, '\x02')}}) {
        EXPECT_FALSE(Load(c.bytes)) << c.what;
        ULONG highest = 0;
        m_channel.GetHighestSlot(&highest);
        EXPECT_EQ(3u, highest) << c.what;
    }
    EXPECT_TRUE(Load(good));
    EXPECT_EQ(good, Saved());
}

TEST_F(MarshalledChannelTest, MarkedSlotsFindTheirChildInTheTopologyAndKeepTheTag)
{
    Place(7, L"GRT_7");
    Place(9, L"GRT_9");
    ASSERT_TRUE(Load(MarkerBlock({7})));
    CComBSTR tag;
    ASSERT_TRUE(m_channel.GetChildSystemTag(7, std::addressof(tag)));
    EXPECT_EQ(std::wstring(L"GRT_7"), tag.m_str);
    // An unmarked slot is not looked up, whatever the frame holds.
    EXPECT_FALSE(m_channel.GetChildSystemTag(9, std::addressof(tag)));
    for (const ULONG slot : {0ul, 17ul})
        EXPECT_FALSE(m_channel.GetChildSystemTag(slot, std::addressof(tag))) << slot;
    ULONG slot = 0;
    ASSERT_TRUE(m_channel.FindSlot(CComBSTR(L"GRT_7"), &slot));
    EXPECT_EQ(7u, slot);
    EXPECT_FALSE(m_channel.FindSlot(CComBSTR(L"grt_7"), &slot));
    // The kept tag counts until the child goes; a lookup asks for no save.
    EXPECT_FALSE(m_channel.StoreChildSystemTag(7, 1, CComBSTR(L"OTHER")));
    EXPECT_EQ(0u, FrameCalls("SaveRequest"));
}

TEST_F(MarshalledChannelTest, RemovingAChildClearsItsSlotAndAsksForASave)
{
    EXPECT_FALSE(m_channel.RemoveChild(4));
    EXPECT_EQ(0u, FrameCalls("SaveRequest"));
    ASSERT_TRUE(m_channel.StoreChildSystemTag(4, 1, CComBSTR(L"GRT_4")));
    EXPECT_EQ(1u, FrameCalls("SaveRequest"));
    EXPECT_TRUE(m_channel.RemoveChild(4));
    EXPECT_EQ(2u, FrameCalls("SaveRequest"));
    ULONG highest = 9;
    ASSERT_TRUE(m_channel.GetHighestSlot(&highest));
    EXPECT_EQ(0u, highest);
    ULONG slot = 0;
    EXPECT_FALSE(m_channel.FindSlot(CComBSTR(L"GRT_4"), &slot));
    EXPECT_TRUE(m_channel.StoreChildSystemTag(4, 0, CComBSTR(L"GRT_4B")));
}

TEST_F(MarshalledChannelTest, ChannelNamesCarryTheSlotPrefix)
{
    Place(7, L"GRT_7")->channelNames = {L"AI1", L"AI2"};
    Place(12, L"GRT_12")->channelNames = {L"AI1"};
    ASSERT_TRUE(Load(MarkerBlock({7, 12})));
    std::vector<CComBSTR> names{CComBSTR(L"old")};
    ASSERT_TRUE(m_channel.GetChannelNames(7, &names));
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(std::wstring(L"M07_AI1"), names[0].m_str);
    EXPECT_EQ(std::wstring(L"M07_AI2"), names[1].m_str);
    ASSERT_TRUE(m_channel.GetChannelNames(12, &names));
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(std::wstring(L"M12_AI1"), names[0].m_str);
    EXPECT_FALSE(m_channel.GetChannelNames(3, &names));
    LONG count = 0;
    ASSERT_TRUE(m_channel.GetChannelCount(7, &count));
    EXPECT_EQ(2, count);
}

TEST_F(MarshalledChannelTest, ProcessDataOffsetsAddTheLowerSlotsData)
{
    auto second = Place(2, L"GRT_2");
    second->inputLength = 4;
    second->outputLength = 1;
    second->alarmLength = 2;
    auto fifth = Place(5, L"GRT_5");
    fifth->inputLength = 2;
    ASSERT_TRUE(Load(MarkerBlock({2, 5})));
    ASSERT_TRUE(m_channel.UpdateAllSlots(10, 20, 30));
    EXPECT_EQ((std::vector<LONG>{80, 160, 240}), second->lastOffsets);
    EXPECT_EQ((std::vector<LONG>{(10 + 4) * 8, (20 + 1) * 8, (30 + 2) * 8}), fifth->lastOffsets);

    // A lower child that cannot tell its lengths stops the update.
    second->failing["getProcessDataLengths"] = E_FAIL;
    fifth->lastOffsets.clear();
    EXPECT_FALSE(m_channel.UpdateAllSlots(10, 20, 30));
    EXPECT_TRUE(fifth->lastOffsets.empty());
}

TEST_F(MarshalledChannelTest, ProtectedChildChannelBlocksRemovalWithOneMessage)
{
    auto child = Place(3, L"GRT_3");
    child->channelDocuments = {ChannelDocument(L"AI1", 0), ChannelDocument(L"AI2", 1), ChannelDocument(L"AI3", 1)};
    ASSERT_TRUE(Load(MarkerBlock({3})));
    EXPECT_FALSE(m_channel.CanRemoveChild(3));
    // The first protected channel ends the check.
    EXPECT_EQ(0u, child->Count("getProcessChannelDescription 2"));
    EXPECT_EQ(std::vector<std::string>{"Module is protected by channel assignment!"}, DeliveredMessages());
}

TEST_F(MarshalledChannelTest, RemovalCheckOfReadableUnprotectedOrUnknownChildren)
{
    auto child = Place(3, L"GRT_3");
    ASSERT_TRUE(Load(MarkerBlock({3})));
    child->channelDocuments = {ChannelDocument(L"AI1", 0), ChannelDocument(L"AI2", 0)};
    EXPECT_TRUE(m_channel.CanRemoveChild(3));
    // A document that does not read refuses, without a message.
    child->channelDocuments[1] = L"<FDT/>";
    EXPECT_FALSE(m_channel.CanRemoveChild(3));
    child->failing["getProcessChannelDescription"] = E_FAIL;
    EXPECT_FALSE(m_channel.CanRemoveChild(3));
    // Without a child or a channel count there is nothing to protect.
    child->failing["getProcessChannelCount"] = E_FAIL;
    EXPECT_TRUE(m_channel.CanRemoveChild(3));
    EXPECT_TRUE(m_channel.CanRemoveChild(4));
    EXPECT_TRUE(m_channel.CanRemoveChild(0));
    EXPECT_EQ(0, HandOuts(L"GRT_3"));
    EXPECT_TRUE(DeliveredMessages().empty());
}
