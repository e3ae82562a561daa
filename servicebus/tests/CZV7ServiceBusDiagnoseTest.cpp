// The pace of the station diagnosis' polling on a clock of the test's own,
// through a real queue and a recording transport that answers every read
// with a station status (the fuzz targets' scripted station): however often
// the polling is woken within one read interval, one status read leaves,
// and a read of another object is not held back meanwhile.
#include "fuzz/support/ScriptedStation.h"
#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "servicebus/tests/support/FakeServicebusClock.h"
#include "servicebus/tests/support/RecordingSinks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Primary central module in order (state 3), no secondary, change id 0:
// no configuration read follows.
constexpr BYTE StatusData[] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr const wchar_t* StatusAnswer = L"00010703000000000000";
constexpr const wchar_t* StatusRead = L"0001";
constexpr const wchar_t* LiveListRead = L"0006";

class DiagnosisPacingTest : public ::testing::Test {
protected:
    DiagnosisPacingTest()
    {
        station.transport.SetDefaultReadAnswer({RecordingDPV1Transport::Reply::Answer, StatusAnswer});
        diagnosis.SetAdapter(&station.adapter, true);
    }
    ~DiagnosisPacingTest() override { diagnosis.SetCyclicRead(false); }

    std::size_t Sent(const wchar_t* telegram)
    {
        station.transport.Drain();
        std::size_t count = 0;
        for (const auto& call : station.transport.GetCalls())
            count += call.operation == "Write" && call.data == telegram;
        return count;
    }
    // Waits (10 s at most) until that many status reads went out and were answered.
    bool StatusReads(std::size_t count)
    {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (Sent(StatusRead) >= count && station.queue.IsIdle())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    static T_SB_JOB Status()
    {
        T_SB_JOB job;
        job.status = T_SB_JOB::StatusGood;
        job.functionCode = CZV7ServiceBusDiagnose::ReadStatus;
        job.telegram.count = sizeof(StatusData);
        std::memcpy(job.telegram.data, StatusData, sizeof(StatusData));
        return job;
    }

    // The polling's clock; the queue has one of its own.
    FakeServicebusClock clock;
    CZV7ServiceBusDiagnose diagnosis{nullptr, nullptr, nullptr, nullptr, &clock};
    // Declared last: the queue closes (every read answered) before the diagnosis goes.
    zv7fuzz::ScriptedStation station;
};

TEST_F(DiagnosisPacingTest, WakeUpsWithinOneIntervalSendOneStatusRead)
{
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    // The first answer came at once and wants the next read: it waits.
    ASSERT_TRUE(StatusReads(1));
    ASSERT_TRUE(clock.WaitForTimedWaiter());
    for (int wakeUp = 0; wakeUp < 9; ++wakeUp) {
        clock.Advance(10);
        diagnosis.OnServicebusResponse(Status());
    }
    // A one-shot read of another object goes out while the polling waits.
    RecordingAdapterSink liveList;
    ASSERT_TRUE(station.adapter.Read(&liveList, 7));
    ASSERT_TRUE(liveList.WaitForAnswers(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Sent(StatusRead), 1u) << "90 ms after the first read";
    EXPECT_EQ(Sent(LiveListRead), 1u);

    clock.Advance(10);
    ASSERT_TRUE(StatusReads(2));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Sent(StatusRead), 2u) << "one read for the ten wake-ups";

    // Switched off while a read waits: the read is dropped.
    ASSERT_TRUE(clock.WaitForTimedWaiter());
    ASSERT_TRUE(diagnosis.SetCyclicRead(false));
    clock.Advance(CZV7ServiceBusDiagnose::ReadIntervalMs * 3);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Sent(StatusRead), 2u);
}

}  // namespace
