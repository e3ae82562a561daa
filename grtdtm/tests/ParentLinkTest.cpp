// How an I/O module binds to its parent central-module DTM through the
// frame's topology, and what the links ask of the parent.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/tests/support/FakeParent.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using grtdtm_test::FakeParentDtm;
using grtdtm_test::FrameLog;
using grtdtm_test::FrameLogOf;

namespace {

// Release returns the count left after it, so the AddRef and Release pair reads the current
// reference count and leaves it as it was.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// The fixture puts a fake parent under the tag KPX1 in a frame core whose topology lists GRT1
// below it. The data set is given the properties of GRT1 and looks for its parent through them
// when a test calls ConnectToParent; the constructor itself binds nothing.
class ParentLinkTest : public ::testing::Test {
protected:
    ParentLinkTest()
    {
        // The parent implements two interfaces, so the cast names the one whose IUnknown the frame
        // receives.
        m_frame = grtdtm_test::MakeFrame(static_cast<IBRENK_PrivateOnlineAccess*>(m_parent.p));
        m_properties = std::make_unique<CDtmProperties>(m_frame->Container(L"GRT1"), CComBSTR(L"GRT1"));
        // The environment has to be set before the first ConnectToParent; the tests that make
        // their own data set keep the same order.
        m_dataSet.SetEnvironment(&m_xmlMsg, m_properties.get());
    }

    // True only if the three links exist together. They are checked one by one because a parent
    // without properties gives the two proxies but no handler.
    bool Bound() { return m_dataSet.GetChangeIdLink() && m_dataSet.GetDiagnosisLink() && m_dataSet.GetParentHandler(); }

