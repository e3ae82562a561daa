// Scenarios of several client connections over the DTM's one upstream
// connection: handlers, management, pool and a router double over a
// recording upstream channel. Each test reads the recorded calls in order.
#include "common/helperclass/CConnectionHandler.h"
#include "common/helperclass/CConnectionManagement.h"
#include "platform/fdt/IFdtCommunication.h"

#include "support/ConnectionLayerDoubles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <new>
#include <thread>

namespace {

using namespace helperclass_test;

const wchar_t* const Request = L"<FDT><ConnectRequest/></FDT>";

// Each request gets an identifier of its own in GUID text; a text that is no GUID makes the
// request fail with E_FAIL, as a later test checks.
CComBSTR NewInvokeId()
{
    return CGUID().GetString();
}

// A client connection: the handler and its recording client.
struct Client {
    // The name starts each log entry of this client, which is how the tests tell the answers of
    // several clients apart in the one shared log.
    Client(ConnectionLayer& layer, const std::string& name)
        : events(layer.log, name), handler(&layer.router, &layer.pool, &events, &layer.management)
    {
    }
    // Returns once the request has been taken over, not when it is answered. The answer comes
    // later as a log entry, so callers wait for that entry before they look at the handler's
    // state.
    HRESULT Connect(const wchar_t* protocol = FDT_PROTOCOL_PROFIBUS_DPV1)
    {
        // Starts as refused, so a handler that reports S_OK without setting the flag fails the
        // check below. That check is an EXPECT, so the caller still gets the result.
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr =
            handler.ConnectRequest(nullptr, NewInvokeId(), CComBSTR(protocol), CComBSTR(Request), &accepted);
        EXPECT_EQ(VARIANT_TRUE, accepted);
        return hr;
    }
    // Like Connect, this only hands the request over. The handler may stay open afterwards, as
    // when the upstream side refuses, so the state has to be checked after the answer.
    HRESULT Disconnect()
    {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = handler.DisconnectRequest(nullptr, NewInvokeId(), CComBSTR(Request), &accepted);
        EXPECT_EQ(VARIANT_TRUE, accepted);
        return hr;
    }

