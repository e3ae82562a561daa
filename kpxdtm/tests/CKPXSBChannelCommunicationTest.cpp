// The service-bus side of the central module's channel: children's
// telegrams through the central module's own service-bus queue to the
// demonstration station and back, and the delivery thread on its own with
// a recording answer sink.
#include "kpxdtm/CKPXSBChannelCommunication.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "kpxdtm/tests/support/ChannelChildren.h"
#include "servicebus/IServicebusAdapterResponse.h"

namespace {

using namespace kpx_channel_test;
using namespace std::chrono_literals;

// Station status read: count 10, function code 00 01, 07 status bytes.
constexpr const char* StatusHead = "0A000107";
// The record comes back as hex text, two digits per byte, so a complete record is twice HeadLength
// characters long.
constexpr std::size_t RecordDigits = 2 * T_SB_TELEGRAM::HeadLength;

// Receiver for the request that brings the connection up. Its content is of no interest, so each
// answer becomes one line in a list a test can wait on.
class Warmup : public IServicebusAdapterResponse {
public:
    void OnServicebusResponse(T_SB_JOB) override { answers.Add("answer"); }
    Lines answers;
};

class ServicebusChildren : public testing::Test {
protected:
    // The upstream connection stands before the children write (the
    // identification list, 00 02, is not the telegram under test).
    void Connect()
    {
        // ServicebusRead only places the request, so its return says nothing about the connection.
        // An answer can come only over a connection that stands, which is why IsConnected is
        // checked after the wait and not before it.
        Warmup warmup;
        ASSERT_TRUE(station.comm->ServicebusRead(&warmup, 2));
        ASSERT_TRUE(warmup.answers.WaitFor(1, 20s));
        ASSERT_TRUE(station.comm->GetConnectionManagement().IsConnected());
    }
    // Counts the "00 01" telegrams in the simulator's "SB>" log lines. The "00 02" that Connect()
    // causes does not match, so a test can compare with the number of its own status requests.
    std::size_t StatusTelegrams()
    {
        std::size_t n = 0;
        for (const auto& line : station.log.Lines("SB>"))
            n += line == "00 01" ? 1 : 0;
        return n;
    }

