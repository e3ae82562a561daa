// The HART side of the central module's channel: a child's HART telegram
// through the HART request queue to a field device of the demonstration
// station (slot 1, HART analog input with a device on channel 0) and back;
// time-outs, aborts and destruction while telegrams are on their way.
#include "kpxdtm/CKPXHartChannelCommunication.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kpxdtm/tests/support/ChannelChildren.h"

namespace {

using namespace kpx_channel_test;
using namespace std::chrono_literals;

// Slot 1, write index 0x50, read index 0x51 (channel 0), then command 0
// to polling address 0: control byte, 5 preambles, short frame, check byte.
constexpr const wchar_t* Command0 = L"01505100050280000082";
// The module's state bytes before the device's command-0 reply.
constexpr const char* Command0Reply = "04010680000E0000FE26";
// The child's address on its I/O module: api 0, bus address 5.
constexpr BYTE ChildBusAddress = 5;

class HartChildren : public testing::Test {
protected:
    explicit HartChildren(DWORD timeoutMs = 80000) : station(Timing(timeoutMs)) { }
    static T_KPX_CHANNEL_TIMING Timing(DWORD timeoutMs)
    {
        T_KPX_CHANNEL_TIMING timing;
        timing.hartRequestMs = timeoutMs;
        return timing;
    }
    // A HART connect: the destination address repeats api and bus address.
    std::string ConnectHart(Child& child) { return child.Connect(0, ChildBusAddress, true, 0, ChildBusAddress); }
    std::size_t HartTelegrams() { return station.log.Lines("HART>").size(); }
    // Connects, slows the module's replies and writes command 0; the
    // write's invoke id.
    CGUID SlowTelegram(Child& child, int delayMs = 1000)
    {
        std::string error;
        if (ConnectHart(child).empty() || !station.simulator.Apply("hart delay " + std::to_string(delayMs), error))
            return CGUID();
        const Sent write = child.Write(255, 255, Command0);
        EXPECT_TRUE(write.accepted);
        return write.invokeId;
    }

    ChannelStation station;
};

TEST_F(HartChildren, TelegramReachesTheDeviceAndTheReadGetsItsReply)
{
    ASSERT_TRUE(station.started);
    Child child(*station.channel);
    ASSERT_FALSE(ConnectHart(child).empty());

    const Sent write = child.Write(255, 255, Command0);
    ASSERT_TRUE(write.accepted);
    EXPECT_EQ("write 255,255 000000", child.events->AnswerTo(write.invokeId));
    const Sent read = child.Read(255, 255, write.invokeId);
    ASSERT_TRUE(read.accepted);
    ASSERT_TRUE(child.events->lines.WaitFor(3));
    const std::string answer = child.events->lines.Get()[2];
    EXPECT_EQ(0u, answer.rfind(Text(write.invokeId) + " read 255,255 000000 " + Command0Reply, 0)) << answer;
    const auto telegrams = station.log.Lines("HART>");
    EXPECT_NE(telegrams.end(), std::find(telegrams.begin(), telegrams.end(), "00 08 01 00 05 02 80 00 00 82"));

    // Claimed once: a read under another invoke id finds no telegram.
    EXPECT_FALSE(child.Read(255, 255).accepted);
    // The service-bus record is no HART head: refused, nothing sent.
    const std::size_t before = HartTelegrams();
    const Sent servicebus = child.Write(255, 255, L"0008080001");
    EXPECT_EQ(S_OK, servicebus.result);
    EXPECT_FALSE(servicebus.accepted);
    for (const Sent& bad : {child.Write(255, 255, L"0150"), child.Write(255, 255, L"01505G"),
                            child.Write(255, 254, Command0), child.Write(0, 8, Command0)})
        EXPECT_FALSE(bad.accepted);
    EXPECT_EQ(before, HartTelegrams());
    EXPECT_TRUE(station.log.Lines("SB>").empty());
    EXPECT_EQ(0u, station.channel->GetHartSide().GetArmedTimeouts());
}

TEST_F(HartChildren, ConnectGoesUpstreamAsTheCentralModulesOwn)
{
    Child child(*station.channel);
    ASSERT_FALSE(ConnectHart(child).empty());
    // Upstream the central module connected with api 0 and the low byte of
    // its address field (127.0.0.1), without the child's network address.
    const auto connects = station.comm->Connects();
    ASSERT_EQ(1u, connects.size());
    ConnectRequestElement connect;
    ASSERT_TRUE(Documents().ReadConnectRequest(connects[0], connect));
    EXPECT_EQ(0, connect.GetApi());
    EXPECT_EQ(1, connect.GetBusAddress());
    NetworkAddressElement address;
    EXPECT_FALSE(Documents().ReadDestNetworkAddress(connects[0], address));
    EXPECT_EQ(0u, station.channel->GetHartSide().GetArmedTimeouts());
}

TEST_F(HartChildren, DisconnectIsAnsweredAndEndsTheConnection)
{
    Child child(*station.channel);
    const std::string reference = ConnectHart(child);
    ASSERT_FALSE(reference.empty());
    const Sent disconnect = child.Disconnect();
    EXPECT_EQ(S_OK, disconnect.result);
    ASSERT_TRUE(disconnect.accepted);
    EXPECT_EQ("disconnected " + reference, child.events->AnswerTo(disconnect.invokeId));
    EXPECT_EQ(0u, station.channel->GetHartSide().GetArmedTimeouts());
    // The reference is gone: neither telegrams nor a second disconnect.
    EXPECT_FALSE(child.Write(255, 255, Command0).accepted);
    EXPECT_FALSE(child.Disconnect().accepted);
    // Aborting a reference the channel does not know answers false.
    EXPECT_FALSE(station.channel->GetHartSide().Abort(CGUID(CComBSTR(reference.c_str()))));
    EXPECT_FALSE(station.channel->GetHartSide().Abort(CGUID()));
}

TEST_F(HartChildren, TransportAbortFailsTheQueuedTelegramsAndTellsTheChildOnce)
{
    Child child(*station.channel);
    const CGUID write = SlowTelegram(child);
    ASSERT_TRUE(child.Write(255, 255, Command0).accepted);
    ASSERT_TRUE(child.Read(255, 255, write).accepted);
    // Both writes are confirmed at once.
    ASSERT_TRUE(child.events->lines.WaitFor(2));

    // The central module's link to the station goes: every connection aborts.
    station.comm->GetRouter().AbortAll();
    // Then the abort, and nothing later.
    ASSERT_TRUE(child.events->lines.WaitFor(3));
    std::this_thread::sleep_for(1500ms);
    const auto lines = child.events->lines.Get();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "abort " + child.reference));
    for (const auto& line : lines)
        EXPECT_EQ(std::string::npos, line.find(" read 255,255 000000")) << line;
    EXPECT_EQ(0u, station.channel->GetHartSide().GetArmedTimeouts());
    EXPECT_FALSE(child.Write(255, 255, Command0).accepted);
}

