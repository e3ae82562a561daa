// The DTM's real state machine under its connection layer: the online states
// follow the one upstream connection and every road leads back to state 8.
#include "common/helperclass/CConnectionHandler.h"
#include "common/helperclass/tests/support/ConnectionLayerDoubles.h"
#include "common/helperclass/tests/support/WaitUntil.h"
#include "dtmcore/CStatemachine.h"
#include "platform/fdt/IFdtCommunication.h"

#include <gtest/gtest.h>

namespace {

using namespace helperclass_test;

const wchar_t* const Request = L"<FDT/>";

struct OnlineDtm {
    // Walks the real machine 0 -> 2 -> 4 -> 7 -> 8 before the layer is tied to it, so the layer
    // takes no part in these steps. The machine is declared before the layer and so outlives the
    // layer's pointer to it.
    OnlineDtm()
    {
        for (LONG operation : {1, 3, 5, 6})
            machine.Transition(operation);
        layer.stateMachine.forwardTo = &machine;
    }
    CStatemachine machine;
    ConnectionLayer layer;
};

// Each client has its own handler and event receiver but shares the layer's router, pool,
// management and log. The name is the prefix of its log entries. The receiver is declared before
// the handler that holds its address.
struct Client {
    Client(ConnectionLayer& layer, const std::string& name)
        : events(layer.log, name), handler(&layer.router, &layer.pool, &events, &layer.management)
    {
    }
    // The accepted flag is not looked at: the outcome arrives later as a response, which the tests
    // wait for in the log.
    void Connect()
    {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        handler.ConnectRequest(nullptr, CGUID().GetString(), CComBSTR(FDT_PROTOCOL_PROFIBUS_DPV1), CComBSTR(Request),
                               &accepted);
    }
    void Disconnect()
    {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        handler.DisconnectRequest(nullptr, CGUID().GetString(), CComBSTR(Request), &accepted);
    }
    RecordingClient events;
    CConnectionHandler handler;
};

TEST(StatemachineUnderConnections, SharedConnectionIsOnlineUntilTheLastClientLeaves)
{
    OnlineDtm dtm;
    ASSERT_EQ(STATE_COMMUNICATION_SET, dtm.machine.GetState());
    Client first(dtm.layer, "first");
    Client second(dtm.layer, "second");

    first.Connect();
    second.Connect();
    ASSERT_TRUE(WaitUntil([&] { return dtm.layer.log.Count("second OnConnectResponse") == 1; }));
    EXPECT_EQ(STATE_ONLINE, dtm.machine.GetState());
    // Online: nothing may release the communication or switch the language.
    EXPECT_FALSE(dtm.machine.IsAllowed(DtmOperation::ReleaseCommunication));
    EXPECT_FALSE(dtm.machine.IsAllowed(DtmOperation::SetLanguage));

    first.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return dtm.layer.log.Count("first OnDisconnectResponse") == 1; }));
    // The first client has its response, yet the shared upstream connection is still in use, so
    // the state must not move.
    EXPECT_EQ(STATE_ONLINE, dtm.machine.GetState());
    second.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return dtm.layer.log.Count("second OnDisconnectResponse") == 1; }));
    EXPECT_EQ(STATE_COMMUNICATION_SET, dtm.machine.GetState());
}

TEST(StatemachineUnderConnections, FailedRoadsEndInStateEight)
{
    enum Road {
        RefusedConnect,
        RefusedDisconnectThenAbort,
        ResetWhileConnected
    };
    // Every road gets a new DTM with an empty log, since the waits look for a count of exactly 1.
    for (Road road : {RefusedConnect, RefusedDisconnectThenAbort, ResetWhileConnected}) {
        OnlineDtm dtm;
        Client client(dtm.layer, "client");
        dtm.layer.upstream.acceptConnect = road != RefusedConnect;
        // Matters only on the road that asks for a disconnect; the other two never send one.
        dtm.layer.upstream.acceptDisconnect = false;
        client.Connect();
        // A refused connect is answered through the same response, so all three roads can wait for
        // it here.
        ASSERT_TRUE(WaitUntil([&] { return dtm.layer.log.Count("client OnConnectResponse") == 1; }));
        if (road == RefusedDisconnectThenAbort) {
            client.Disconnect();
            ASSERT_TRUE(WaitUntil([&] { return dtm.layer.log.Count("client OnDisconnectResponse") == 1; }));
            // A refused disconnect leaves the DTM online, and the abort has to start from there.
            EXPECT_EQ(STATE_ONLINE, dtm.machine.GetState());
            client.handler.Abort(nullptr);
            // The wait is for the state machine's own step, not for a client response: operation
            // 47 leads from states 9, 10 and 11 to 8.
            ASSERT_TRUE(WaitUntil([&] { return dtm.layer.log.Count("transition 47") == 1; }));
        } else if (road == ResetWhileConnected) {
            EXPECT_EQ(STATE_ONLINE, dtm.machine.GetState());
            // Nothing is waited for after this call, so the state must be back at 8 when Reset
            // returns.
            dtm.layer.management.Reset();
        }
        EXPECT_EQ(STATE_COMMUNICATION_SET, dtm.machine.GetState()) << "road " << road;
    }
}

}  // namespace