    // Members are destroyed in reverse order, so the data set goes first, while the properties,
    // the frame, the parent and the message object it works with still exist.
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    CComPtr<FakeParentDtm> m_parent{new FakeParentDtm};
    std::shared_ptr<zv7::frame::CFrameCore> m_frame;
    std::unique_ptr<CDtmProperties> m_properties;
    // Stays null in these tests. The data set receives the address of this pointer, which is why
    // it is declared before m_dataSet.
    CGRTCommunication* m_communication = nullptr;
    CGRTParameter m_dataSet{&m_communication};
};

// Binds twice per row to show which outcomes are remembered and which are tried again. A true
// result does not prove that links exist: with the unknown tag KPX9 both bindings answer true and
// the three links are still null.
TEST_F(ParentLinkTest, BindingEdgeCases)
{
    struct Case {
        const char* name;
        // Handed to Fail in each row, also when it is S_OK; the first row shows that S_OK leaves
        // the question answered normally.
        HRESULT parentNodesAnswer;
        std::wstring parentTag;  // below which the topology lists GRT1
        // False makes the parent refuse IBRENK_Properties while its other interfaces stay
        // available.
        bool offerProperties;
        // Expected result of the first ConnectToParent; the next field is that of a second call on
        // the same data set.
        bool first;
        bool second;
        // GetParentNodes calls after both bindings.
        size_t topologyQuestions;
        // Covers the change-id link, the diagnosis link and the success of GetNewChangeId, which
        // come and go together in these rows.
        bool proxies;
        // Kept apart from proxies because the row without properties has proxies but no handler.
        bool handler;
    };
    // An empty parent list is a final answer: the first call says false, the second says true
    // without a new question, so one GetParentNodes is counted. A failed GetParentNodes is not
    // remembered, so two bindings ask twice.
    const Case cases[] = {
        {"parent found", S_OK, L"KPX1", true, true, true, 1, true, true},
        {"topology lists no parent", S_OK, L"", true, false, true, 1, false, false},
        {"GetParentNodes fails", E_FAIL, L"KPX1", true, false, false, 2, false, false},
        {"parent without properties", S_OK, L"KPX1", false, false, false, 1, true, false},
        {"tag unknown to the topology", S_OK, L"KPX9", true, true, true, 1, false, false},
    };
    for (const Case& c : cases) {
        // Parent, frame, properties and data set are new for each row, so no earlier binding or
        // recorded call reaches the counts below.
        CComPtr<FakeParentDtm> parent(new FakeParentDtm);
        parent->offerProperties = c.offerProperties;
        const auto frame = grtdtm_test::MakeFrame(static_cast<IBRENK_PrivateOnlineAccess*>(parent.p), c.parentTag);
        frame->Answers().Fail("GetParentNodes", c.parentNodesAnswer);
        CDtmProperties properties(frame->Container(L"GRT1"), CComBSTR(L"GRT1"));
        CGRTParameter dataSet(&m_communication);
        dataSet.SetEnvironment(&m_xmlMsg, &properties);

        EXPECT_EQ(dataSet.ConnectToParent(&properties), c.first) << c.name;
        EXPECT_EQ(dataSet.ConnectToParent(&properties), c.second) << c.name;
        // The log is read from the frame's start, so the number covers both bindings together.
        EXPECT_EQ(FrameLogOf(*frame, L"GetParentNodes").size(), c.topologyQuestions) << c.name;
        EXPECT_EQ(dataSet.GetChangeIdLink() != nullptr, c.proxies) << c.name;
        EXPECT_EQ(dataSet.GetDiagnosisLink() != nullptr, c.proxies) << c.name;
        EXPECT_EQ(dataSet.GetParentHandler() != nullptr, c.handler) << c.name;
        // Without the change-id link the data set's change id fails.
        USHORT id = 0;
        EXPECT_EQ(SUCCEEDED(dataSet.GetNewChangeId(0, &id)), c.proxies) << c.name;
    }
}

// A binding that failed for want of properties is not final. The same data set binds completely
// once the parent offers them, and later calls find it bound.
TEST_F(ParentLinkTest, MissingPropertiesAreAskedForAgainOnTheNextBinding)
{
    m_parent->offerProperties = false;
    EXPECT_FALSE(m_dataSet.ConnectToParent(m_properties.get()));
    // Taken before the second binding, which replaces the link inside the data set.
    const auto firstProxy = m_dataSet.GetChangeIdLink();
    // The parent looks at this flag during each query, so the change works on the same parent
    // object without a new frame.
    m_parent->offerProperties = true;
    EXPECT_TRUE(m_dataSet.ConnectToParent(m_properties.get()));
    EXPECT_TRUE(Bound());
    // The proxies are made again; the one a caller still holds keeps working.
    EXPECT_NE(m_dataSet.GetChangeIdLink(), firstProxy);
    // The held proxy still reaches the parent although the data set has moved on to another one.
    EXPECT_EQ(firstProxy->Commit(-1), S_OK);
    // A bound data set asks the topology nothing more.
    const std::uint64_t bound = m_frame->Recorder().LastSeq();
    EXPECT_TRUE(m_dataSet.ConnectToParent(m_properties.get()));
    // FrameLog leaves out events up to and including the mark, so an empty list means that the
    // third binding made no recorded call to the frame, not merely no topology question.
    EXPECT_TRUE(FrameLog(*m_frame, bound).empty());
}

// Loans and returns must balance, however often a binding is retried or a release is repeated.
TEST_F(ParentLinkTest, TheFrameGetsBackOnlyWhatItLent)
{
    // Never bound: nothing goes back.
    m_dataSet.ReleaseParentDtm();
    EXPECT_TRUE(FrameLogOf(*m_frame, L"ReleaseDtmForSystemTag").empty());

    // A binding tried again keeps one loan; the release returns it once.
    m_parent->offerProperties = false;
    EXPECT_FALSE(m_dataSet.ConnectToParent(m_properties.get()));
    m_parent->offerProperties = true;
    EXPECT_TRUE(m_dataSet.ConnectToParent(m_properties.get()));
    m_dataSet.ReleaseParentDtm();
    // Nothing is lent at this point, so the second release in a row must not reach the frame.
    m_dataSet.ReleaseParentDtm();
    // Both bindings borrow the parent, the failed one too, which makes two loans.
    EXPECT_EQ(FrameLogOf(*m_frame, L"GetDtmForSystemTag").size(), 2u);
    // Two returns match the two loans, although ReleaseParentDtm ran three times in this test.
    EXPECT_EQ(FrameLogOf(*m_frame, L"ReleaseDtmForSystemTag").size(), 2u);
}

// Calls go through the data set, the diagnosis link and the handler, and the parent's log at the
// end shows which method each one reached and with which argument.
TEST_F(ParentLinkTest, LinksForwardToTheParent)
{
    ASSERT_TRUE(m_dataSet.ConnectToParent(m_properties.get()));
    *m_dataSet.GetSlotField() = 5;

    USHORT id = 0;
    EXPECT_EQ(m_dataSet.GetNewChangeId(1, &id), S_OK);
    // The parent hands out its changeId as a LONG; 0x1234 fits the USHORT unchanged.
    EXPECT_EQ(id, 0x1234);
    // The parent's method takes a USHORT, so -1 arrives and is logged as 65535.
    EXPECT_EQ(m_dataSet.Commit(-1), S_OK);
    SHORT consistent = 0;
    // Starts at 1 so that the expected 0 must have been written by the call.
    SHORT reading = 1;
    EXPECT_EQ(m_dataSet.GetChangeIdLink()->IsChanged(&consistent, &reading), S_OK);
    // The parent answers 0xFFFF, which reads as -1 in a SHORT.
    EXPECT_EQ(consistent, -1);
    EXPECT_EQ(reading, 0);
    // Without communication the data set's values are its own: it does not ask.
    consistent = 0;
    reading = 1;
    EXPECT_EQ(m_dataSet.IsChanged(&consistent, &reading), S_OK);
    EXPECT_EQ(consistent, -1);
    EXPECT_EQ(reading, 0);
    EXPECT_EQ(m_dataSet.RegisterOnlineClient(CComBSTR(L"GRT1")), S_OK);
    EXPECT_EQ(m_dataSet.UnregisterOnlineClient(CComBSTR(L"GRT1")), S_OK);
    EXPECT_TRUE(m_dataSet.StartParentCyclicRead());
    m_dataSet.StopParentCyclicRead();

    auto diagnosis = m_dataSet.GetDiagnosisLink();
    VARIANT_BOOL answer = 0;
    EXPECT_EQ(diagnosis->TestCentralModuleState(-1, &answer), S_OK);
    EXPECT_EQ(diagnosis->TestSlotStates(&answer), S_OK);
    EXPECT_EQ(diagnosis->TestCentralModuleFault(&answer), S_OK);
    // Preset to -1 because the parent answers 0 here; an answer left unwritten would otherwise go
    // unnoticed.
    answer = -1;
    EXPECT_EQ(diagnosis->TestCentralModuleFlag(&answer), S_OK);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(diagnosis->GetParentState(&answer), S_OK);
    EXPECT_EQ(answer, -1);

    auto handler = m_dataSet.GetParentHandler();
    T_DEVICE_INFO info;
    EXPECT_TRUE(handler->GetParentDeviceName(&info));
    EXPECT_EQ(info.variant, L"ZV7 KPX Ethernet");
    T_COMPARE_TEXT compare;
    // The slot is not passed here. It comes from the slot field set to 5 above and appears in the
    // log as "getSlotCompareText 5".
    EXPECT_TRUE(handler->GetOnlineCompareText(&compare));
    EXPECT_EQ(compare.message, L"equal");
    // Changed after the binding: the parent reads the field when it is asked, so the existing
    // handler sees the new value.
    m_parent->Properties().ethernet = -1;
    VARIANT_BOOL ethernet = 0;
    EXPECT_TRUE(handler->IsParentEthernet(&ethernet));
    EXPECT_EQ(ethernet, -1);

    // The whole log is compared, so a missing, extra or reordered call fails the test.
    // isChangeIDChanged stands here once although IsChanged was called twice, since the data set
    // answered the second call itself. Binding leaves no entry.
    const std::vector<std::wstring> expected = {L"getNewChangeID 1",
                                                L"commitChangeID 65535",
                                                L"isChangeIDChanged",
                                                L"addClient GRT1",
                                                L"removeClient GRT1",
                                                L"startCyclicRead",
                                                L"stopCyclicRead",
                                                L"isWriteAllowed -1",
                                                L"getModulErrorFlag",
                                                L"getKPXStateFlag",
                                                L"isOffline",
                                                L"getDeviceInfo",
                                                L"getSlotCompareText 5",
                                                L"isEthernet"};
    EXPECT_EQ(m_parent->log.Calls(), expected);
}

// A failed topology question leaves the data set without links; its calls must then report failure
// instead of using a null link.
TEST_F(ParentLinkTest, WithoutLinksTheCallsFailAndTheFlagStaysFalse)
{
    m_frame->Answers().Fail("GetParentNodes", E_FAIL);
    EXPECT_FALSE(m_dataSet.ConnectToParent(m_properties.get()));
    USHORT id = 0;
    EXPECT_EQ(m_dataSet.GetNewChangeId(0, &id), E_FAIL);
    // The null pointer is reported before the missing link, hence E_POINTER and not E_FAIL.
    // RegisterOnlineClient keeps the same order.
    EXPECT_EQ(m_dataSet.GetNewChangeId(0, nullptr), E_POINTER);
    EXPECT_EQ(m_dataSet.Commit(-1), E_FAIL);
    EXPECT_EQ(m_dataSet.RegisterOnlineClient(nullptr), E_POINTER);
    EXPECT_EQ(m_dataSet.RegisterOnlineClient(CComBSTR(L"GRT1")), E_FAIL);
    EXPECT_FALSE(m_dataSet.StartParentCyclicRead());
    // An interface holder with nothing parked in it gives a proxy that has no parent to call.
    const T_GITInterface<IBRENK_PrivateOnlineAccess> nothingParked;
    CZV7ServiceBusDiagnoseProxy unbound(nothingParked);
    VARIANT_BOOL flag = -1;
    // The flag question counts a missing parent as "not set" and succeeds, while TestSlotStates on
    // the same proxy fails. The flag starts at -1, so the 0 below was written by the call.
    EXPECT_EQ(unbound.TestCentralModuleFlag(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(unbound.TestSlotStates(&flag), E_FAIL);
}

// The fake writes its offline flag even when it returns E_FAIL, so the link has to pass on the
// result code and not judge by the flag.
TEST_F(ParentLinkTest, OfflineAnswerOfAConnectedParentIsAFailure)
{
    ASSERT_TRUE(m_dataSet.ConnectToParent(m_properties.get()));
    m_parent->offlineAnswer = E_FAIL;
    VARIANT_BOOL offline = 0;
    EXPECT_EQ(m_dataSet.GetDiagnosisLink()->GetParentState(&offline), E_FAIL);
}

TEST_F(ParentLinkTest, ReleasedDataSetRevokesBothParkedInterfaces)
{
    IUnknown* parent = static_cast<IBRENK_PrivateOnlineAccess*>(m_parent.p);
    // The baseline includes the references held by the fixture and the frame. The fixture's own
    // data set is not bound in this test and adds none for a link.
    const ULONG before = References(parent);
    {
        // Lives in its own block, so its destructor has run before the count is read again.
        CGRTParameter dataSet(&m_communication);
        dataSet.SetEnvironment(&m_xmlMsg, m_properties.get());
        ASSERT_TRUE(dataSet.ConnectToParent(m_properties.get()));
        // Shows that binding does take references; without this the equal counts below would prove
        // nothing.
        EXPECT_GT(References(parent), before);
    }
    EXPECT_EQ(References(parent), before);
}

// Both threads bind the same data set, and the one that comes second must find the links of the
// first.
TEST_F(ParentLinkTest, BindingOnTwoThreadsAtOnceMakesOneSetOfLinks)
{
    std::thread other([&] { m_dataSet.ConnectToParent(m_properties.get()); });
    m_dataSet.ConnectToParent(m_properties.get());
    // Joined before the checks, because the other thread uses the fixture's members by reference.
    other.join();
    EXPECT_TRUE(Bound());
    // One loan shows that the second thread did not repeat the binding.
    EXPECT_EQ(FrameLogOf(*m_frame, L"GetDtmForSystemTag").size(), 1u);
}

}  // namespace
