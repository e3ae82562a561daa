// The FDT channel with the test flavour's data set and loop-back
// communication against a recording frame: path, documents and protocols,
// the state machine's and the protocol's gate on requests, the written
// channel document under the data-set lock, child validation and the abort
// that runs while the channel is let go.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CFdtChannel.h"
#include "dtmcore/CLanguageResources.h"
#include "platform/com/FreeThreadedMarshaler.h"

#include "support/LoopbackChannelCommunication.h"
#include "support/FrameCalls.h"
#include "support/TestFlavour.h"
#include "support/TestFlavourParameter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace dtmcore_test;

// The one protocol id these tests expect the channel to accept and to list. It is also searched
// for literally in the protocols document, so its letter case and the absence of braces matter.
constexpr const wchar_t* StationBus = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";

// Builds the user document that decides whether a write is admitted. Only the level varies: with
// planningEngineer the rename test succeeds, with operator it is refused.
std::wstring UserLevel(const wchar_t* level)
{
    return std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='P' "
                        L"userName='U' userLevel='") +
           level + L"' oemService='false' administrator='false'/></FDT>";
}

// Takes over a returned string, copies it and frees it. Null becomes an empty text, so a missing
// answer fails the comparison instead of crashing.
std::wstring Take(BSTR text)
{
    std::wstring value = text ? text : L"";
    SysFreeString(text);
    return value;
}

// Searches on from one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa", at 0 and at 1.
size_t Occurrences(const std::wstring& text, const std::wstring& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Wires a real channel to the test data set, a state machine, child topology and texts, with a
// recording frame behind the properties. Requests go in at the channel; their effects are read
// from the communication log, from the parameter's name or from the calls the frame recorded.
class FdtChannel : public ::testing::Test {
protected:
    FdtChannel()
    {
        functions.SetEnvironment(&xmlMsg, &properties);
        functions.SetUserInformation(UserLevel(L"planningEngineer").c_str());
        language->SetProperties(&properties);
        EXPECT_TRUE(dataSet.InitNewDeviceType(DTMDeviceTypeElement()));
        EXPECT_EQ(S_OK, dataSet.InitNew());
        // The parameter comes out of the data set, so the data set has to be initialised first.
        // The fixture keeps a plain pointer and does not free it.
        EXPECT_TRUE(dataSet.GetChannelParameter(0, &parameter));
        auto* loopback = new CLoopbackChannelCommunication;
        // Fetched before SetContext, because the channel disposes of the communication object from
        // then on. The log is shared and can still be read once that object is gone.
        log = loopback->GetLog();
        EXPECT_TRUE(channel->SetContext(loopback, parameter, &properties, &xmlMsg, &information, &machine, &topology,
                                        language.get(), &dataSet));
        // Communication set: every channel request is admitted.
        Enter({1, 3, 5, 6});
    }

    // Feeds the operations to the machine in the order given; the order decides the state reached.
    // 1 and 3 lead to state 4, and the constructor's further 5 and 6 open the communication too.
    void Enter(std::initializer_list<LONG> operations)
    {
        for (LONG operation : operations)
            machine.Transition(operation);
    }
    std::wstring Name()
    {
        CComBSTR text;
        // std::addressof yields the address of the wrapper itself, whatever its own operator &
        // would return.
        parameter->GetChannelText(std::addressof(text));
        return text.m_str ? text.m_str : L"";
    }
    // Only the tag varies, since the tag is what a successful write turns into the parameter's
    // name.
    CComBSTR BasicDocument(const wchar_t* tag)
    {
        CComBSTR text;
        EXPECT_TRUE(xmlMsg.CreateBasicChannel(FDTBasicChannel(tag, L"Slot 01"),
                                              VersionInformationElement(L"Test DTM", L"Maker", L"1", L"2026"), text));
        return text;
    }
    // Waits for the messages sent so far: the texts object lets go only
    // once every message has reached the frame.
    std::vector<std::wstring> DeliveredMessages()
    {
        // The channel was given this object as a raw pointer, so a test must make no further
        // request that could report a text after this call.
        language.reset();
        return FrameCallsOf(*frame, L"OnErrorMessage");
    }
    // Expects S_OK even for a refusal, which shows only in the result. That starts as true, so a
    // refusal has to be written by the channel.
    VARIANT_BOOL Connect(const wchar_t* protocol)
    {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(S_OK, channel->ConnectRequest(events, CComBSTR(L"{11111111-2222-3333-4444-555555555555}"),
                                                CComBSTR(protocol), CComBSTR(L"<FDT/>"), &result));
        return result;
    }

    // A callback the channel only hands on.
    struct NoEvents : zv7::com::ComObject<NoEvents, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
        HRESULT OnAbort(BSTR) override { return S_OK; }
        HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
        HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
        HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }
    };
    CComPtr<NoEvents> events{new NoEvents};

    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    // Declared before the properties, whose initialiser already asks the frame for its container.
    std::shared_ptr<zv7::frame::CFrameCore> frame = dtmcore_test::MakeFrame({L"TAG"});
    CDtmProperties properties{frame->Container(L"TAG"), CComBSTR(L"TAG")};
    CDataSetFunctions functions;
    std::unique_ptr<CLanguageResources> language{new CLanguageResources(StrictTestFlavour.strings)};
    CTestParameter dataSet{&functions, language.get()};
    CTestInformation information{CComBSTR(L"1.0.0.0"), CComBSTR(L"2026-12-17")};
    CStatemachine machine;
    CChildTopology topology{&xmlMsg, nullptr, &properties};
    CFDTChannelParameter* parameter = nullptr;
    std::shared_ptr<CLoopbackChannelCommunication::Log> log;
    // Declared last and so released first, while the objects handed to SetContext still exist.
    CComPtr<CFdtChannel> channel{new CFdtChannel};
};