    // Declared before the handler, which keeps its address: members are built in this order and
    // destroyed in reverse, so the client outlives the handler that calls it.
    RecordingClient events;
    CConnectionHandler handler;
};

// The count is a minimum over the whole log. To wait for a client's second answer a test passes 2,
// since with 1 the earlier answer would end the wait at once.
bool WaitForEntry(const CallLog& log, const std::string& prefix, size_t count = 1)
{
    return WaitUntil([&] { return log.Count(prefix) >= count; });
}

// Strips the documents from the entries so that a sequence reads at a glance.
std::vector<std::string> Story(const CallLog& log)
{
    std::vector<std::string> story;
    for (const auto& entry : log.Entries()) {
        const auto documentStart = entry.find(" <");
        // "first OnConnectResponse <ConnectResponse .../>" becomes "first OnConnectResponse",
        // while "transition 35" has no document and stays whole. Positive and negative answers
        // look the same afterwards, so tests check the answer texts separately.
        story.push_back(documentStart == std::string::npos ? entry : entry.substr(0, documentStart));
    }
    return story;
}

// Looks anywhere in an entry, so " OnAbort " collects the aborts of differently named clients in
// the order they were recorded.
std::vector<std::string> Containing(const CallLog& log, const std::string& part)
{
    std::vector<std::string> found;
    for (const auto& entry : log.Entries())
        if (entry.find(part) != std::string::npos)
            found.push_back(entry);
    return found;
}

// A failed ASSERT leaves only this helper and not the calling test, which then goes on with its
// own checks.
void ConnectBoth(ConnectionLayer& layer, Client& first, Client& second)
{
    ASSERT_EQ(S_OK, first.Connect());
    ASSERT_EQ(S_OK, second.Connect());
    // Waiting for the second answer covers the first as well, because the requests are answered in
    // the order they were made.
    ASSERT_TRUE(WaitForEntry(layer.log, "second OnConnectResponse"));
}

TEST(ConnectionManagementScenario, TwoClientsShareOneUpstreamConnect)
{
    ConnectionLayer layer;
    Client first(layer, "first");
    Client second(layer, "second");

    // Both requests may be queued before the upstream answer arrives. The expected sequence holds
    // either way, since the second request finds the connection open when its turn comes.
    ConnectBoth(layer, first, second);

    // The second client joins the open connection: no second transition.
    const std::vector<std::string> expected = {"transition 35", "upstream ConnectRequest", "online",
                                               "transition 43", "first OnConnectResponse", "second OnConnectResponse"};
    EXPECT_EQ(expected, Story(layer.log));
    // The sequence above has lost its documents, so these two lines prove that the answers were
    // positive. An abort text would have given the same sequence.
    EXPECT_NE(std::string::npos, layer.log.Matching("first OnConnectResponse")[0].find("<ConnectResponse"));
    EXPECT_NE(std::string::npos, layer.log.Matching("second OnConnectResponse")[0].find("<ConnectResponse"));
    EXPECT_EQ(CConnectionHandler::Open, first.handler.GetState());
    EXPECT_EQ(CConnectionHandler::Open, second.handler.GetState());
    // Sharing the upstream connection does not mean sharing a reference: each handler is pooled
    // under its own, which gives the count of 2.
    EXPECT_NE(first.handler.GetReference(), second.handler.GetReference());
    EXPECT_EQ(2u, layer.pool.GetCount());
}

// The pool decides when to go upstream: while another client is still in it, a disconnect is
// answered without an upstream call.
TEST(ConnectionManagementScenario, OnlyTheLastDisconnectClosesTheUpstreamConnection)
{
    ConnectionLayer layer;
    Client first(layer, "first");
    Client second(layer, "second");
    ConnectBoth(layer, first, second);

    ASSERT_EQ(S_OK, first.Disconnect());
    ASSERT_TRUE(WaitForEntry(layer.log, "first OnDisconnectResponse"));
    // Checked between the two disconnects, after the first client has its answer, so an upstream
    // request made on its behalf would already be in the log.
    EXPECT_EQ(0u, layer.log.Count("upstream DisconnectRequest"));
    ASSERT_EQ(S_OK, second.Disconnect());
    ASSERT_TRUE(WaitForEntry(layer.log, "second OnDisconnectResponse"));

    // The last client gets its answer only after the DTM has gone offline and made transition 45.
    // The first client's answer comes before any of the closing steps.
    const std::vector<std::string> expected = {"transition 35",
                                               "upstream ConnectRequest",
                                               "online",
                                               "transition 43",
                                               "first OnConnectResponse",
                                               "second OnConnectResponse",
                                               "first OnDisconnectResponse",
                                               "transition 36",
                                               "upstream DisconnectRequest",
                                               "offline",
                                               "transition 45",
                                               "second OnDisconnectResponse"};
    EXPECT_EQ(expected, Story(layer.log));
    EXPECT_EQ(CConnectionHandler::Closed, first.handler.GetState());
    EXPECT_EQ(CConnectionHandler::Closed, second.handler.GetState());
    EXPECT_EQ(0u, layer.pool.GetCount());
}

// The answer wait is a minute here: a refusal that were waited for would
// outlast the test's generous bound.
T_CONNECTION_TIMING MinuteWait()
{
    T_CONNECTION_TIMING timing;
    // Only the answer wait changes; the other timings keep their defaults.
    timing.responseMilliseconds = 60000;
    return timing;
}

// One protocol and the answer its client must get when the upstream channel refuses the connect.
struct RefusedConnectCase {
    const wchar_t* protocol;
    std::wstring expectedAnswer;
};

TEST(ConnectionManagementScenario, RefusedUpstreamConnectIsAnsweredAtOnceWithTheProtocolsAbortText)
{
    // The abort text depends on the protocol the client asked for. The third identifier is a GUID
    // but neither of the two known protocols, so its answer is empty.
    const RefusedConnectCase cases[] = {
        {FDT_PROTOCOL_PROFIBUS_DPV1, CConnectionManagement::ProfibusAbortResponse},
        {FDT_PROTOCOL_HART, CConnectionManagement::HartAbortResponse},
        {L"3B0709A4-037D-4d97-AA7F-29145B95CEC2", L""},
    };
    for (const auto& refused : cases) {
        // A new layer for each case, so that the log, the connection state and the counts below
        // start from nothing.
        ConnectionLayer layer(MinuteWait());
        layer.upstream.acceptConnect = false;
        Client client(layer, "client");

        // The client's request is accepted although upstream will refuse it: the refusal shows up
        // later, in the answer.
        ASSERT_EQ(S_OK, client.Connect(refused.protocol));
        ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));

