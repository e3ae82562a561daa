// The HART request queue over the real Ethernet transport, against the
// simulator's demonstration station on loopback (slot 1 a HART analog input
// with devices on channels 0 and 2): a child's telegram reaches the field
// device and the module's answer comes back whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/helperclass/CEventObject.h"
#include "dtmcore/CHartRequestQueue.h"
#include "dtmcore/tests/support/HartQueueDoubles.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

namespace {

using zv7sim::E_SIM_CHANNEL;

constexpr DWORD Loopback = 0x7F000001;  // 127.0.0.1
// Control byte, 5 preambles, short frame to polling address 0, command 0, check byte.
constexpr const wchar_t* Command0 = L"00050280000082";

// Passes the HART answers to the queue and keeps the connection.
class StationReceiver : public HartQueueReceiver {
public:
    using HartQueueReceiver::HartQueueReceiver;
    bool OnConnectResponse(CGUID, LONG, LONG errorCode, CGUID communicationReference, BYTE, BYTE, T_DPV1_CONNECT_PARAM,
                           T_DPV1_CONNECT_PARAM, CommunicationErrorElement) override
    {
        connected = errorCode == 0;
        reference = communicationReference;
        done.Set();
        return true;
    }
    CEventObject done;
    bool connected = false;
    CGUID reference;
};

class HartQueueAgainstStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_TEST_SOURCE_DIR "/../sim/stations/demo.json", error)) << error;
        ASSERT_EQ(simulator.Start(0, 0), 0);
        transport = std::make_unique<CDPV1ClientSocket>(
            &receiver, &address, simulator.GetPort(E_SIM_CHANNEL::Servicebus), simulator.GetPort(E_SIM_CHANNEL::Hart));
        CDPV1ClientSocket::T_TIMES times;
        times.wakeDelayMs = 0;
        times.receiveMs = 5000;
        times.hartShortReplyMs = 100;
        transport->SetTimes(times);
        ASSERT_TRUE(transport->Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()));
        ASSERT_TRUE(receiver.done.Wait(30000));
        ASSERT_TRUE(receiver.connected);
    }
    void TearDown() override { transport.reset(); }

    // One telegram of a child that reads right after its write.
    T_HART_RESULT Exchange(BYTE slot, BYTE writeIndex, const wchar_t* telegram)
    {
        // Counted first: the answer may be there before ClaimReply returns.
        const std::size_t before = requester.Results().size();
        const CGUID invokeId;
        auto* request = new CHartRequest(transport.get(), &requester, receiver.reference, slot, writeIndex,
                                         static_cast<BYTE>(writeIndex + 1), CComBSTR(telegram), invokeId);
        EXPECT_TRUE(queue.Add(request));
        EXPECT_TRUE(queue.ClaimReply(receiver.reference, invokeId));
        if (!requester.WaitForResults(before + 1))
            return T_HART_RESULT();
        const T_HART_RESULT result = requester.Results().back();
        EXPECT_TRUE(result.readInvokeId == invokeId);
        return result;
    }

    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    DWORD address = Loopback;
    CHartRequestQueue queue;
    StationReceiver receiver{queue};
    RecordingHartRequester requester{queue};
    std::unique_ptr<CDPV1ClientSocket> transport;
};

TEST_F(HartQueueAgainstStation, CommandZeroOnChannel0GivesTheModulesWholeAnswer)
{
    const T_HART_RESULT result = Exchange(1, 0x50, Command0);
    EXPECT_EQ(result.answerKind, DPV1_RESPONSE_READ);
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_EQ(std::wstring(result.response), L"04010680000E0000FE2606050701030A001234562C");
    EXPECT_TRUE(result.communicationReference == receiver.reference);
}

TEST_F(HartQueueAgainstStation, ChannelWithoutDeviceIsACommunicationError)
{
    const T_HART_RESULT result = Exchange(1, 0x52, Command0);
    EXPECT_EQ(result.answerKind, DPV1_RESPONSE_ERROR);
    EXPECT_EQ(result.errorCode, 1);
    EXPECT_TRUE(result.response.IsEmpty());
    // The line is free again: channel 2 has a device.
    EXPECT_EQ(Exchange(1, 0x54, Command0).answerKind, DPV1_RESPONSE_READ);
}

TEST_F(HartQueueAgainstStation, ServiceBusHeadIsRefusedAndNothingReachesSlot0)
{
    CHartRequest request(transport.get(), &requester, receiver.reference, 0, 8, 8, CComBSTR(L"0001"), CGUID());
    EXPECT_FALSE(queue.Add(&request));
    EXPECT_EQ(Exchange(1, 0x50, Command0).answerKind, DPV1_RESPONSE_READ);
    EXPECT_TRUE(log.Lines("SB>").empty()) << "no telegram on the service bus";
    EXPECT_EQ(log.Lines("HART>").size(), 1u);
}

}  // namespace