TEST_F(FdtChannel, PathDefaultDocumentProtocolsAndSequences)
{
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, channel->GetChannelPath(&text));
    EXPECT_EQ(L"TAG/Slot 01", Take(text));

    // Whatever protocol is asked for: the basic channel document.
    for (const wchar_t* protocol : {StationBus, FDT_PROTOCOL_HART}) {
        ASSERT_EQ(S_OK, channel->GetChannelParameters(nullptr, CComBSTR(protocol), &text));
        const std::wstring document = Take(text);
        // Reads the document back with the codec as well as searching its text: the tag and the id
        // must both be "Slot 01" as long as nobody has written another tag.
        FDTBasicChannel read;
        EXPECT_TRUE(xmlMsg.ReadBasicChannel(CComBSTR(document.c_str()), read)) << document;
        EXPECT_EQ(CComBSTR(L"Slot 01"), read.GetTag());
        EXPECT_NE(std::wstring::npos, document.find(L"fdt:id=\"Slot 01\"")) << document;
    }
    // A malformed protocol id and a missing one get different error codes.
    EXPECT_EQ(E_FAIL, channel->GetChannelParameters(nullptr, CComBSTR(L"no guid"), &text));
    EXPECT_EQ(E_INVALIDARG, channel->GetChannelParameters(nullptr, nullptr, &text));

    ASSERT_EQ(S_OK, channel->GetSupportedProtocols(&text));
    const std::wstring protocols = Take(text);
    // The document must list a single bus category, marked as supported, so the channel offers no
    // protocol beyond its own.
    EXPECT_EQ(1u, Occurrences(protocols, L"<fdt:BusCategory ")) << protocols;
    EXPECT_EQ(1u, Occurrences(protocols, L"\"supported\"")) << protocols;
    EXPECT_NE(std::wstring::npos, protocols.find(StationBus)) << protocols;
    EXPECT_EQ(E_INVALIDARG, channel->GetSupportedProtocols(nullptr));

    // The three sequence methods share one signature, so a loop over member pointers covers them.
    // Each answers S_OK with a false result, and E_INVALIDARG when there is nowhere to write it.
    for (auto sequence : {&CFdtChannel::SequenceBegin, &CFdtChannel::SequenceEnd, &CFdtChannel::SequenceStart}) {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(S_OK, (channel.p->*sequence)(CComBSTR(L"x"), &result));
        EXPECT_EQ(VARIANT_FALSE, result);
        EXPECT_EQ(E_INVALIDARG, (channel.p->*sequence)(CComBSTR(L"x"), nullptr));
    }
}