        // An entry is the name, the method, a blank and the answer. For the empty answer it
        // therefore ends in that blank, and the comparison needs it.
        const std::string answer = "client OnConnectResponse " + Narrow(refused.expectedAnswer.c_str());
        EXPECT_EQ(answer, layer.log.Matching("client OnConnectResponse")[0]);
        EXPECT_EQ(CConnectionHandler::Closed, client.handler.GetState());
        EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());
        EXPECT_EQ(1u, layer.log.Count("data Reset"));
        // Transition 35 opens the attempt and 44 ends it as failed; 43, which marks success in the
        // other tests, must not appear.
        EXPECT_EQ((std::vector<std::string>{"transition 35", "transition 44"}), layer.log.Matching("transition"));
    }
}

// A refused disconnect must change nothing lasting: the client is told so, and both the handler
// and the management stay connected.
TEST(ConnectionManagementScenario, RefusedUpstreamDisconnectIsAnsweredAtOnceAndTheClientStaysConnected)
{
    ConnectionLayer layer(MinuteWait());
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));
    // Set only after the connect has been answered, so that the refusal concerns the disconnect
    // alone.
    layer.upstream.acceptDisconnect = false;

    ASSERT_EQ(S_OK, client.Disconnect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnDisconnectResponse"));

    EXPECT_EQ("client OnDisconnectResponse " + Narrow(CConnectionManagement::ProfibusAbortResponse),
              layer.log.Matching("client OnDisconnectResponse")[0]);
    EXPECT_EQ(CConnectionHandler::Open, client.handler.GetState());
    EXPECT_EQ(CConnectionManagement::Connected, layer.management.GetConnectionState());
    // 36 starts the disconnect and 46 takes it back. A disconnect that succeeds ends in 45
    // instead, as the second attempt below shows.
    EXPECT_EQ((std::vector<std::string>{"transition 35", "transition 43", "transition 36", "transition 46"}),
              layer.log.Matching("transition"));

    // Still usable: the next disconnect goes upstream and closes.
    layer.upstream.acceptDisconnect = true;
    ASSERT_EQ(S_OK, client.Disconnect());
    // The refused attempt has already left one such entry, so the wait is for the second.
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnDisconnectResponse", 2));
    EXPECT_EQ(CConnectionHandler::Closed, client.handler.GetState());
    EXPECT_EQ(1u, layer.log.Count("transition 45"));
}

// A client whose connect answer holds the worker until the test lets it go,
// so that work queued behind it stays queued.
class HeldClient : public RecordingClient {
public:
    using RecordingClient::RecordingClient;
    // Records the answer first and then blocks the calling thread, which is the worker, so the log
    // shows the answer while the worker is still held. The wait gives up the mutex, which lets the
    // test's thread into IsHeld and Release.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override
    {
        RecordingClient::OnConnectResponse(invokeId, response);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        // The condition looks at the flag, so a Release that comes before the wait is not lost,
        // and a spurious wake-up does not let the worker go early.
        m_released.wait(lock, [this] { return m_release; });
        return S_OK;
    }
    // True from the moment the worker is inside the answer, and it stays true after the release.
    bool IsHeld()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    // The flag is not taken back, so later connect answers pass straight through. Without this
    // call the worker stays blocked, and whoever waits for it to end would wait as well.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    bool m_release = false;
};

