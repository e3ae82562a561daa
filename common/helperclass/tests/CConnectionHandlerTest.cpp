// One client connection's handler between its client, the connection
// management, the pool and the router (doubles from ConnectionLayerDoubles).
#include "common/helperclass/CChildTopology.h"
#include "common/helperclass/CConnectionHandler.h"
#include "platform/fdt/IFdtCommunication.h"

#include "support/ConnectionLayerDoubles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace helperclass_test;

const wchar_t* const Request = L"<FDT/>";

// The layer is declared first because client and handler are built from its parts. Members are
// destroyed in reverse order, so the handler goes while router, pool and management still exist.
struct HandlerFixture : ::testing::Test {
    HandlerFixture() : client(layer.log, "client"), handler(&layer.router, &layer.pool, &client, &layer.management) { }

    // Brings the handler to Open through a real connect. An accepted request is not yet a
    // connection: the client's answer comes later, so the state is checked only after the wait.
    void ConnectAndWait()
    {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        ASSERT_EQ(S_OK, handler.ConnectRequest(nullptr, CGUID().GetString(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1),
                                               CComBSTR(Request), &accepted));
        ASSERT_TRUE(WaitUntil([&] { return layer.log.Count("client OnConnectResponse") == 1; }));
        ASSERT_EQ(CConnectionHandler::Open, handler.GetState());
    }
    VARIANT_BOOL Transaction()
    {
        // Preset to the opposite of a refusal, so a handler that left the flag unwritten would be
        // noticed.
        VARIANT_BOOL accepted = VARIANT_TRUE;
        EXPECT_EQ(S_OK, handler.TransactionRequest(nullptr, CGUID().GetString(), CComBSTR(Request), &accepted));
        return accepted;
    }

    ConnectionLayer layer;
    RecordingClient client;
    CConnectionHandler handler;
};

