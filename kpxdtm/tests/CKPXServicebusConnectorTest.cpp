// The service-bus connector between a recording receiver (in the queue's
// place) and the connection layer: a fake message router, the real
// connection management and connection data, and an upstream that answers
// as the station's channel would, on a thread of its own.
#include "kpxdtm/CKPXServicebusConnector.h"

#include "common/helperclass/tests/support/ConnectionLayerDoubles.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "servicebus/CDPV1ConnectionData.h"
#include "servicebus/tests/support/DPV1TestDocuments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using helperclass_test::CallLog;
using helperclass_test::FakeMessageRouter;
using helperclass_test::Narrow;
using dpv1_test::Documents;

// The channel above the router: connects, writes and reads are answered
// after the call returned; it can be told to refuse transactions.
class AnsweringUpstream : public IFDTCommunication {
public:
    // A std::thread destroyed while still joinable ends the program, so outstanding answers are
    // waited for here at the latest.
    ~AnsweringUpstream() override { Join(); }
    HRESULT Abort(BSTR) override
    {
        ++aborts;
        return S_OK;
    }
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_TRUE;
        CComBSTR answer;
        Documents().CreateConnectResponse(0, 1, reference.GetString(), 0, answer);
        // The invoke id and the answer are copied into the lambda, because the caller's strings
        // need not outlive the call. The sink is held as a bare pointer and must live until Join
        // has returned.
        Later([sink, id = CComBSTR(invokeId), answer] { sink->OnConnectResponse(id, answer); });
        return S_OK;
    }
    HRESULT DisconnectRequest(IFDTCommunicationEvent*, BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override
    {
        *accepted = refuse ? VARIANT_FALSE : VARIANT_TRUE;
        // A refusal is S_OK with the flag false, and no answer follows it.
        if (refuse)
            return S_OK;
        ReadRequestElement read;
        CComBSTR answer;
        // The request does not carry its kind separately, so it is first parsed as a read.
        // Whatever does not parse is answered as a write to 0,8, the one record the tests write.
        if (Documents().ReadReadRequest(CComBSTR(request), read))
            Documents().CreateReadResponse(read.GetSlot(), read.GetIndex(), reference.GetString(), 0,
                                           CComBSTR(L"E50102"), answer);
        else
            Documents().CreateWriteResponse(0, 8, reference.GetString(), 0, answer);
        Later([sink, id = CComBSTR(invokeId), answer] { sink->OnTransactionResponse(id, answer); });
        return S_OK;
    }
    // The list is swapped out under the lock but joined outside it. An answer thread whose
    // callback sends another request can therefore still enter Later without a deadlock. Threads
    // started after the swap are left to the next Join.
    void Join()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& t : threads)
            t.join();
    }

    // Put into each answer this upstream builds, so tests can tell that a connection reference
    // came from here.
    const CGUID reference;
    bool refuse = false;
    int aborts = 0;

private:
    // Starts one thread per answer, so two answers under way have no fixed order between them.
    // Tests that compare the order wait for each answer before sending the next request.
    template <class F>
    void Later(F answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back(answer);
    }
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// In the queue's place: one line per event, and what it answers.
class RecordingReceiver : public IDPV1CommunicationEvent {
public:
    bool OnConnectResponse(CGUID, LONG kind, LONG errorCode, CGUID reference, BYTE, BYTE busAddress,
                           T_DPV1_CONNECT_PARAM, T_DPV1_CONNECT_PARAM, CommunicationErrorElement) override
    {
        // Stored before Add takes the lock and wakes the test, so the reference is there once
        // WaitFor(1) has returned.
        connectReference = reference;
        return Add("OnConnectResponse kind " + std::to_string(kind) + " code " + std::to_string(errorCode) + " bus " +
                   std::to_string(busAddress));
    }
    bool OnDisconnectResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG, CommunicationErrorElement) override
    {
        return Add("OnDisconnectResponse");
    }
    bool OnReadResponse(CGUID, LONG kind, CGUID, BYTE slot, BYTE index, LONG, BSTR data) override
    {
        return Add("OnReadResponse " + std::to_string(kind) + " " + std::to_string(slot) + "," +
                   std::to_string(index) + " " + Narrow(data));
    }
    bool OnWriteResponse(CGUID, LONG kind, CGUID, BYTE slot, BYTE index, LONG) override
    {
        return Add("OnWriteResponse " + std::to_string(kind) + " " + std::to_string(slot) + "," +
                   std::to_string(index));
    }
    bool OnTransactionError(CGUID, CommunicationErrorElement) override { return Add("OnTransactionError"); }
    bool OnAbort(CGUID) override { return Add("OnAbort"); }

    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= count; });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    // What the receiver returns for each event. An event is recorded before this value goes back,
    // so refused events appear in the list as well.
    bool answer = true;
    CGUID connectReference;