// At the moment of the loss, two clients are connected, the third is being told of its connect,
// and two connects and a disconnect are queued. Pooled handlers must get an abort in entry order,
// and the queued requests must get an answer.
TEST(ConnectionManagementScenario, LostUpstreamAbortsEveryHandlerInEntryOrderAndAnswersQueuedWork)
{
    ConnectionLayer layer;
    Client first(layer, "first");
    Client second(layer, "second");
    ConnectBoth(layer, first, second);
    HeldClient heldEvents(layer.log, "third");
    // Built by hand because Client owns a plain recording client and this one needs the held kind.
    CConnectionHandler third(&layer.router, &layer.pool, &heldEvents, &layer.management);
    Client hart(layer, "hart");
    Client other(layer, "other");

    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(S_OK, third.ConnectRequest(nullptr, NewInvokeId(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1),
                                         CComBSTR(Request), &accepted));
    // Until the worker is held, the requests below could be carried out before the abort instead
    // of staying queued behind it.
    ASSERT_TRUE(WaitUntil([&] { return heldEvents.IsHeld(); }));
    ASSERT_EQ(S_OK, hart.Connect(FDT_PROTOCOL_HART));
    ASSERT_EQ(S_OK, other.Connect(L"3B0709A4-037D-4d97-AA7F-29145B95CEC2"));
    // This client is both pooled and has a disconnect waiting, so it must get the abort and the
    // answer to its request.
    ASSERT_EQ(S_OK, first.Disconnect());

    // Called while the worker is still held, so the queued requests are not reached until the
    // upstream connection has been lost.
    layer.router.AbortAll();
    heldEvents.Release();
    ASSERT_TRUE(WaitForEntry(layer.log, "third OnAbort"));
    // The worker must be out of the held client before the test's clients go.
    layer.management.StopThread();

    const std::string upstreamReference = Narrow(layer.data.GetCommunicationReference().GetString());
    // The handlers have references of their own, but the abort each client receives carries the
    // upstream one. The order is that of their connects, and none is named twice.
    const std::vector<std::string> aborts = {"first OnAbort " + upstreamReference,
                                             "second OnAbort " + upstreamReference,
                                             "third OnAbort " + upstreamReference};
    EXPECT_EQ(aborts, Containing(layer.log, " OnAbort "));
    EXPECT_EQ("hart OnConnectResponse " + Narrow(CConnectionManagement::HartAbortResponse),
              layer.log.Matching("hart OnConnectResponse")[0]);
    // The unknown protocol has no abort text, so the answer is empty and the entry ends in a
    // blank.
    EXPECT_EQ("other OnConnectResponse ", layer.log.Matching("other OnConnectResponse")[0]);
    // The disconnect asked for what the loss has already done, and it is answered with an empty
    // text rather than the abort text.
    EXPECT_EQ("first OnDisconnectResponse ", layer.log.Matching("first OnDisconnectResponse")[0]);
    EXPECT_EQ(CConnectionHandler::Closed, hart.handler.GetState());
    EXPECT_EQ(CConnectionHandler::Closed, third.GetState());
    EXPECT_EQ(0u, layer.pool.GetCount());
    // Lower bounds only: the test demands that the DTM goes offline with transition 47, but does
    // not fix how often this is recorded.
    EXPECT_GE(layer.log.Count("offline"), 1u);
    EXPECT_GE(layer.log.Count("transition 47"), 1u);
}

