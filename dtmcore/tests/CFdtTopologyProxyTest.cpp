// The topology proxy over the frame core: construction faults and the
// frame's answers passed through.
#include "dtmcore/CFdtTopologyProxy.h"
#include "platform/com/CComError.h"
#include "platform/fdt/IFdtCommunication.h"

#include "support/FrameCalls.h"

#include <gtest/gtest.h>

namespace {

TEST(FdtTopologyProxy, ContainerFaultsThrowTheirCodes)
{
    try {
        CFdtTopologyProxy proxy(nullptr);
        FAIL();
    } catch (LONG code) {
        EXPECT_EQ(E_POINTER, code);
    }
    // A frame that has no topology.
    const auto frame = dtmcore_test::MakeFrame({L"KPX_1"});
    frame->Answers().Withhold("IFrameTopology");
    try {
        CFdtTopologyProxy proxy(frame->Container(L"KPX_1"));
        FAIL();
    } catch (const CComError& error) {
        EXPECT_EQ(E_FAIL, error.Error());
    }
}

TEST(FdtTopologyProxy, ChildComesAndGoesWithTheFramesAnswers)
{
    const auto frame = dtmcore_test::MakeFrame({L"KPX_1"});
    // Any object stands for the child's DTM: here the frame's container of another node.
    const auto other = dtmcore_test::MakeFrame({L"GRT_3"});
    const CComPtr<IFrameContainer> child = other->Container(L"GRT_3");
    ASSERT_TRUE(frame->AddFakeNode(L"GRT_3", child, L"KPX_1"));
    CFdtTopologyProxy proxy(frame->Container(L"KPX_1"));

    CComPtr<IUnknown> dtm;
    EXPECT_EQ(S_OK, proxy.GetChildDtm(CComBSTR(L"GRT_3"), &dtm));
    EXPECT_TRUE(dtm.IsEqualObject(child));
    VARIANT_BOOL released = VARIANT_FALSE;
    EXPECT_EQ(S_OK, proxy.ReleaseChildDtm(CComBSTR(L"GRT_3"), &released));
    EXPECT_EQ(VARIANT_TRUE, released);

    frame->Answers().Fail("GetDtmForSystemTag", static_cast<HRESULT>(0x80040201));
    CComPtr<IUnknown> none;
    EXPECT_EQ(static_cast<HRESULT>(0x80040201), proxy.GetChildDtm(CComBSTR(L"GRT_3"), &none));
    EXPECT_FALSE(none);
    EXPECT_EQ((std::vector<std::wstring>{L"GetDtmForSystemTag GRT_3", L"ReleaseDtmForSystemTag GRT_3",
                                         L"GetDtmForSystemTag GRT_3"}),
              dtmcore_test::FrameCalls(*frame));
}

}  // namespace
