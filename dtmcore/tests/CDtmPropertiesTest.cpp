// The frame-side interfaces of a DTM object parked in the global interface
// table: the library's table link, the typed holder and the DTM's properties.
#include "common/helperclass/T_GITInterface.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CGIT.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/com/Utf8.h"

#include "support/FrameCalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// The parent channel as the DTM receives it at SetCommunication.
class FakeParentChannel final
    : public zv7::com::ComObject<FakeParentChannel, zv7::com::DispatchImpl<IFdtCommunication>> {
public:
    // The tests use this object only for its identity and for the interfaces it does and does not
    // offer. No call is meant to arrive, so the methods just answer E_NOTIMPL.
    HRESULT AbortRequest(BSTR) override { return E_NOTIMPL; }
    HRESULT ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT DisconnectRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT TransactionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSupportedProtocols(BSTR*) override { return E_NOTIMPL; }
    HRESULT SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

TEST(DtmProperties, CommunicationExistsOnlyBetweenSetAndRevoke)
{
    const auto core = dtmcore_test::MakeFrame({L"KPX_1"});
    const CComPtr<IFrameContainer> frame = core->Container(L"KPX_1");
    CComPtr<FakeParentChannel> channel(new FakeParentChannel);
    CDtmProperties properties(frame.p, CComBSTR(L"KPX_1"));

    EXPECT_FALSE(properties.GetCommunication());
    properties.SetCommunication(static_cast<IFdtCommunication*>(channel));
    // The holder gives back the same pointer that was put in, so plain pointer comparison is
    // enough here.
    EXPECT_EQ(static_cast<IFdtCommunication*>(channel), properties.GetCommunication().Get());
    properties.RevokeCommunication();
    EXPECT_FALSE(properties.GetCommunication());
    // The system tag does not depend on the communication and is still there after the revoke.
    EXPECT_EQ(CComBSTR(L"KPX_1"), properties.GetSystemTag());
}

TEST(DtmProperties, RevokedContainerIsGoneAndASecondRevokeDoesNothing)
{
    const auto core = dtmcore_test::MakeFrame({L"KPX_1"});
    const CComPtr<IFrameContainer> frame = core->Container(L"KPX_1");
    CDtmProperties properties(frame.p, CComBSTR(L"KPX_1"));
    ASSERT_EQ(frame.p, properties.GetContainer().Get());
    // Taken after the constructor has registered the container, so that entry is included. The
    // table is shared by the whole process, which is why the test compares differences and not
    // absolute counts.
    const LONG registered = CGIT::GetInstance()->GetRegisteredCount();

    properties.RevokeContainer();
    EXPECT_FALSE(properties.GetContainer());
    EXPECT_EQ(registered - 1, CGIT::GetInstance()->GetRegisteredCount());
    properties.RevokeContainer();
    // A second revoke must not lower the count again, as that would remove an entry belonging to
    // somebody else.
    EXPECT_EQ(registered - 1, CGIT::GetInstance()->GetRegisteredCount());
}

TEST(DtmProperties, ContainerWithoutTheFrameInterfaceFailsTheEnvironment)
{
    CComPtr<FakeParentChannel> notAFrame(new FakeParentChannel);
    // The fake channel is a valid COM object but offers no IFrameContainer, so the constructor has
    // to throw rather than leave properties without a frame.
    EXPECT_THROW(CDtmProperties(static_cast<IFdtCommunication*>(notAFrame), CComBSTR(L"KPX_1")), std::exception);
    try {
        // A try block replaces EXPECT_THROW because the message is checked too. FAIL returns from
        // the test without throwing, so the handler below does not catch it.
        CGIT::GetInstance()->RegisterInterface(nullptr, IID_IFrameContainer);
        FAIL() << "a refused registration must throw";
    } catch (const std::exception& error) {
        EXPECT_STREQ("Error in CGIT::RegisterInterface", error.what());
    }
}

TEST(DtmProperties, PrintRequestHandsTheFrameTheFunctionCallWithTheDtmsTag)
{
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    auto frame = zv7::frame::CFrameCore::Create();
    // The node's tag must equal the tag given to the properties, because the recorded print is
    // looked up under GRT_1.
    ASSERT_TRUE(frame->AddFakeNode(L"GRT_1", nullptr));
    CDtmProperties properties(frame->Container(L"GRT_1"), CComBSTR(L"GRT_1"));

    EXPECT_TRUE(RequestFramePrint(&properties, &xmlMsg, 2003));
    const auto printed = frame->Recorder().Find({"IFrameEvents.OnPrint", "GRT_1", {}});
    ASSERT_TRUE(printed);
    // The function id makes a round trip: 2003 is packed into the function call document, recorded
    // as UTF-8, widened again and read back as 2003.
    EXPECT_EQ(zv7::frame::ReadFunctionCallId(zv7::com::Utf8ToWide(printed->Arg("functionCall"))), 2003);

    // Without a message builder or properties nothing reaches the frame; a
    // frame that takes no print (no frame events) answers false.
    EXPECT_FALSE(RequestFramePrint(&properties, nullptr, 2003));
    EXPECT_FALSE(RequestFramePrint(nullptr, &xmlMsg, 2003));
    // Still the one print from the successful request above.
    EXPECT_EQ(1u, frame->Recorder().Count({"IFrameEvents.OnPrint", "", {}}));
    // From here on the frame no longer offers IFrameEvents, although the container itself stays
    // valid. The request has to answer false without a record.
    frame->Answers().Withhold("IFrameEvents");
    EXPECT_FALSE(RequestFramePrint(&properties, &xmlMsg, 2003));
    EXPECT_EQ(1u, frame->Recorder().Count({"IFrameEvents.OnPrint", "", {}}));
}

TEST(GITInterface, ObjectWithoutTheInterfaceIsNotRegistered)
{
    const auto core = dtmcore_test::MakeFrame({L"KPX_1"});
    const CComPtr<IFrameContainer> frame = core->Container(L"KPX_1");
    T_GITInterface<IFdtCommunication> holder;
    EXPECT_FALSE(holder.Register(frame.p));
    // Cookie 0 stands for nothing registered, so a failed Register leaves the holder empty with
    // nothing to revoke.
    EXPECT_EQ(0u, holder.GetCookie());
    EXPECT_FALSE(holder.Get());
}

TEST(GITInterface, RegisteringTwiceLeavesOneEntryAndTheHolderRevokesItAtTheEnd)
{
    const auto core = dtmcore_test::MakeFrame({L"KPX_1"});
    const CComPtr<IFrameContainer> frame = core->Container(L"KPX_1");
    // The inner scope ends the holder's life before the last count, so the destructor's revoke can
    // be seen.
    const std::size_t before = zv7::com::GlobalInterfaceTableCount();
    {
        T_GITInterface<IFrameTopology> holder;
        ASSERT_TRUE(holder.Register(frame.p));
        ASSERT_TRUE(holder.Register(frame.p));
        // If the second Register kept the first entry, the count would be before + 2 and the first
        // cookie would be lost, leaving an entry that nobody can revoke.
        EXPECT_EQ(before + 1, zv7::com::GlobalInterfaceTableCount());
        // The expected pointer is queried as IFrameTopology as well, since an object may answer
        // with a different address for each of its interfaces.
        EXPECT_EQ(CComQIPtr<IFrameTopology>(frame).p, holder.Get().Get());
    }
    EXPECT_EQ(before, zv7::com::GlobalInterfaceTableCount());
}

}  // namespace