// An answer whose invoke identifier does not belong to the pending request must not be taken for
// its answer, and the connection it announces must not stay open upstream.
TEST(ConnectionManagementScenario, StrayConnectAnswerFailsThePendingConnectAndTheNextConnectTriesAgain)
{
    ConnectionLayer layer;
    // The upstream channel accepts the request but stays silent, so the worker is waiting when the
    // test sends its own answer.
    layer.upstream.answerAutomatically = false;
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "upstream ConnectRequest"));

    const CComBSTR announced = CGUID().GetString();
    // The document is a valid connect answer; only the new invoke identifier makes it a stray one.
    layer.management.OnConnectResponse(NewInvokeId(), CComBSTR(ConnectResponseText(announced.m_str).c_str()));
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));

    // The abort names the reference from the stray answer, which is the connection that would
    // otherwise be left open with nobody using it.
    EXPECT_EQ(1u, layer.log.Count("upstream Abort <Abort communicationReference='" + Narrow(announced) + "'/>"));
    EXPECT_EQ("client OnConnectResponse " + Narrow(CConnectionManagement::ProfibusAbortResponse),
              layer.log.Matching("client OnConnectResponse")[0]);
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());

    layer.upstream.answerAutomatically = true;
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse", 2));
    // A second upstream request shows that the failed attempt left no half-open state for the next
    // connect to join.
    EXPECT_EQ(2u, layer.log.Count("upstream ConnectRequest"));
    EXPECT_EQ(CConnectionHandler::Open, client.handler.GetState());
}

// Once the wait has run out, the client has its negative answer, so a late positive one cannot be
// used any more and its connection is given back.
TEST(ConnectionManagementScenario, UnansweredConnectTimesOutAndItsLateAnswerIsAbortedUpstream)
{
    T_CONNECTION_TIMING timing;
    // Short enough for the time-out to fall well within the waiting bound of the test.
    timing.responseMilliseconds = 200;
    ConnectionLayer layer(timing);
    layer.upstream.answerAutomatically = false;
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));

    EXPECT_EQ("client OnConnectResponse " + Narrow(CConnectionManagement::ProfibusAbortResponse),
              layer.log.Matching("client OnConnectResponse")[0]);
    EXPECT_EQ(1u, layer.log.Count("data Reset"));
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());

    // The answer comes after all: the connection it announces is not kept.
    const CComBSTR announced = CGUID().GetString();
    // Unlike the stray answer, this one carries the invoke identifier of the real request; it is
    // only too late.
    layer.upstream.LastSink()->OnConnectResponse(CComBSTR(layer.upstream.LastInvokeId().c_str()),
                                                 CComBSTR(ConnectResponseText(announced.m_str).c_str()));
    // Checked without waiting: the abort is sent during the call above, on the thread that
    // delivers the late answer.
    EXPECT_EQ(1u, layer.log.Count("upstream Abort <Abort communicationReference='" + Narrow(announced) + "'/>"));
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());
    // The list still ends with the failed attempt, so the late answer caused no transition of its
    // own.
    EXPECT_EQ((std::vector<std::string>{"transition 35", "transition 44"}), layer.log.Matching("transition"));
}

// Here the upstream channel accepts the disconnect and then answers it with an abort text. The
// outcome matches that of a refused request: transition 46, and the management stays connected.
TEST(ConnectionManagementScenario, NegativeDisconnectAnswerKeepsTheDtmOnline)
{
    ConnectionLayer layer;
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));
    // Switched off after the connect, so that only the disconnect has to be answered by hand
    // below.
    layer.upstream.answerAutomatically = false;

    ASSERT_EQ(S_OK, client.Disconnect());
    // The invoke identifier and the sink used below belong to the latest upstream request, so the
    // disconnect must have arrived there first.
    ASSERT_TRUE(WaitForEntry(layer.log, "upstream DisconnectRequest"));
    layer.upstream.LastSink()->OnDisconnectResponse(CComBSTR(layer.upstream.LastInvokeId().c_str()),
                                                    CComBSTR(CConnectionManagement::ProfibusAbortResponse));
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnDisconnectResponse"));

    EXPECT_EQ((std::vector<std::string>{"transition 35", "transition 43", "transition 36", "transition 46"}),
              layer.log.Matching("transition"));
    EXPECT_EQ(CConnectionManagement::Connected, layer.management.GetConnectionState());
}