    ChannelStation station;
};

// The usual order of a child: write, then read under the write's invoke id while the station's
// answer is still on its way. The read sends no telegram of its own but collects the answer to the
// one the write caused.
TEST_F(ServicebusChildren, WriteIsConfirmedAtOnceAndTheReadGetsTheWholeRecord)
{
    Connect();
    std::string error;
    // With the answer held back for 300 ms, the read is normally placed before the data is there.
    // The next test covers the opposite order.
    ASSERT_TRUE(station.simulator.Apply("sb delay 300", error)) << error;
    Child child(*station.channel);
    ASSERT_FALSE(child.Connect().empty());

    const Sent write = child.Write(0, 8, L"0001");
    ASSERT_TRUE(write.accepted);
    EXPECT_EQ("write 0,8 000000", child.events->AnswerTo(write.invokeId));
    // The write's invoke id is passed on purpose: it ties the read to that write, and the answer
    // is expected under the same id.
    const Sent read = child.Read(0, 8, write.invokeId);
    ASSERT_TRUE(read.accepted);
    // Two answers under the one invoke id: the write's, then the read's.
    ASSERT_TRUE(child.events->lines.WaitFor(3));
    const std::string answer = child.events->lines.Get()[2];
    const std::string head = Text(write.invokeId) + " read 0,8 000000 ";
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test. It must hold before substr cuts the head off.
    ASSERT_EQ(0u, answer.rfind(head, 0)) << answer;
    const std::string data = answer.substr(head.size());
    ASSERT_EQ(RecordDigits, data.size());
    EXPECT_EQ(StatusHead, data.substr(0, 8));
    // The station fills 4 head bytes and 7 status bytes, 11 in all, which are digits 0 to 21. From
    // digit 22 on, each byte must still hold the blank 0x20, so a short answer is padded to the
    // full record length.
    for (std::size_t i = 2 * 11; i < data.size(); i += 2)
        ASSERT_EQ("20", data.substr(i, 2)) << "preset blank at byte " << i / 2;
    // One telegram for a write and a read together. A second one would mean the read had gone to
    // the station itself.
    EXPECT_EQ(1u, StatusTelegrams());
}

// Here the station has answered before the child asks. The answer must be kept until the read
// arrives and then be handed out as if the read had been waiting.
TEST_F(ServicebusChildren, AnAnswerBeforeTheReadWaitsForIt)
{
    Connect();
    Child child(*station.channel);
    ASSERT_FALSE(child.Connect().empty());
    const Sent write = child.Write(0, 8, L"0001");
    ASSERT_TRUE(write.accepted);
    // The station's answer is kept by the time the write's has come and
    // the station saw the telegram; give it time to come back.
    EXPECT_EQ("write 0,8 000000", child.events->AnswerTo(write.invokeId));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(child.Read(0, 8, write.invokeId).accepted);
    ASSERT_TRUE(child.events->lines.WaitFor(3));
    EXPECT_NE(std::string::npos, child.events->lines.Get()[2].find(" read 0,8 000000 0A000107"));
}

// Two kinds of refusal: a record other than slot 0, index 8 is turned down without an answer,
// while a write to a closed queue is turned down and also answered with a code.
TEST_F(ServicebusChildren, OtherRecordsAndAClosedQueueAreRefused)
{
    Connect();
    Child child(*station.channel);
    ASSERT_FALSE(child.Connect().empty());
    // Each case differs from the valid 0,8 in one coordinate: {1, 8} has the wrong slot, {0, 7}
    // the wrong index. A check of only one of the two would let one case through.
    struct Case {
        BYTE slot, index;
    };
    std::vector<CGUID> refused;
    for (const Case c : {Case{1, 8}, Case{0, 7}}) {
        const Sent write = child.Write(c.slot, c.index, L"0001");
        const Sent read = child.Read(c.slot, c.index);
        // A refusal is not a failed call: the result stays S_OK and only the accepted flag tells
        // the child that nothing was taken.
        EXPECT_EQ(S_OK, write.result);
        EXPECT_FALSE(write.accepted);
        EXPECT_FALSE(read.accepted);
        refused.push_back(write.invokeId);
        refused.push_back(read.invokeId);
    }

    // Closing comes after the loop, so the refusals above are due to the record and not to the
    // queue.
    station.comm->GetServicebusQueue().Close();
    const Sent closed = child.Write(0, 8, L"0001");
    EXPECT_EQ(S_OK, closed.result);
    EXPECT_FALSE(closed.accepted);
    EXPECT_EQ("write 0,8 000003", child.events->AnswerTo(closed.invokeId));
    // The answer to the later write has arrived by now, so a wait of 0 ms is enough to show that
    // the earlier ids got none.
    for (const CGUID& id : refused)
        EXPECT_EQ("", child.events->AnswerTo(id, 0ms));
    EXPECT_EQ(0u, StatusTelegrams());
}

// With no connection the write is still accepted, because the failure shows only when the request
// is carried out. It then reaches the child as the write's answer with code 000006, not as a
// refusal.
TEST(ServicebusWithoutStation, AFailingRequestAnswersTheWriteWithCode6)
{
    ChannelStation station(T_KPX_CHANNEL_TIMING(), false);
    Child child(*station.channel);
    ASSERT_FALSE(child.Connect().empty());
    // Makes sure that the write itself meets the missing connection, and not one that was set up
    // earlier.
    ASSERT_FALSE(station.comm->GetConnectionManagement().IsConnected());
    const Sent write = child.Write(0, 8, L"0001");
    EXPECT_TRUE(write.accepted);
    EXPECT_EQ("write 0,8 000006", child.events->AnswerTo(write.invokeId, 30s));
}

// Both children share one channel and one upstream connection. An abort by one must drop only its
// own pending read and leave the connection and the other child's answers alone.
TEST_F(ServicebusChildren, OneChildsAbortLeavesTheOtherAtWork)
{
    Connect();
    Child first(*station.channel), second(*station.channel);
    ASSERT_FALSE(first.Connect().empty());
    ASSERT_FALSE(second.Connect().empty());
    // The station holds its answer until the first child has aborted.
    std::string error;
    ASSERT_TRUE(station.simulator.Apply("sb delay 1000", error)) << error;
    const Sent pending = first.Write(0, 8, L"0001");
    ASSERT_TRUE(pending.accepted);
    ASSERT_TRUE(first.Read(0, 8, pending.invokeId).accepted);
    EXPECT_EQ(S_OK, first.Abort());
    // The delay has done its work once the abort is through; without this the second child's
    // rounds would each take an extra second.
    ASSERT_TRUE(station.simulator.Apply("sb delay 0", error)) << error;

    // The second child, connected before the abort, keeps its answers.
    for (int round = 0; round < 3; ++round) {
        const Sent write = second.Write(0, 8, L"0001");
        ASSERT_TRUE(write.accepted);
        ASSERT_TRUE(second.Read(0, 8, write.invokeId).accepted);
        const std::string head = Text(write.invokeId) + " read 0,8 000000 0A000107";
        bool found = false;
        // Polls for up to 1000 * 10 ms and searches the whole list by prefix instead of relying on
        // a line position. The head holds this round's invoke id, so an answer from an earlier
        // round cannot be taken for this one.
        for (int i = 0; i < 1000 && !found; ++i) {
            for (const auto& line : second.events->lines.Get())
                found = found || line.rfind(head, 0) == 0;
            if (!found)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(found) << "round " << round << ": " << testing::PrintToString(second.events->lines.Get());
    }
    // After its abort the child is no longer connected: a read is refused through the accepted
    // flag, yet the call returns S_OK, and so does a later disconnect.
    const Sent after = first.Read(0, 8);
    EXPECT_EQ(S_OK, after.result);
    EXPECT_FALSE(after.accepted);
    EXPECT_EQ(S_OK, first.Disconnect().result);
    // Checked last, after three complete rounds of the second child, so that a late answer to the
    // aborted read would have had time to turn up.
    for (const auto& line : first.events->lines.Get())
        EXPECT_EQ(std::string::npos, line.find(" read ")) << line;
}

// ------------------------------------------------- the delivery thread alone

// Records the connect answers in order; the first one may be held.
class HeldSink : public IComDPV1CommunicationEvent {
public:
    bool OnConnectResponse(IFdtCommunicationEvents*, CGUID invokeId, LONG, LONG, CGUID, BYTE, BYTE,
                           T_DPV1_CONNECT_PARAM, T_DPV1_CONNECT_PARAM, CommunicationErrorElement) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Only the first answer can be held, since the list is empty until that one is recorded.
        // Later answers pass straight through.
        if (hold && delivered.empty()) {
            holding = true;
            m_changed.notify_all();
            // The wait gives up the mutex, so the test can call WaitHolding, Release and Delivered
            // meanwhile. The limit of 10 s lets the delivery thread go on if Release is not
            // called.
            m_changed.wait_for(lock, 10s, [&] { return !hold; });
        }
        // Recorded after the hold, so a held answer does not yet count as delivered.
        delivered.push_back(invokeId);
        m_changed.notify_all();
        return true;
    }
    bool OnDisconnectResponse(IFdtCommunicationEvents*, CGUID, LONG, CGUID, BYTE, BYTE, LONG,
                              CommunicationErrorElement) override
    {
        return true;
    }
    bool OnReadResponse(IFdtCommunicationEvents*, CGUID, LONG, CGUID, BYTE, BYTE, LONG, BSTR) override { return true; }
    bool OnWriteResponse(IFdtCommunicationEvents*, CGUID, LONG, CGUID, BYTE, BYTE, LONG) override { return true; }
    bool OnTransactionResponseError(IFdtCommunicationEvents*, CGUID, CommunicationErrorElement) override
    {
        return true;
    }
    bool OnConnectResponseError(IFdtCommunicationEvents*, CGUID, CommunicationErrorElement) override { return true; }
    bool OnDisconnectResponseError(IFdtCommunicationEvents*, CGUID, CommunicationErrorElement) override { return true; }
    bool OnAbort(IFdtCommunicationEvents*, CGUID) override { return true; }

    // Returns true once the delivery thread is inside the first callback. From then until Release
    // it takes no further job, so whatever a test queues stays queued.
    bool WaitHolding()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return holding; });
    }
    bool WaitDelivered(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return delivered.size() >= count; });
    }
    // notify_all is needed because the held callback and the waiting test share one condition
    // variable.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hold = false;
        m_changed.notify_all();
    }
    std::vector<CGUID> Delivered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return delivered;
    }

    // Set by a test before it queues the first job; from then on it changes only in Release, under
    // the lock.
    bool hold = false;