class HartTimeouts : public HartChildren {
protected:
    // Long enough for the connect on a slow machine.
    HartTimeouts() : HartChildren(1000) { }
};

TEST_F(HartTimeouts, SilentModuleEndsTheReadInATimeoutAndTheLateReplyReachesNoChild)
{
    Child child(*station.channel);
    const CGUID write = SlowTelegram(child, 2500);
    ASSERT_TRUE(child.Read(255, 255, write).accepted);
    ASSERT_TRUE(child.events->lines.WaitFor(3));
    EXPECT_EQ(Text(write) + " error 7", child.events->lines.Get()[2]);

    // The reply comes after the time-out: nobody hears of it.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(3u, child.events->lines.Count());
    // The line is free for the next telegram.
    std::string error;
    ASSERT_TRUE(station.simulator.Apply("hart delay 0", error)) << error;
    const Sent next = child.Write(255, 255, Command0);
    ASSERT_TRUE(next.accepted);
    ASSERT_TRUE(child.Read(255, 255, next.invokeId).accepted);
    ASSERT_TRUE(child.events->lines.WaitFor(5));
    EXPECT_EQ(0u, child.events->lines.Get()[4].rfind(Text(next.invokeId) + " read 255,255 000000", 0));
}

TEST_F(HartChildren, AbortDuringATransactionDropsItsTelegramsAndTimeouts)
{
    Child child(*station.channel);
    const CGUID write = SlowTelegram(child);
    const Sent second = child.Write(255, 255, Command0);
    ASSERT_TRUE(second.accepted);
    ASSERT_TRUE(child.Read(255, 255, write).accepted);
    EXPECT_EQ(S_OK, child.Abort());

    EXPECT_EQ(0u, station.channel->GetHartSide().GetArmedTimeouts());
    EXPECT_FALSE(child.Read(255, 255, second.invokeId).accepted);
    EXPECT_FALSE(child.Write(255, 255, Command0).accepted);
    std::this_thread::sleep_for(1500ms);
    for (const auto& line : child.events->lines.Get()) {
        EXPECT_EQ(std::string::npos, line.find(" read ")) << line;
        EXPECT_NE(0u, line.rfind("abort", 0)) << "no abort for its own abort";
    }
}

TEST_F(HartChildren, DestructionWithArmedTimeoutsReturnsAtOnce)
{
    Child child(*station.channel);
    ASSERT_TRUE(child.Read(255, 255, SlowTelegram(child)).accepted);
    ASSERT_LT(0u, station.channel->GetHartSide().GetArmedTimeouts());
    // 80 s time-outs armed: the destruction must not wait for them.
    const auto start = std::chrono::steady_clock::now();
    station.channel.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

}  // namespace
