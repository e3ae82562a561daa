/*
 * Runs the simulator inside the test process and talks to it over TCP on the loopback address.
 * Each test starts a new simulator with the test station, sets faults as text lines where it needs
 * them, opens a socket to one of the two channels, and compares the bytes that come back. The
 * recording log shows what the station took and sent, which the socket alone can't tell when no
 * answer comes.
 */
#include "sim/CStationServer.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/net/CTcpSocket.h"
#include "platform/net/Winsock.h"
#include "platform/win/Synch.h"
#include "sim/CSimulator.h"
#include "sim/HexText.h"
#include "sim/RecordingExchangeLog.h"
#include "sim/tests/support/TestStation.h"

namespace zv7sim {
namespace {

using test::Bytes;

// Polls a condition; generous, since it only bounds a hang.
bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs = 5000)
{
    for (DWORD waited = 0; waited < limitMs; waited += 10) {
        if (condition())
            return true;
        Sleep(10);
    }
    // One last look after the final sleep, so a condition that came true during it still counts.
    return condition();
}

class StationServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadText(test::TestStationJson, error)) << error;
        // Port 0 lets the system pick free ports, so Open has to ask GetPort for the number after
        // the start.
        ASSERT_EQ(simulator.Start(0, 0), 0);
    }
    zv7::net::CTcpSocket Open(E_SIM_CHANNEL channel)
    {
        zv7::net::CTcpSocket socket;
        // ASSERT can't be used in a function that returns a value, so a failed connection is
        // recorded and the socket is returned anyway.
        EXPECT_EQ(socket.Connect("127.0.0.1", simulator.GetPort(channel), 2000), 0);
        return socket;
    }
    void Fault(const char* line)
    {
        std::string error;
        // A failed ASSERT leaves this helper only; the calling test runs on. The same holds for
        // Send.
        ASSERT_TRUE(simulator.Faults().Apply(line, error)) << error;
    }
    static void Send(zv7::net::CTcpSocket& socket, const std::string& hex)
    {
        const std::vector<BYTE> bytes = Bytes(hex);
        ASSERT_EQ(socket.SendAll(bytes.data(), bytes.size(), 2000), 0);
    }
    static std::string Receive(zv7::net::CTcpSocket& socket, std::size_t count)
    {
        std::vector<BYTE> bytes(count);
        if (socket.ReceiveExact(bytes.data(), count, 5000) != 0)
            return "(nothing)";
        return FormatHexBytes(bytes);
    }

    // Must stay declared before the simulator, which is built with it; members are destroyed in
    // reverse order, so the log outlives its user.
    RecordingExchangeLog log;
    CSimulator simulator{log};
};

TEST_F(StationServer, TelegramSentInPiecesIsAnsweredOnceInOneByteSegments)
{
    Fault("split 1");
    zv7::net::CTcpSocket socket = Open(E_SIM_CHANNEL::Servicebus);
    Send(socket, "00");
    // Gives the first byte time to arrive alone. Control byte 00 means a telegram of two bytes, so
    // the station has to wait for the second, and the log must show one telegram, not two pieces.
    Sleep(20);
    Send(socket, "01");
    EXPECT_EQ(Receive(socket, 10), "00 01 07 03 01 12 34 08 00 00");
    EXPECT_EQ(log.Lines("SB>"), std::vector<std::string>{"00 01"});
    EXPECT_EQ(log.Lines("SB<"), std::vector<std::string>{"00 01 07 03 01 12 34 08 00 00"});
}

TEST_F(StationServer, HartPortAnswersWithHeaderAndSlaveFrame)
{
    zv7::net::CTcpSocket socket = Open(E_SIM_CHANNEL::Hart);
    Send(socket, "00 08 01 02 05 02 80 00 00 82");
    // The 25 bytes are the 6 header bytes, 4 up to the byte count, the 14 (0E) it counts, and the
    // check byte.
    EXPECT_EQ(Receive(socket, 25), "00 00 00 00 00 00 06 80 00 0E 00 40 FE 26 06 05 07 01 03 0A 00 12 34 56 6C");
    EXPECT_EQ(log.Lines("HART>"), std::vector<std::string>{"00 08 01 02 05 02 80 00 00 82"});
}

TEST_F(StationServer, ErrorAndCorruptFaultsChangeTheAnswer)
{
    zv7::net::CTcpSocket socket = Open(E_SIM_CHANNEL::Servicebus);
    Fault("sb error 5");
    Send(socket, "00 01");
    // An error answer sets the top bit of the function code, 01 to 81, then gives length 1 and the
    // code 5.
    EXPECT_EQ(Receive(socket, 4), "00 81 01 05");
    Fault("sb error off");
    Fault("sb corrupt 1");
    Send(socket, "40 03 05");
    // Byte 1, counted from 0, arrives with its bits inverted: 05 becomes FA.
    EXPECT_EQ(Receive(socket, 9), "40 FA 06 20 AA BB 00 00 00");
}

TEST_F(StationServer, SilentStationTakesTheTelegramAndNeverAnswers)
{
    Fault("silent");
    zv7::net::CTcpSocket socket = Open(E_SIM_CHANNEL::Servicebus);
    Send(socket, "00 01");
    // Waits until the telegram is logged as taken; otherwise the silence below could just mean
    // that it had not been read yet.
    ASSERT_TRUE(WaitUntil([&] { return !log.Lines("SB>").empty(); }));
    EXPECT_EQ(socket.WaitReadable(200), 0);  // not a timing claim: nothing may come at all
    EXPECT_TRUE(log.Lines("SB<").empty());
}

TEST_F(StationServer, StationClosesTheConnectionAfterItsAnswers)
{
    Fault("sb close 1");
    zv7::net::CTcpSocket socket = Open(E_SIM_CHANNEL::Servicebus);
    Send(socket, "00 01");
    EXPECT_EQ(Receive(socket, 10), "00 01 07 03 01 12 34 08 00 00");
    BYTE byte = 0;
    EXPECT_EQ(socket.WaitReadable(5000), 1);
    EXPECT_EQ(socket.Receive(&byte, 1), 0);  // closed by the station
    // The client may see the close before the station has lowered its open count, so this is
    // polled. The accepted count keeps the closed connection.
    EXPECT_TRUE(WaitUntil([&] { return simulator.Server()->GetOpenCount(E_SIM_CHANNEL::Servicebus) == 0; }));
    EXPECT_EQ(simulator.Server()->GetAcceptedCount(E_SIM_CHANNEL::Servicebus), 1u);
}

TEST_F(StationServer, StopEndsOpenConnections)
{
    zv7::net::CTcpSocket sb = Open(E_SIM_CHANNEL::Servicebus);
    zv7::net::CTcpSocket hart = Open(E_SIM_CHANNEL::Hart);
    // Connect can succeed before the station has accepted the connection, so without this wait
    // Stop might find no HART connection to end.
    ASSERT_TRUE(WaitUntil([&] { return simulator.Server()->GetOpenCount(E_SIM_CHANNEL::Hart) == 1; }));
    simulator.Stop();
    // Read without polling: the connections must be gone by the time Stop returns.
    EXPECT_EQ(simulator.Server()->GetOpenCount(E_SIM_CHANNEL::Servicebus), 0u);
    EXPECT_EQ(simulator.Server()->GetOpenCount(E_SIM_CHANNEL::Hart), 0u);
    EXPECT_TRUE(sb.IsPeerClosed() || sb.WaitReadable(2000) == 1);
}

}  // namespace
}  // namespace zv7sim