private:
    bool Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(line));
        m_changed.notify_all();
        return answer;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class KPXServicebusConnector : public testing::Test {
protected:
    // Router and management refer to each other. The management takes the router in its
    // constructor, so the other direction can be set only once both exist.
    KPXServicebusConnector() { router.SetManagement(&management); }
    ~KPXServicebusConnector() override
    {
        // First the management's thread ends, then the upstream's answers are waited for, both
        // while all members still exist. The upstream's own destructor would be too late: it is
        // declared first and so destroyed last, after the connector and the receiver its answers
        // go to.
        management.StopThread();
        upstream.Join();
    }

    // True only if the connect was taken and a first event has arrived. A refused connect returns
    // at once, without waiting for an event that will not come.
    bool ConnectAndWait()
    {
        return connector.Connect(CGUID(), 0, 1, T_DPV1_CONNECT_PARAM()) && receiver.WaitFor(1);
    }

    CallLog log;
    AnsweringUpstream upstream;
    CConnectionPool pool;
    FakeMessageRouter router{&upstream, &pool};
    CDPV1ConnectionData data{&Documents()};
    IConnectionData* dataSlot = &data;
    T_CONNECTION_TIMING quick{0, 5000};
    CConnectionManagement management{&dataSlot, &router, &pool, nullptr, nullptr, quick};
    RecordingReceiver receiver;
    // Declared last, so it is destroyed before the receiver, router, pool and management whose
    // addresses it holds.
    CKPXServicebusConnector connector{&receiver, &Documents(), &router, &pool, &management};
};

// Connect, write and read in the order the queue uses them. Each answer comes on a thread of its
// own, so each is awaited before the next request; only then is the exact event list below
// certain.
TEST_F(KPXServicebusConnector, TheQueuesRoadRunsThroughTheSharedConnection)
{
    ASSERT_TRUE(ConnectAndWait());
    EXPECT_TRUE(receiver.connectReference == upstream.reference);  // the shared connection's
    EXPECT_EQ(CConnectionHandler::Open, connector.Connection().GetState());

    ASSERT_TRUE(connector.Write(CGUID(), upstream.reference, 0, 8, CComBSTR(L"0001")));
    ASSERT_TRUE(receiver.WaitFor(2));
    ASSERT_TRUE(connector.Read(CGUID(), upstream.reference, 0, 8));
    ASSERT_TRUE(receiver.WaitFor(3));
    EXPECT_EQ((std::vector<std::string>{"OnConnectResponse kind 0 code 0 bus 1", "OnWriteResponse 3 0,8",
                                        "OnReadResponse 2 0,8 E50102"}),
              receiver.Events());
}

TEST_F(KPXServicebusConnector, ASecondConnectWhileOpenSendsNothing)
{
    ASSERT_TRUE(ConnectAndWait());
    // The refusal is the return value itself: the receiver gets no error event, so its list still
    // holds just the first connect.
    EXPECT_FALSE(connector.Connect(CGUID(), 0, 1, T_DPV1_CONNECT_PARAM()));
    EXPECT_EQ(1u, receiver.Events().size());
}

TEST_F(KPXServicebusConnector, TransactionsAfterTheUpstreamConnectionWasLostAreRefused)
{
    ASSERT_TRUE(ConnectAndWait());
    router.AbortAll();  // the handler hears the abort; the management is no longer connected
    ASSERT_TRUE(receiver.WaitFor(2));
    EXPECT_EQ("OnAbort", receiver.Events()[1]);
    // The reference is the one that was valid before the abort. Knowing it is not enough: with the
    // connection gone, both calls answer false.
    EXPECT_FALSE(connector.Write(CGUID(), upstream.reference, 0, 8, CComBSTR(L"0001")));
    EXPECT_FALSE(connector.Read(CGUID(), upstream.reference, 0, 8));
}

// The upstream returns S_OK here and refuses only through the accepted flag. The connector has to
// look at both and turn the refusal into false.
TEST_F(KPXServicebusConnector, TransactionsTheUpstreamRefusesAnswerFalse)
{
    ASSERT_TRUE(ConnectAndWait());
    upstream.refuse = true;
    EXPECT_FALSE(connector.Write(CGUID(), upstream.reference, 0, 8, CComBSTR(L"0001")));
}

TEST_F(KPXServicebusConnector, AbortIsTakenWhetherOrNotAConnectionIsOpen)
{
    // Nothing has been connected yet and the id is unknown, but an abort still succeeds, so a
    // caller need not check the state first.
    EXPECT_TRUE(connector.Abort(CGUID()));
    ASSERT_TRUE(ConnectAndWait());
    EXPECT_TRUE(connector.Abort(receiver.connectReference));
    // Read without a wait: the connection is already closed when Abort returns.
    EXPECT_EQ(CConnectionHandler::Closed, connector.Connection().GetState());
}

TEST_F(KPXServicebusConnector, AnAnswerTheReceiverRefusesIsNotDeliveredAgain)
{
    ASSERT_TRUE(ConnectAndWait());
    // Changed only after the connect answer was accepted, so the connection stands and just the
    // write's answer is refused.
    receiver.answer = false;
    ASSERT_TRUE(connector.Write(CGUID(), upstream.reference, 0, 8, CComBSTR(L"0001")));
    ASSERT_TRUE(receiver.WaitFor(2));
    // WaitFor returns as soon as the event is recorded, while the answer's thread may still be on
    // its way back through the connector. Joining it lets the connector finish with the refusal,
    // so a repeated delivery on that thread would be in the list before it is counted.
    upstream.Join();
    EXPECT_EQ(2u, receiver.Events().size());
}

}  // namespace
