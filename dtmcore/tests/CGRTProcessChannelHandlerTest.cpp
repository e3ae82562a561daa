// The central module's access to a child's process channels by the child's
// system tag: the walk over the channel names, the flag it passes, what is
// handed back to the frame and when the frame's answer spoils a done call.
#include "dtmcore/CGRTProcessChannelHandler.h"

#include "support/SlotChildrenFrame.h"

#include <gtest/gtest.h>

namespace {

using namespace dtmcore_test;

// The handler needs just the properties field here, and it finds children by system tag instead of
// by slot.
class ProcessChannelHandlerTest : public SlotChildrenFrame {
protected:
    CGRTProcessChannelHandler m_handler{&m_propertiesField};
};

}  // namespace

// The child is asked until it has no further name, so three channels cost four calls. An empty
// list costs one call and counts as a failure.
TEST_F(ProcessChannelHandlerTest, NamesCostOneCallMoreThanTheChildHasChannels)
{
    auto child = Place(1, L"GRT_1");
    struct Case {
        std::vector<std::wstring> channels;
        bool result;
    };
    for (const Case& c : {Case{{}, false}, Case{{L"AI1"}, true}, Case{{L"AI1", L"AI2", L"DI1"}, true}}) {
        // Clearing the log lets each case count its own calls.
        child->ClearLog();
        child->channelNames = c.channels;
        // The old name must disappear even in the case without channels, where the result is
        // false.
        std::vector<CComBSTR> names{CComBSTR(L"old")};
        EXPECT_EQ(c.result, m_handler.GetChannelNames(CComBSTR(L"GRT_1"), &names));
        EXPECT_EQ(c.channels.size() + 1, child->Count("getProcessChannel"));
        EXPECT_EQ("getProcessChannel -1", child->Log().front());
        ASSERT_EQ(c.channels.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(c.channels[i], names[i].m_str);
    }
    EXPECT_EQ(0, HandOuts(L"GRT_1"));
}

TEST_F(ProcessChannelHandlerTest, WalkEndsAtAFailedCallAndAtItsBound)
{
    auto child = Place(1, L"GRT_1");
    child->channelNames = {L"AI1"};
    child->failing["getProcessChannel"] = E_FAIL;
    std::vector<CComBSTR> names;
    EXPECT_FALSE(m_handler.GetChannelNames(CComBSTR(L"GRT_1"), &names));
    // A failed call is not repeated or skipped: the walk ends at once.
    EXPECT_EQ(1u, child->Count("getProcessChannel"));

    // A child that never ends its list does not hold the central module.
    child->failing.clear();
    // Ten names more than the walk accepts, so the bound ends it and not the list.
    child->channelNames.assign(CGRTProcessChannelHandler::MaxNameCalls + 10, L"AI");
    EXPECT_FALSE(m_handler.GetChannelNames(CComBSTR(L"GRT_1"), &names));
    // The names gathered up to the bound are kept although the result is false.
    EXPECT_EQ(CGRTProcessChannelHandler::MaxNameCalls, names.size());
    EXPECT_EQ(0, HandOuts(L"GRT_1"));
}

TEST_F(ProcessChannelHandlerTest, OnlyFlagOneProtectsAChannel)
{
    auto child = Place(1, L"GRT_1");
    for (const LONG flag : {1L, 2L, 0L, -1L})
        EXPECT_TRUE(m_handler.SetChannelProtected(CComBSTR(L"GRT_1"), 3, flag));
    // Flag 1 arrives as -1, which is VARIANT_TRUE. Flag -1 itself arrives as 0, so a VARIANT_BOOL
    // must not be passed as the flag.
    EXPECT_EQ((std::vector<std::pair<LONG, SHORT>>{{3, -1}, {3, 0}, {3, 0}, {3, 0}}), child->protectedCalls);
}

TEST_F(ProcessChannelHandlerTest, UnknownTagLeavesOutValuesAndHandsNothingBack)
{
    // With no child found the list is not cleared, unlike the walk over a child without channels.
    std::vector<CComBSTR> names{CComBSTR(L"kept")};
    EXPECT_FALSE(m_handler.GetChannelNames(CComBSTR(L"GRT_9"), &names));
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(std::wstring(L"kept"), names[0].m_str);
    LONG count = 7;
    EXPECT_FALSE(m_handler.GetChannelCount(CComBSTR(L"GRT_9"), &count));
    EXPECT_EQ(7, count);
    EXPECT_EQ(2u, FrameCalls("GetDtmForSystemTag", "GRT_9"));
    // Both lookups failed, so there was no loan to release.
    EXPECT_EQ(0u, FrameCalls("ReleaseDtmForSystemTag", "GRT_9"));
}

TEST_F(ProcessChannelHandlerTest, UnconfirmedHandBackTurnsADoneCallFalse)
{
    auto child = Place(1, L"GRT_1");
    child->inputLength = 4;
    child->during = [this](const std::string&) {
        VARIANT_BOOL back = VARIANT_FALSE;
        m_core->HandBack(L"GRT_1", &back);
    };
    EXPECT_FALSE(m_handler.InitChannels(CComBSTR(L"GRT_1"), 8, 16, 24));
    // The child took the three offsets before the hand-back spoiled the result.
    EXPECT_EQ((std::vector<LONG>{8, 16, 24}), child->lastOffsets);
    child->during = nullptr;
    LONG input = 0, output = 0, alarm = 0;
    EXPECT_TRUE(m_handler.GetDataLengths(CComBSTR(L"GRT_1"), &input, &output, &alarm));
    EXPECT_EQ(4, input);
    child->offerOnlineAccess = false;
    // Without its online access the child cannot give the lengths, but it is still handed back, as
    // the count below shows.
    EXPECT_FALSE(m_handler.GetDataLengths(CComBSTR(L"GRT_1"), &input, &output, &alarm));
    EXPECT_EQ(0, HandOuts(L"GRT_1"));
}
