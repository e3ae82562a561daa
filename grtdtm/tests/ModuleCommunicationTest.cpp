// The I/O module's road through its parent's channel, end to end: child
// device DTMs below a module channel, the module's communication object
// with its router, connection management and service-bus queue, and a
// parent central-module channel that answers on threads of its own.
#include "common/helperclass/IOnlineState.h"
#include "common/helperclass/IStateTransition.h"
#include "common/helperclass/tests/support/WaitUntil.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/tests/support/ForwardingDtm.h"
#include "grtdtm/CGRTChannelCommunication.h"
#include "grtdtm/CGRTCommunication.h"
#include "grtdtm/CGRTHartChannel.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/tests/support/FakeParentChannel.h"
#include "grtdtm/tests/support/HartDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using dtmcore_test::ForwardingDtm;
using grtdtm_test::FakeParentChannel;
using grtdtm_test::FakeParentDtm;
using grtdtm_test::Hex;
using grtdtm_test::RecordingChild;
using helperclass_test::WaitUntil;

namespace {

constexpr const wchar_t* kHartNamespace = L"x-schema:FDTHARTCommunicationSchema.xml";
const T_STRING_ENTRY kTexts[] = {{226, L"Scanne Kanal %i"}, {10226, L"Scanning channel %i"}};
const T_STRING_TABLE kStrings{kTexts, 2};

// Says yes to every state change, so the module's online state never holds up a request. One
// object serves as both interfaces.
class AnyState : public IOnlineState, public IStateTransition {
public:
    bool OnlineStateChanged(LONG) override { return true; }
    bool Transition(LONG) override { return true; }
};

class ServicebusAnswers : public IServicebusAdapterResponse {
public:
    // Atomic because the answer comes on another thread while the test polls the counter.
    std::atomic<int> answers{0};
    void OnServicebusResponse(T_SB_JOB) override { ++answers; }
};

// The station's reply record to a tunnel read: module state 4, head, short
// reply frame with response code and device status 0.
std::wstring ReplyRecord(BYTE command, const std::wstring& data)
{
    // Response code and device status count too: data 0102 gives 2 + 2 = 4.
    const BYTE count = static_cast<BYTE>(2 + data.size() / 2);
    return L"04"
           L"01"
           L"06"
           L"80" +
           Hex(command) + Hex(count) + L"0000" + data + L"00";
}

// Builds a whole module between a fake parent and recording children. The parent answers on its
// own threads, so after a request a test has to wait for the effect with WaitUntil before it reads
// a log, and teardown must silence the parent before anything is destroyed.
class ModuleCommunicationTest : public ::testing::Test {
protected:
    ModuleCommunicationTest()
    {
        *m_dataSet.GetSlotField() = 5;
        m_frame = grtdtm_test::MakeFrame(static_cast<IBRENK_PrivateOnlineAccess*>(m_parentDtm.p));
        m_properties = std::make_unique<CDtmProperties>(m_frame->Container(L"GRT1"), CComBSTR(L"GRT1"));
        m_properties->SetCommunication(static_cast<IFdtCommunication*>(m_parent.p));
        m_dataSet.SetEnvironment(&m_xmlMsg, m_properties.get());
        // The channels receive the address of this pointer, as the data set receives that of
        // m_communicationField; both fields are filled in here and followed later.
        m_dataSetField = &m_dataSet;
        // A short settling time keeps the tests quick, while five seconds for a response leave
        // room for a slow machine.
        T_CONNECTION_TIMING timing;
        timing.settleMilliseconds = 5;
        timing.responseMilliseconds = 5000;
        m_communication =
            std::make_unique<CGRTCommunication>(static_cast<IFdtCommunicationEvents*>(m_dtm.p), &m_dataSet, &m_xmlMsg,
                                                m_properties.get(), &m_state, &m_state, timing);
        m_communicationField = m_communication.get();
        // The communication was given m_dtm as its receiver of FDT events; this closes the circle,
        // so that events arriving at the DTM reach the communication. It has to stand before
        // SetCommunication puts the module to work.
        m_dtm->comm = m_communication.get();
        m_communication->SetCommunication();
        // Index and channel number differ: m_channels[0] is channel 0, m_channels[1] is channel 3.
        for (LONG channel : {0, 3})
            m_channels.push_back(std::make_unique<CGRTChannelCommunication>(
                m_dataSet.GetSlotField(), channel, m_communication->GetConnectionManagement(),
                m_communication->GetRouter(), m_communication->GetServicebusAdapter(), &m_xmlMsg, m_properties.get(),
                &m_dataSetField, &m_language));
    }
    ~ModuleCommunicationTest() override
    {
        // The parent's last answers still land; then the module goes as the
        // DTM releases it.
        m_parent->Stop();
        // The channels hold pointers to the router, the connection management and the service-bus
        // adapter, all obtained from the communication, so they must go before it does.
        m_channels.clear();
        m_communication->StopThreads();
        m_communication->ReleaseCommunication();
        // Both ways back to the communication, the DTM's and the data set's, are cut before the
        // object is destroyed.
        m_dtm->comm = nullptr;
        m_communicationField = nullptr;
        m_communication.reset();
    }