TEST(ConnectionManagementScenario, ResetAfterTheRoutersAbortTakesTheDtmOffline)
{
    ConnectionLayer layer;
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));

    // The checks follow without a wait, so the transition to offline has to be finished when this
    // call returns.
    layer.management.Reset();

    EXPECT_EQ((std::vector<std::string>{"transition 35", "transition 43", "transition 47"}),
              layer.log.Matching("transition"));
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());
}

// Aborts follow the same rule as disconnects: the upstream connection goes only when the pool has
// lost its last client.
TEST(ConnectionManagementScenario, AbortOfTheLastPooledClientAbortsUpstream)
{
    ConnectionLayer layer;
    Client first(layer, "first");
    Client second(layer, "second");
    ConnectBoth(layer, first, second);
    // Taken while the connection is open, to compare it with the abort that ends it.
    const std::string upstreamReference = Narrow(layer.data.GetCommunicationReference().GetString());

    EXPECT_EQ(S_OK, first.handler.Abort(nullptr));
    EXPECT_EQ(S_OK, second.handler.Abort(nullptr));
    ASSERT_TRUE(WaitForEntry(layer.log, "transition 47"));

    // The list is compared as a whole, so a second upstream abort, for instance one for the first
    // client, would fail the test.
    EXPECT_EQ(std::vector<std::string>{"upstream Abort <Abort communicationReference='" + upstreamReference + "'/>"},
              layer.log.Matching("upstream Abort"));
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());
    EXPECT_EQ(0u, layer.pool.GetCount());
}

TEST(ConnectionManagementScenario, AbortWhoseOwnReferenceIsNoGuidLeavesTheWorkerRunning)
{
    ConnectionLayer layer;
    Client first(layer, "first");
    ASSERT_EQ(S_OK, first.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "first OnConnectResponse"));
    // Replaces the reference of the open upstream connection by a text that cannot be read as a
    // GUID, which the abort then comes across.
    layer.data.SetReferenceText("no guid");

    // The client's own abort still succeeds; the unreadable reference is met only when the
    // upstream side is to be aborted.
    EXPECT_EQ(S_OK, first.handler.Abort(nullptr));
    Client second(layer, "second");
    ASSERT_EQ(S_OK, second.Connect());

    // This answer is the proof that work is still being done after the unreadable reference.
    ASSERT_TRUE(WaitForEntry(layer.log, "second OnConnectResponse"));
    // With no valid reference there is nothing to name in an upstream abort, so none is sent.
    EXPECT_EQ(0u, layer.log.Count("upstream Abort"));
}

TEST(ConnectionManagementScenario, StopEndsAWaitForAnUpstreamAnswerAndAResetStopLetsWorkRunAgain)
{
    // With a wait of one minute, a stop that returns within the test's bound must have ended the
    // wait itself.
    ConnectionLayer layer(MinuteWait());
    layer.upstream.answerAutomatically = false;
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "upstream ConnectRequest"));

    std::atomic<bool> stopped{false};
    // The stop runs on a thread of its own so that the test can measure it; called directly, a
    // hanging stop would only block the test.
    std::thread stopper([&] {
        layer.management.StopThread();
        stopped = true;
    });
    const bool stoppedInTime = WaitUntil([&] { return stopped.load(); });
    // Joined before the ASSERT, because a failed ASSERT leaves the test, and destroying a thread
    // that is still joinable ends the program.
    stopper.join();
    ASSERT_TRUE(stoppedInTime);
    // Read without a wait: the interrupted connect has its negative answer by the time StopThread
    // returns.
    EXPECT_EQ("client OnConnectResponse " + Narrow(CConnectionManagement::ProfibusAbortResponse),
              layer.log.Matching("client OnConnectResponse")[0]);

    // The stop request stays in force until it is taken back, so this comes before the next
    // connect.
    layer.management.ResetStop();
    layer.upstream.answerAutomatically = true;
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse", 2));
    EXPECT_EQ(CConnectionHandler::Open, client.handler.GetState());
}

