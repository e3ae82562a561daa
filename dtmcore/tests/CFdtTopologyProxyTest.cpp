// The topology proxy over a recording frame: construction faults and the
// frame's answers passed through.
#include "dtmcore/CFdtTopologyProxy.h"
#include "platform/com/CComError.h"
#include "platform/fdt/IFdtCommunication.h"

#include "support/RecordingFrame.h"

#include <gtest/gtest.h>

namespace {

using dtmcore_test::RecordingFrame;

// A container of a frame that has no topology.
class FrameWithoutTopology final
    : public zv7::com::ComObject<FrameWithoutTopology, zv7::com::DispatchImpl<IFrameContainer>> {
public:
    HRESULT SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetXmlSchemaPath(BSTR*) override { return E_NOTIMPL; }
};

TEST(FdtTopologyProxy, ContainerFaultsThrowTheirCodes)
{
    try {
        CFdtTopologyProxy proxy(nullptr);
        FAIL();
    } catch (LONG code) {
        EXPECT_EQ(E_POINTER, code);
    }
    CComPtr<FrameWithoutTopology> frame(new FrameWithoutTopology);
    try {
        CFdtTopologyProxy proxy(static_cast<IFrameContainer*>(frame));
        FAIL();
    } catch (const CComError& error) {
        EXPECT_EQ(E_FAIL, error.Error());
    }
}

TEST(FdtTopologyProxy, ChildComesAndGoesWithTheFramesAnswers)
{
    CComPtr<RecordingFrame> frame(new RecordingFrame);
    CComPtr<RecordingFrame> child(new RecordingFrame);
    frame->AddChild(L"GRT_3", static_cast<IFrameContainer*>(child));
    CFdtTopologyProxy proxy(static_cast<IFrameContainer*>(frame));

    CComPtr<IUnknown> dtm;
    EXPECT_EQ(S_OK, proxy.GetChildDtm(CComBSTR(L"GRT_3"), &dtm));
    EXPECT_TRUE(dtm.IsEqualObject(static_cast<IFrameContainer*>(child)));
    VARIANT_BOOL released = VARIANT_FALSE;
    EXPECT_EQ(S_OK, proxy.ReleaseChildDtm(CComBSTR(L"GRT_3"), &released));
    EXPECT_EQ(VARIANT_TRUE, released);

    frame->childAnswer = static_cast<HRESULT>(0x80040201);
    CComPtr<IUnknown> none;
    EXPECT_EQ(static_cast<HRESULT>(0x80040201), proxy.GetChildDtm(CComBSTR(L"GRT_3"), &none));
    EXPECT_FALSE(none);
    EXPECT_EQ((std::vector<std::wstring>{L"GetDtmForSystemTag GRT_3", L"ReleaseDtmForSystemTag GRT_3",
                                         L"GetDtmForSystemTag GRT_3"}),
              frame->Calls());
}

}  // namespace