    // A child below the channel connects; its reference once answered.
    CGUID Connect(CGRTChannelCommunication& channel, RecordingChild* child)
    {
        const CGUID invokeId;
        CComBSTR request;
        m_xmlMsg.CreateHartConnectRequest(CComBSTR(L"TT-101"), 0, request);
        VARIANT_BOOL accepted = 0;
        EXPECT_EQ(channel.ConnectRequest(child, invokeId.GetString(), CComBSTR(L"HART"), request, &accepted), S_OK);
        EXPECT_EQ(accepted, -1);
        EXPECT_TRUE(WaitUntil([&] { return !child->log.CallsOf(L"OnConnectResponse").empty(); }));
        const fdttest::DocumentProbe probe(CComBSTR(child->LastDocument().c_str()), kHartNamespace);
        const std::wstring reference = probe.Attribute(L"//def:ConnectResponse", L"communicationReference");
        if (reference == L"<none>") {
            ADD_FAILURE() << "no connect response: " << child->LastDocument();
            return CGUID();
        }
        return CGUID(CComBSTR(reference.c_str()));
    }
    // The invoke id is not kept, so a caller recognises the answer by the child's log. The result
    // is -1 for a request that was taken and 0 for one refused at once.
    VARIANT_BOOL Transaction(CGRTChannelCommunication& channel, const CGUID& reference)
    {
        CComBSTR request;
        m_xmlMsg.CreateHartDataExchangeRequest(reference.GetString(), 3, CComBSTR(L""), request);
        VARIANT_BOOL accepted = 0;
        EXPECT_EQ(channel.TransactionRequest(CGUID().GetString(), request, &accepted), S_OK);
        return accepted;
    }

    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    std::shared_ptr<zv7::frame::CFrameCore> m_frame;
    CComPtr<FakeParentDtm> m_parentDtm{new FakeParentDtm};
    CComPtr<FakeParentChannel> m_parent{new FakeParentChannel(&m_xmlMsg)};
    CComPtr<ForwardingDtm> m_dtm{new ForwardingDtm};
    AnyState m_state;
    CLanguageResources m_language{&kStrings};
    std::unique_ptr<CDtmProperties> m_properties;
    // Declared before the data set, which takes its address. It is null until the constructor has
    // built the communication.
    CGRTCommunication* m_communicationField = nullptr;
    CGRTParameter m_dataSet{&m_communicationField};
    CGRTParameter* m_dataSetField = nullptr;
    // Declared after the objects it points to, so that it would be destroyed before them even
    // without the explicit order in the destructor.
    std::unique_ptr<CGRTCommunication> m_communication;
    std::vector<std::unique_ptr<CGRTChannelCommunication>> m_channels;
};

TEST_F(ModuleCommunicationTest, ChildTalksToItsDeviceThroughTheParentsChannel)
{
    CGRTChannelCommunication& channel = *m_channels[1];
    CComPtr<RecordingChild> child(new RecordingChild);
    const CGUID reference = Connect(channel, child);
    EXPECT_EQ(channel.GetPool().GetConnectedCount(), 1u);
    // The identification goes out on the tunnel with the head of slot 5, channel 3.
    const auto writes = m_parent->log.CallsOf(L"Write");
    ASSERT_FALSE(writes.empty());
    // Channel 3 gives write index 50 + 2 * 3 = 56 and read index 57, after slot 05.
    EXPECT_EQ(writes.front().substr(0, 20), L"Write 255 255 055657");

    // Set only after the connect, whose identification needs a command 0 reply, and before the
    // request, since the parent may answer at any time from then on.
    m_parent->hartReply = ReplyRecord(3, L"0102");
    ASSERT_EQ(Transaction(channel, reference), -1);
    ASSERT_TRUE(WaitUntil([&] { return !child->log.CallsOf(L"OnTransactionResponse").empty(); }));
    const fdttest::DocumentProbe answer(CComBSTR(child->LastDocument().c_str()), kHartNamespace);
    EXPECT_EQ(answer.Attribute(L"//fdt:CommunicationData", L"byteArray"), L"0102") << child->LastDocument();

    CComBSTR request;
    m_xmlMsg.CreateHartDisconnectRequest(reference.GetString(), request);
    VARIANT_BOOL accepted = 0;
    EXPECT_EQ(channel.DisconnectRequest(CGUID().GetString(), request, &accepted), S_OK);
    ASSERT_EQ(accepted, -1);
    ASSERT_TRUE(WaitUntil([&] { return !child->log.CallsOf(L"OnDisconnectResponse").empty(); }));
    // The child is told first, then the channel is let go.
    EXPECT_TRUE(WaitUntil([&] { return channel.GetPool().GetConnectedCount() == 0; }));
    // Once the channel has left the pool, its reference is unknown and the request is refused
    // without being sent.
    EXPECT_EQ(Transaction(channel, reference), 0);
    // The last client gone, the shared connection closes on the parent.
    EXPECT_TRUE(WaitUntil([&] { return m_parent->OpenConnections() == 0; }));
    // 51 characters are the 15 of "ConnectRequest " and the 36 of the id. What follows in the log
    // entry is not compared.
    for (const auto& connect : m_parent->log.CallsOf(L"ConnectRequest"))
        EXPECT_EQ(connect.substr(0, 51), L"ConnectRequest 3B0709A4-037D-4d97-AA7F-29145B95CEC2");
}

TEST_F(ModuleCommunicationTest, ServicebusHoldsAConnectionOfItsOwnBesideTheHartOne)
{
    // Has to be set before the read, so that the parent keeps back its answer and the service-bus
    // connection stays in use while the child connects.
    m_parent->holdServicebus = true;
    ServicebusAnswers answers;
    ASSERT_TRUE(m_communication->GetServicebusAdapter()->Read(&answers, 0));
    // Waits until the service-bus write has reached the parent; its connection is then certain to
    // be open before the HART one is asked for.
    ASSERT_TRUE(WaitUntil([&] { return !m_parent->log.CallsOf(L"Write 0 8").empty(); }));

    CComPtr<RecordingChild> child(new RecordingChild);
    Connect(*m_channels[0], child);
    // Two open connections and two requests: the child's connect did not join the service bus's
    // connection but opened another.
    EXPECT_EQ(m_parent->OpenConnections(), 2u);
    const auto connects = m_parent->log.CallsOf(L"ConnectRequest");
    ASSERT_EQ(connects.size(), 2u);
    for (const auto& connect : connects)
        EXPECT_EQ(connect.substr(0, 51), L"ConnectRequest 3B0709A4-037D-4d97-AA7F-29145B95CEC2");

    m_parent->ReleaseHeld();
    // The held answer still arrives after all this, so the HART traffic did not cost the
    // service-bus job its reply.
    EXPECT_TRUE(WaitUntil([&] { return answers.answers.load() == 1; }));
}

TEST_F(ModuleCommunicationTest, UpstreamAbortTellsEveryConnectedChild)
{
    CComPtr<RecordingChild> first(new RecordingChild);
    CComPtr<RecordingChild> second(new RecordingChild);
    // Both children sit below the same module channel, yet each gets a reference and a pool entry
    // of its own.
    const CGUID firstReference = Connect(*m_channels[0], first);
    const CGUID secondReference = Connect(*m_channels[0], second);
    ASSERT_EQ(m_channels[0]->GetPool().GetConnectedCount(), 2u);

    m_parent->AbortAll();
    // The logs are read right after this without a wait of their own, so the test relies on each
    // child having been told by the time its entry leaves the pool.
    EXPECT_TRUE(WaitUntil([&] { return m_channels[0]->GetPool().GetConnectedCount() == 0; }));
    EXPECT_EQ(first->log.CallsOf(L"OnAbort"),
              std::vector<std::wstring>{L"OnAbort " + firstReference.GetString().ToWString()});
    EXPECT_EQ(second->log.CallsOf(L"OnAbort"),
              std::vector<std::wstring>{L"OnAbort " + secondReference.GetString().ToWString()});
}

TEST_F(ModuleCommunicationTest, StationChangeIdIsAskedOnlyWhileTheCommunicationIsSet)
{
    ASSERT_TRUE(m_dataSet.ConnectToParent(m_properties.get()));
    SHORT consistent = 0;
    SHORT reading = -1;
    // With the communication set, the question goes on to the parent DTM, which logs it once.
    EXPECT_EQ(m_dataSet.IsChanged(&consistent, &reading), S_OK);
    EXPECT_EQ(m_parentDtm->log.CallsOf(L"isChangeIDChanged").size(), 1u);

    m_communication->ReleaseCommunication();
    // Both values start as the opposite of what is expected, so the checks show that IsChanged
    // really wrote them: consistent from 0 to -1, reading from -1 to 0.
    consistent = 0;
    reading = -1;
    EXPECT_EQ(m_dataSet.IsChanged(&consistent, &reading), S_OK);
    EXPECT_EQ(consistent, -1);
    EXPECT_EQ(reading, 0);
    EXPECT_EQ(m_dataSet.IsChanged(nullptr, &reading), E_POINTER);
    // Still the one call from before: neither the answer without communication nor the null
    // pointer asked the parent. The destructor will call ReleaseCommunication again, so it has to
    // bear a second call.
    EXPECT_EQ(m_parentDtm->log.CallsOf(L"isChangeIDChanged").size(), 1u);
}

TEST_F(ModuleCommunicationTest, RemovedChannelTakesItsPendingRequestsWithIt)
{
    CGRTHartChannelPool pool(&m_xmlMsg, m_communication->GetRouter());
    // Created with new and never deleted by the test: the pool takes the channel over, and after
    // its removal the router disposes of it.
    auto* channel = new CGRTHartChannel(m_dataSet.GetSlotField(), 0, m_communication->GetRouter(), &m_xmlMsg,
                                        m_communication->GetConnectionManagement(), m_channels[0].get());
    const CGUID connect, transaction, disconnect, reference;
    ASSERT_TRUE(pool.AddRequest(connect, channel));
    // An invoke id can be pending only once; the second attempt is refused and leaves the first
    // entry in place, as the removal after it shows.
    EXPECT_FALSE(pool.AddRequest(connect, channel));
    ASSERT_TRUE(pool.RemoveRequest(connect));
    // From here the channel is found by its communication reference instead of by the connect's
    // invoke id.
    ASSERT_TRUE(pool.TakeConnectedChannel(reference, channel));
    for (const CGUID& id : {transaction, disconnect}) {
        ASSERT_TRUE(pool.AddRequest(id, channel));
        // Ties the pending id to the connection. This link lets RemoveChannel find the requests
        // that belong to the reference.
        ASSERT_TRUE(pool.AddInvokeReference(id, reference));
    }

    EXPECT_TRUE(pool.RemoveChannel(reference));
    CGRTHartChannel* found = nullptr;
    EXPECT_FALSE(pool.FindChannel(reference, &found));
    // Both tables must be clear of the two ids. An entry left behind would lead a late answer to a
    // channel that is already on its way out.
    for (const CGUID& id : {transaction, disconnect}) {
        EXPECT_FALSE(pool.FindRequest(id, &found));
        EXPECT_FALSE(pool.RemoveInvokeReference(id));
    }
    EXPECT_FALSE(pool.RemoveChannel(reference));
    // Aborting a reference no channel has changes nothing.
    EXPECT_TRUE(pool.Abort(reference));
}

TEST_F(ModuleCommunicationTest, RemovedChannelLivesUntilTheRouterEmptiesItsDeletionList)
{
    // A channel that tells when it goes.
    struct WatchedChannel : CGRTHartChannel {
        using CGRTHartChannel::CGRTHartChannel;
        // Writes through gone without a test for null, so the pointer must be set before the
        // channel can be deleted, and the flag must outlive the channel.
        ~WatchedChannel() override { *gone = true; }
        bool* gone = nullptr;
    };
    CGRTHartChannelPool pool(&m_xmlMsg, m_communication->GetRouter());
    bool connectedGone = false;
    bool neverConnectedGone = false;
    auto* connected = new WatchedChannel(m_dataSet.GetSlotField(), 0, m_communication->GetRouter(), &m_xmlMsg,
                                         m_communication->GetConnectionManagement(), m_channels[0].get());
    connected->gone = &connectedGone;
    auto* neverConnected = new WatchedChannel(m_dataSet.GetSlotField(), 0, m_communication->GetRouter(), &m_xmlMsg,
                                              m_communication->GetConnectionManagement(), m_channels[0].get());
    neverConnected->gone = &neverConnectedGone;
    const CGUID reference;
    ASSERT_TRUE(pool.TakeConnectedChannel(reference, connected));
    // The two ways out of the pool: a connected channel goes by its reference, one that never
    // connected is handed over directly. Both end on the router's deletion list.
    ASSERT_TRUE(pool.RemoveChannel(reference));
    pool.DisposeChannel(neverConnected);
    // Its coder may still be on the stack: neither goes yet.
    EXPECT_FALSE(connectedGone);
    EXPECT_FALSE(neverConnectedGone);

    // The router empties its list here, which is the first moment at which the destructors run and
    // set the flags.
    m_communication->GetRouter()->AbortAll();
    EXPECT_TRUE(connectedGone);
    EXPECT_TRUE(neverConnectedGone);
}

}  // namespace