TEST(ConnectionManagementScenario, StopAnswersWorkQueuedBehindTheWaitAndLeavesNothingQueued)
{
    ConnectionLayer layer(MinuteWait());
    layer.upstream.answerAutomatically = false;
    Client first(layer, "first");
    Client second(layer, "second");
    ASSERT_EQ(S_OK, first.Connect());
    // The worker is now waiting for the first client's upstream answer, so the connect that
    // follows stays queued behind it.
    ASSERT_TRUE(WaitForEntry(layer.log, "upstream ConnectRequest"));
    ASSERT_EQ(S_OK, second.Connect());

    layer.management.StopThread();

    // Both answered by the time the stop returns: no handler is left to be
    // called after its owner let it go.
    const std::string negative = Narrow(CConnectionManagement::ProfibusAbortResponse);
    // Compared as a whole list, so each client must have been answered exactly once.
    EXPECT_EQ(std::vector<std::string>{"first OnConnectResponse " + negative},
              layer.log.Matching("first OnConnectResponse"));
    EXPECT_EQ(std::vector<std::string>{"second OnConnectResponse " + negative},
              layer.log.Matching("second OnConnectResponse"));
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());

    layer.management.ResetStop();
    layer.upstream.answerAutomatically = true;
    ASSERT_EQ(S_OK, second.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "second OnConnectResponse", 2));
    // Still one: work from before the stop is not carried out again when a worker runs for the new
    // connect.
    EXPECT_EQ(1u, layer.log.Count("first OnConnectResponse"));
    EXPECT_EQ(CConnectionHandler::Open, second.handler.GetState());
    EXPECT_EQ(CConnectionHandler::Closed, first.handler.GetState());
}

// An owner that releases and sets its link up again: the abort of the
// release starts a worker that ends on the stop, and the next connect comes
// in while that worker is still on its way out. Repeated, as the window is
// short.
TEST(ConnectionManagementScenario, ConnectRightAfterAReleaseIsAnsweredWhileTheStoppedWorkerEnds)
{
    T_CONNECTION_TIMING noSettling;
    // Long enough that a time-out answer cannot be mistaken for the real one within the waiting
    // bound.
    noSettling.responseMilliseconds = 60000;
    noSettling.settleMilliseconds = 0;
    ConnectionLayer layer(noSettling);
    Client client(layer, "client");
    for (size_t round = 1; round <= 200; ++round) {
        layer.management.StopThread();
        // Accepted although the stop is in force, which leaves a worker about to end when the stop
        // is taken back in the next step.
        ASSERT_EQ(S_OK, layer.management.Abort());
        layer.management.ResetStop();
        ASSERT_EQ(S_OK, client.Connect());
        // The log is kept over all rounds, so in round 3 the wait is for the third answer in
        // total.
        ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse", round)) << "round " << round;
        // Closes the connection again, so that each round begins with a closed handler and an
        // empty pool.
        ASSERT_EQ(S_OK, client.Disconnect());
        ASSERT_TRUE(WaitForEntry(layer.log, "client OnDisconnectResponse", round)) << "round " << round;
    }
}