TEST_F(HandlerFixture, ConnectWhileOpenAndDisconnectWhileClosedAreRefused)
{
    // A refusal shows in the flag alone. The call itself still returns S_OK, so both have to be
    // looked at.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, handler.DisconnectRequest(nullptr, CGUID().GetString(), CComBSTR(Request), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);

    ConnectAndWait();
    accepted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, handler.ConnectRequest(nullptr, CGUID().GetString(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1),
                                           CComBSTR(Request), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // The one request is that of the first connect; the refused second one must not have got as
    // far as the upstream.
    EXPECT_EQ(1u, layer.log.Count("upstream ConnectRequest"));
}

TEST_F(HandlerFixture, TransactionsReachTheRouterOnlyWhileOpenAndConnectedUpstream)
{
    EXPECT_EQ(VARIANT_FALSE, Transaction());  // closed

    // Setting the state by hand opens the handler without any connect, which leaves the missing
    // upstream connection as the only reason to refuse.
    handler.SetState(CConnectionHandler::Open);
    EXPECT_EQ(VARIANT_FALSE, Transaction());  // open, but no upstream connection
    EXPECT_EQ(0u, layer.log.Count("upstream TransactionRequest"));

    // While another client's first connect is still in flight the upstream
    // counts as connected, and the transaction goes on.
    layer.upstream.answerAutomatically = false;
    RecordingClient otherEvents(layer.log, "other");
    CConnectionHandler other(&layer.router, &layer.pool, &otherEvents, &layer.management);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(S_OK, other.ConnectRequest(nullptr, CGUID().GetString(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1),
                                         CComBSTR(Request), &accepted));
    // Waits until the other client's connect has reached the upstream. No answer is going to come,
    // so the connection stays in the connecting state that this part needs.
    ASSERT_TRUE(WaitUntil([&] { return layer.log.Count("upstream ConnectRequest") == 1; }));
    EXPECT_EQ(VARIANT_TRUE, Transaction());
    EXPECT_EQ(1u, layer.log.Count("upstream TransactionRequest"));

    layer.management.StopThread();
    // The handler was opened by hand and never connected, so its state is set back the same way
    // before the fixture destroys it.
    handler.SetState(CConnectionHandler::Closed);
}

TEST_F(HandlerFixture, TransactionAnswerGoesToTheClient)
{
    // The handler was never opened here, yet a transaction answer is passed on to the client
    // unchanged. A connect answer on this path is turned away with E_FAIL, and the client hears
    // nothing of it.
    EXPECT_EQ(S_OK, handler.OnTransactionResponse(CGUID().GetString(), CComBSTR(L"<ReadResponse/>")));
    EXPECT_EQ(1u, layer.log.Count("client OnTransactionResponse <ReadResponse/>"));
    EXPECT_EQ(E_FAIL, handler.OnConnectResponse(CGUID().GetString(), CComBSTR(L"<ConnectResponse/>")));
    EXPECT_EQ(0u, layer.log.Count("client OnConnectResponse"));
}

TEST_F(HandlerFixture, AbortLeavesPoolAndPendingRequestsAndAClosedHandlerIgnoresIt)
{
    // A closed handler has nothing to give up, so Abort succeeds without a single entry in the
    // log.
    EXPECT_EQ(S_OK, handler.Abort(nullptr));
    EXPECT_TRUE(layer.log.Entries().empty());

    ConnectAndWait();
    const CGUID pooled = handler.GetReference();
    // Switched off only after the connect, which needs its answer. The transaction now stays
    // pending, and Abort has a request to clear from the router.
    layer.upstream.answerAutomatically = false;
    Transaction();
    ASSERT_EQ(1u, layer.router.PendingCount());

    EXPECT_EQ(S_OK, handler.Abort(nullptr));
    EXPECT_EQ(CConnectionHandler::Closed, handler.GetState());
    EXPECT_EQ(0u, layer.pool.GetCount());
    EXPECT_EQ(0u, layer.router.PendingCount());
    // Closing draws a new reference, so a late callback that still carries the old one no longer
    // matches this handler.
    EXPECT_NE(pooled, handler.GetReference());
    // Pool and router are cleaned up by the time Abort returns, but the upstream hears of it later
    // and has to be waited for. This was the only client connected.
    ASSERT_TRUE(WaitUntil([&] { return layer.log.Count("upstream Abort") == 1; }));
}

TEST_F(HandlerFixture, OnAbortOfItsOwnReferenceReportsTheUpstreamReferenceAndIgnoresOthers)
{
    ConnectAndWait();
    const CGUID own = handler.GetReference();

    // An unknown reference and a text that is no GUID both give S_OK without effect, so the state
    // stays Open and the client is not told.
    EXPECT_EQ(S_OK, handler.OnAbort(CGUID().GetString()));
    EXPECT_EQ(S_OK, handler.OnAbort(CComBSTR(L"no guid")));
    EXPECT_EQ(CConnectionHandler::Open, handler.GetState());
    EXPECT_EQ(0u, layer.log.Count("client OnAbort"));

    EXPECT_EQ(S_OK, handler.OnAbort(own.GetString()));
    EXPECT_EQ(CConnectionHandler::Closed, handler.GetState());
    // The handler is addressed by its own reference, but the client is given the upstream
    // communication reference in its place.
    EXPECT_EQ(std::vector<std::string>{"client OnAbort " + Narrow(layer.data.GetCommunicationReference().GetString())},
              layer.log.Matching("client OnAbort"));

    // The old reference is gone with the close: a late abort finds nobody.
    EXPECT_EQ(S_OK, handler.OnAbort(own.GetString()));
    EXPECT_EQ(1u, layer.log.Count("client OnAbort"));
}

TEST_F(HandlerFixture, HandlerDestroyedWhileOpenLeavesPoolAndRouter)
{
    RecordingClient otherEvents(layer.log, "other");
    // Held by pointer so that the test can destroy it at a chosen moment, while the layer lives on
    // and can be inspected.
    auto other = std::make_unique<CConnectionHandler>(&layer.router, &layer.pool, &otherEvents, &layer.management);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(S_OK, other->ConnectRequest(nullptr, CGUID().GetString(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1),
                                          CComBSTR(Request), &accepted));
    ASSERT_TRUE(WaitUntil([&] { return layer.log.Count("other OnConnectResponse") == 1; }));
    // From here on requests stay unanswered, so the handler is destroyed with both a pool entry
    // and a pending transaction.
    layer.upstream.answerAutomatically = false;
    ASSERT_EQ(S_OK, other->TransactionRequest(nullptr, CGUID().GetString(), CComBSTR(Request), &accepted));
    ASSERT_EQ(1u, layer.pool.GetCount());
    ASSERT_EQ(1u, layer.router.PendingCount());

    // Neither Abort nor a disconnect came first; the destructor alone has to take the handler out
    // of the pool and drop its pending request. Otherwise both would keep pointing at a destroyed
    // object.
    other.reset();

    EXPECT_EQ(0u, layer.pool.GetCount());
    EXPECT_EQ(0u, layer.router.PendingCount());
}

TEST(ChildTopology, BaseAcceptsEveryChildAndKeepsNoTag)
{
    // The base class has to get along with three null pointers, as it accepts each child whatever
    // its tag and slot.
    CChildTopology topology(nullptr, nullptr, nullptr);
    EXPECT_TRUE(topology.ValidateAddChild(CComBSTR(L"Child"), 0));
    EXPECT_TRUE(topology.ValidateRemoveChild(CComBSTR(L"Child"), 15));
    EXPECT_TRUE(topology.OnAddChild(CComBSTR(L"Child"), 0));
    EXPECT_TRUE(topology.OnRemoveChild(CComBSTR(L"Child"), 15));
    CComBSTR tag(L"old");
    // std::addressof gives the address of the object itself, even for a class that overloads the
    // address operator. The old text must be gone afterwards.
    topology.GetTag(std::addressof(tag));
    EXPECT_TRUE(tag.IsEmpty());
}

}  // namespace