TEST_F(FdtChannel, ConnectReachesTheCommunicationOnlyWhenAdmittedAndForTheChannelsProtocol)
{
    // The first id is well formed but belongs to another protocol, the second is not an id at all.
    // The empty log shows that neither request got as far as the communication.
    EXPECT_EQ(VARIANT_FALSE, Connect(FDT_PROTOCOL_HART));
    EXPECT_EQ(VARIANT_FALSE, Connect(L"no guid"));
    EXPECT_TRUE(log->Calls().empty());
    EXPECT_EQ(VARIANT_TRUE, Connect(StationBus));
    EXPECT_EQ(std::vector<std::wstring>{L"Connect {11111111-2222-3333-4444-555555555555}"}, log->Calls());

    VARIANT_BOOL result = VARIANT_TRUE;
    // A missing communication reference is a refusal with S_OK here, whereas TransactionRequest
    // answers E_INVALIDARG when its first argument is null.
    EXPECT_EQ(S_OK, channel->ConnectRequest(events, nullptr, CComBSTR(StationBus), CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(E_INVALIDARG, channel->TransactionRequest(nullptr, CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(S_OK, channel->DisconnectRequest(CComBSTR(L"id"), CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    // The admitted connect and the disconnect; the two requests with a null argument left no
    // entry.
    EXPECT_EQ(2u, log->Calls().size());
}

TEST_F(FdtChannel, RefusedOrContextLessCallsAnswerFalseOrNull)
{
    // SetContext is not called on this channel, so it has to answer without any of its helpers.
    CComPtr<CFdtChannel> bare(new CFdtChannel);
    CStatemachine ready;  // state 4: configuration not done, no communication
    for (LONG operation : {1, 3})
        ready.Transition(operation);
    CComPtr<CFdtChannel> early(new CFdtChannel);
    // Writes to the fixture's log, so the final check for an empty log covers this channel too.
    early->SetContext(new CLoopbackChannelCommunication(log), parameter, &properties, &xmlMsg, &information, &ready,
                      &topology, language.get(), &dataSet);

    for (CFdtChannel* refusing : {bare.p, early.p}) {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(S_OK, refusing->ConnectRequest(events, CComBSTR(L"id"), CComBSTR(StationBus), CComBSTR(L"<FDT/>"),
                                                 &result));
        EXPECT_EQ(VARIANT_FALSE, result);
        result = VARIANT_TRUE;
        EXPECT_EQ(S_OK, refusing->TransactionRequest(CComBSTR(L"id"), CComBSTR(L"<FDT/>"), &result));
        EXPECT_EQ(VARIANT_FALSE, result);
        // Aborting is no error when refused; unlike the other requests it has no result through
        // which to say so.
        EXPECT_EQ(S_OK, refusing->AbortRequest(CComBSTR(L"ref")));
        CComBSTR stale(L"stale");
        // Borrows the string owned by stale, so the channel may overwrite the pointer with null
        // without a leak.
        BSTR text = stale;
        EXPECT_EQ(S_OK, refusing->GetSupportedProtocols(&text));
        EXPECT_EQ(nullptr, text);
    }
    // The channel operations are admitted in state 4, the communication not.
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, early->GetChannelPath(&text));
    EXPECT_EQ(L"TAG/Slot 01", Take(text));
    text = SysAllocString(L"stale");
    // Keeps the allocation so that it can be freed after the channel has overwritten text with
    // null.
    BSTR stale = text;
    EXPECT_EQ(S_OK, bare->GetChannelPath(&text));
    EXPECT_EQ(nullptr, text);
    SysFreeString(stale);
    EXPECT_TRUE(log->Calls().empty());
}

TEST_F(FdtChannel, WrittenDocumentRenamesUnderTheLockAtThePlanningEngineersLevel)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(StationBus), BasicDocument(L"Pump A"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(L"Pump A", Name());
    LONG modified = 0;
    LONG state = 0;
    // A successful write must also mark the data set as modified, besides changing the name.
    dataSet.GetState(&modified, &state);
    EXPECT_EQ(1, modified);

    // Another protocol: nothing happens at all.
    ASSERT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(FDT_PROTOCOL_HART), BasicDocument(L"X"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);

    // The frame's call succeeds but grants no lock. The channel has to look at the returned flag
    // and not only at the HRESULT, and the name stays "Pump A".
    dtmcore_test::Answer(*frame, "LockDataSet", S_OK, VARIANT_FALSE);
    result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(StationBus), BasicDocument(L"Pump B"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(L"Pump A", Name());

    // Grants the lock again, so the user level alone can be the reason for the next refusal.
    dtmcore_test::Answer(*frame, "LockDataSet", S_OK, VARIANT_TRUE);
    functions.SetUserInformation(UserLevel(L"operator").c_str());
    result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(StationBus), BasicDocument(L"Pump C"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(L"Pump A", Name());

    // Only the unreadable document tells the user.
    ASSERT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(StationBus), CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(std::vector<std::wstring>{L"OnErrorMessage TAG Setting of parameters failed!"}, DeliveredMessages());
}

TEST_F(FdtChannel, AddingNeedsAChildTheFrameKnows)
{
    VARIANT_BOOL result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, channel->ValidateAddChild(CComBSTR(L"GRT_1"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // The frame does not know the child yet, so nothing was fetched and there is nothing to hand
    // back.
    EXPECT_TRUE(FrameCallsOf(*frame, L"ReleaseDtmForSystemTag").empty());
    // The events object merely gives the frame something to return for this tag. The cast selects
    // one of its interfaces as the pointer to pass.
    frame->AddFakeNode(L"GRT_1", static_cast<IFdtCommunicationEvents*>(events.p), L"TAG");
    ASSERT_EQ(S_OK, channel->ValidateAddChild(CComBSTR(L"GRT_1"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    // The child fetched to be known is handed back at once.
    EXPECT_EQ(std::vector<std::wstring>{L"ReleaseDtmForSystemTag GRT_1"},
              FrameCallsOf(*frame, L"ReleaseDtmForSystemTag"));
    ASSERT_EQ(S_OK, channel->ValidateRemoveChild(CComBSTR(L"GRT_1"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(E_INVALIDARG, channel->OnAddChild(nullptr));
    EXPECT_EQ(S_OK, channel->OnAddChild(CComBSTR(L"GRT_1")));
}

// Child handling and texts that fail with an error of their own.
struct FailingTopology : CChildTopology {
    using CChildTopology::CChildTopology;
    // A plain C++ exception and not an HRESULT: the channel has to catch it, since exceptions must
    // not cross a COM interface.
    bool ValidateAddChild(CComBSTR, LONG) override { throw std::runtime_error("topology"); }
    bool ValidateRemoveChild(CComBSTR, LONG) override { throw std::runtime_error("topology"); }
    bool OnAddChild(CComBSTR, LONG) override { throw std::runtime_error("topology"); }
    bool OnRemoveChild(CComBSTR, LONG) override { throw std::runtime_error("topology"); }
};
// Throws where a failure is about to be reported, so the error arises while another one is being
// handled. An unreadable document leads there.
struct FailingTexts : ILanguageResources {
    BYTE GetLanguage() override { return English; }
    bool sendOnErrorMessage(LONG) override { throw std::runtime_error("texts"); }
};

TEST_F(FdtChannel, AnErrorInsideADelegatedCallAnswersFail)
{
    FailingTopology failing{&xmlMsg, nullptr, &properties};
    FailingTexts texts;
    // Hides the fixture's channel, so the calls below reach the one with the failing helpers.
    CComPtr<CFdtChannel> channel{new CFdtChannel};
    ASSERT_TRUE(channel->SetContext(new CLoopbackChannelCommunication, parameter, &properties, &xmlMsg, &information,
                                    &machine, &failing, &texts, &dataSet));
    // With an unknown child the channel would answer S_OK and false before asking the topology;
    // the node lets the call get as far as the exception.
    frame->AddFakeNode(L"GRT_1", static_cast<IFdtCommunicationEvents*>(events.p), L"TAG");
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, channel->ValidateAddChild(CComBSTR(L"GRT_1"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    result = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, channel->ValidateRemoveChild(CComBSTR(L"GRT_1"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(E_FAIL, channel->OnAddChild(CComBSTR(L"GRT_1")));
    EXPECT_EQ(E_FAIL, channel->OnRemoveChild(CComBSTR(L"GRT_1")));
    result = VARIANT_TRUE;
    // The document cannot be read, the channel tries to tell the user, and the throwing texts turn
    // the refusal into E_FAIL. The result must still be written as false.
    EXPECT_EQ(E_FAIL, channel->SetChannelParameters(nullptr, CComBSTR(StationBus), CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // A protocol that is not the channel's is no error.
    EXPECT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(L"no guid"), CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
}

TEST_F(FdtChannel, ErrorInfoOnlyForTheChannelAndTheMarshalerOnlyThroughTheClassObject)
{
    // The cast names one interface as the starting point of the query, since the channel
    // implements several.
    CComQIPtr<ISupportErrorInfo> errorInfo(static_cast<IFdtChannel*>(channel.p));
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(S_OK, errorInfo->InterfaceSupportsErrorInfo(IID_IFdtChannel));
    // S_FALSE is the interface's way of saying no. Of the three interfaces asked about, only the
    // channel interface promises error information.
    EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(IFdtCommunication::iid));
    EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(IFdtChannelScan::iid));
    // A raw pointer is enough, as the query is expected to fail and leave no reference to release.
    void* marshal = nullptr;
    EXPECT_EQ(E_NOINTERFACE, channel->QueryInterface(IID_IMarshal, &marshal));

    CComPtr<IFdtChannel> made;
    ASSERT_EQ(S_OK, CFdtChannel::CreateObject(&made.p));
    CComPtr<IUnknown> marshaler;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshaler.p)));
    // The marshaler answers for the channel: the identity stays the channel's.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, marshaler->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity.p)));
    CComPtr<IUnknown> channelIdentity;
    ASSERT_EQ(S_OK, made->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&channelIdentity.p)));
    EXPECT_EQ(channelIdentity.p, identity.p);
}

TEST_F(FdtChannel, AbortReturnsAtOnceAndKeepsTheChannelUntilItIsDone)
{
    {
        // The flag is set under the log's mutex because the abort it holds back runs on another
        // thread.
        std::lock_guard<std::mutex> lock(log->mutex);
        log->holdAborts = true;
    }
    // Refused before an abort is started; the only entry expected in the log below is "ref 1".
    EXPECT_EQ(E_POINTER, channel->AbortRequest(nullptr));
    ASSERT_EQ(S_OK, channel->AbortRequest(CComBSTR(L"ref 1")));
    // AbortRequest returns before the communication has necessarily been called, so the test waits
    // for the entry before reading the log.
    ASSERT_TRUE(log->WaitForCalls(1));
    EXPECT_EQ(std::vector<std::wstring>{L"Abort ref 1"}, log->Calls());

    // The collection lets go while the abort still runs.
    channel.Release();
    // The fixture's reference is gone, but the abort is still held inside the communication
    // object. The pending work must keep that object alive, or it would run on freed memory.
    EXPECT_FALSE(log->destroyed);
    // Lets the held abort finish. Only then can the last reference go, and the destruction is
    // waited for because it happens outside this thread's control.
    log->ReleaseAborts();
    EXPECT_TRUE(log->WaitForDestroyed());
}

}  // namespace