TEST(ConnectionManagementScenario, StopWithoutWorkerCallsNobodyAndLeavesTheLayerUsable)
{
    ConnectionLayer layer;
    // No request has been made yet, so there is no worker to end and nobody to answer.
    layer.management.StopThread();
    EXPECT_TRUE(layer.log.Entries().empty());
    EXPECT_EQ(CConnectionManagement::NotConnected, layer.management.GetConnectionState());

    layer.management.ResetStop();
    Client client(layer, "client");
    ASSERT_EQ(S_OK, client.Connect());
    ASSERT_TRUE(WaitForEntry(layer.log, "client OnConnectResponse"));
    EXPECT_EQ(1u, layer.log.Count("upstream ConnectRequest"));
    EXPECT_EQ(1u, layer.log.Count("client OnConnectResponse"));
    EXPECT_EQ(CConnectionHandler::Open, client.handler.GetState());
}

// Identifiers are checked before anything is queued: the call itself reports the failure, and no
// answer follows.
TEST(ConnectionManagementScenario, RequestWhoseIdentifiersAreNoGuidsFailsAndQueuesNothing)
{
    ConnectionLayer layer;
    RecordingClient events(layer.log, "client");
    CConnectionHandler handler(&layer.router, &layer.pool, &events, &layer.management);
    VARIANT_BOOL accepted = VARIANT_FALSE;

    EXPECT_EQ(E_FAIL, handler.ConnectRequest(nullptr, CComBSTR(L"no guid"), CComBSTR(FDT_PROTOCOL_HART),
                                             CComBSTR(Request), &accepted));
    // Now the invoke identifier is valid and the protocol is not: it has to be the GUID text, and
    // a plain name is not taken.
    EXPECT_EQ(E_FAIL, handler.ConnectRequest(nullptr, NewInvokeId(), CComBSTR(L"HART"), CComBSTR(Request), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // Stopped before the log is read, so that no worker could add an entry after the check. Queued
    // work would also have been answered here.
    layer.management.StopThread();
    EXPECT_TRUE(layer.log.Entries().empty());
}

// A management whose worker cannot run: its thread does not start, or the
// start throws.
class ManagementWithoutWorker : public CConnectionManagement {
public:
    using CConnectionManagement::CConnectionManagement;
    // Read at each attempt to start a worker, so it has to be set before the first request.
    bool startThrows = false;

protected:
    // Takes the place of the real start. Both ways of failing must look the same to callers: the
    // work is refused and does not stay queued.
    std::uintptr_t BeginWorkerThread(unsigned*) override
    {
        if (startThrows)
            throw std::bad_alloc();
        return 0;
    }
};

TEST(ConnectionManagementScenario, WorkThatNoWorkerCanRunIsRefusedInsteadOfAccepted)
{
    for (bool startThrows : {false, true}) {
        SCOPED_TRACE(startThrows ? "the start throws" : "the start fails");
        BasicConnectionLayer<ManagementWithoutWorker> layer;
        layer.management.startThrows = startThrows;
        RecordingClient events(layer.log, "client");
        CConnectionHandler handler(&layer.router, &layer.pool, &events, &layer.management);

        // An accepted connect would leave the client waiting for an answer
        // that never comes.
        VARIANT_BOOL accepted = VARIANT_TRUE;
        // The refusal is reported through the flag and not through the result. The flag starts as
        // true, so it must really be written.
        EXPECT_EQ(S_OK, handler.ConnectRequest(nullptr, NewInvokeId(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1),
                                               CComBSTR(Request), &accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        accepted = VARIANT_TRUE;
        // Put to the management directly, because the handler never got as far as open.
        EXPECT_EQ(S_OK, layer.management.DisconnectRequest(&handler, NewInvokeId(), CComBSTR(Request), &accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        // An abort has no flag to report a refusal, so it is the result that says so.
        EXPECT_EQ(E_FAIL, layer.management.Abort());

        EXPECT_EQ(CConnectionHandler::Closed, handler.GetState());
        layer.management.StopThread();
        // A stop answers whatever is still queued, so an empty log after it shows that the refused
        // requests were taken out of the queue again.
        EXPECT_TRUE(layer.log.Entries().empty());
    }
}

}  // namespace