private:
    bool holding = false;
    std::vector<CGUID> delivered;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

class DeliveryThread : public testing::Test {
protected:
    DeliveryThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~DeliveryThread() override { CoUninitialize(); }
    // The idle time decides what a test sees: 10000 ms keeps the delivery thread alive throughout,
    // 50 ms lets it end between two jobs. Only the sink is supplied, as connect answers need
    // nothing further here.
    std::unique_ptr<CKPXSBChannelCommunication> Make(DWORD idleMs)
    {
        T_KPX_CHANNEL_TIMING timing;
        timing.deliveryIdleMs = idleMs;
        return std::make_unique<CKPXSBChannelCommunication>(0, &sink, nullptr, nullptr, timing);
    }
    // Queues one connect job and returns its invoke id, by which the sink's list can be compared
    // with the order of sending.
    CGUID ConnectOne(CKPXSBChannelCommunication& side)
    {
        const CGUID invokeId;
        EXPECT_TRUE(side.Connect(child, invokeId, 0, 0, T_DPV1_CONNECT_PARAM()));
        return invokeId;
    }
    bool WaitNoThread(CKPXSBChannelCommunication& side)
    {
        for (int i = 0; i < 1000; ++i) {
            if (side.GetDeliveryThreads() == 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    HeldSink sink;
    CComPtr<RecordingChild> child{new RecordingChild};
};

// The first job holds the thread while five more queue up behind it. Comparing the complete lists
// of six ids catches a lost or doubled job as well as a changed order.
TEST_F(DeliveryThread, JobsQueuedWhileItWorksArriveInOrder)
{
    auto side = Make(10000);
    sink.hold = true;
    std::vector<CGUID> sent{ConnectOne(*side)};
    ASSERT_TRUE(sink.WaitHolding());
    for (int i = 0; i < 5; ++i)
        sent.push_back(ConnectOne(*side));
    sink.Release();
    ASSERT_TRUE(sink.WaitDelivered(sent.size()));
    EXPECT_EQ(sent, sink.Delivered());
}

TEST_F(DeliveryThread, EndsWhenIdleAndTheNextJobStartsANewOne)
{
    auto side = Make(50);
    ConnectOne(*side);
    ASSERT_TRUE(sink.WaitDelivered(1));
    // The thread must be seen to have ended before the second connect; otherwise that job could be
    // served by the old thread and show nothing about a new start.
    ASSERT_TRUE(WaitNoThread(*side));
    ConnectOne(*side);
    EXPECT_TRUE(sink.WaitDelivered(2));
}

TEST_F(DeliveryThread, DestructionDropsQueuedJobs)
{
    auto side = Make(10000);
    sink.hold = true;
    ConnectOne(*side);
    ASSERT_TRUE(sink.WaitHolding());
    ConnectOne(*side);
    ConnectOne(*side);
    // Three connects but two queued jobs: the held one has already left the queue.
    ASSERT_EQ(2u, side->GetQueuedJobs());
    // reset() empties the unique_ptr on the other thread, so the queue has to be watched through a
    // plain pointer taken beforehand.
    CKPXSBChannelCommunication* raw = side.get();
    // The destructor waits for the held callback. Run on this thread it would block before Release
    // could be called.
    auto destroyed = std::async(std::launch::async, [&] { side.reset(); });
    // The destructor drops the queue before it waits for the held thread.
    for (int i = 0; i < 1000 && raw->GetQueuedJobs() != 0; ++i)
        std::this_thread::sleep_for(5ms);
    // Released only after the queue is seen empty. Earlier, the thread could still fetch a queued
    // job and the count of one below would depend on timing.
    sink.Release();
    destroyed.get();
    EXPECT_EQ(1u, sink.Delivered().size());
}

}  // namespace
