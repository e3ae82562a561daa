// The HART request queue against a scripted DP-V1 transport that answers on
// a thread of its own: the dialogue of one telegram with its module, the
// child's claim of the answer, the liveness of the line (cancel, abort) and
// the heads a child may use. The real transport and station are in
// kpxdtm/tests/CHartRequestQueueStationTest.cpp.
#include "dtmcore/CHartRequestQueue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "dtmcore/tests/support/HartQueueDoubles.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"

namespace {

using Reply = RecordingDPV1Transport::Reply;

// Control byte, 5 preambles, short frame to polling address 0, command 0, check byte.
constexpr const wchar_t* Telegram = L"00050280000082";
// Module state 4, second byte, then delimiter 06, address 80, command 00,
// byte count 04, response code 00, device status 00, data AB CD.
constexpr const wchar_t* Reply0 = L"0400068000040000ABCD";
// The first byte decides the next step: 03 makes the queue read again, 00 makes it write the
// telegram again, and 04 as in Reply0 ends the dialogue with an answer.
constexpr const wchar_t* Busy = L"0300";
constexpr const wchar_t* Idle = L"0000";

class HartQueue : public ::testing::Test {
protected:
    // The receiver carries the transport's answers back to the queue. It has to be set before the
    // first Add, since a write may be answered at once on the delivery thread.
    void SetUp() override { transport.SetReceiver(&receiver); }

    // The caller owns the returned request until Add accepts it; from then on it belongs to the
    // queue. The default indexes 0x50 and 0x51 appear as 80 and 81 in the traces.
    CHartRequest* Make(const CGUID& invokeId, const CGUID& connection, BYTE slot = 1, BYTE writeIndex = 0x50,
                       BYTE readIndex = 0x51, const wchar_t* telegram = Telegram)
    {
        return new CHartRequest(&transport, &requester, connection, slot, writeIndex, readIndex, CComBSTR(telegram),
                                invokeId);
    }
    // Adds a telegram of the test's connection and lets the child read at once.
    CGUID AddAndClaim()
    {
        // A fresh id for each telegram. The claim may come before or after the module's answer,
        // and it is true in both cases: it tells that the telegram is known, not that its answer
        // has arrived.
        const CGUID invokeId;
        EXPECT_TRUE(queue.Add(Make(invokeId, reference)));
        EXPECT_TRUE(queue.ClaimReply(reference, invokeId));
        return invokeId;
    }
    // The one shape that every failure takes for the child, whichever step failed: error kind,
    // error code 1, no response data and the fixed communication error.
    static void ExpectFailed(const T_HART_RESULT& result)
    {
        EXPECT_EQ(result.answerKind, DPV1_RESPONSE_ERROR);
        EXPECT_EQ(result.errorCode, 1);
        EXPECT_TRUE(result.response.IsEmpty());
        EXPECT_EQ(result.error.GetCommunicationError(), T_HART_RESULT::FailedCommunicationError);
    }

    // Default construction gives a new value, so this connection differs from any other CGUID a
    // test creates.
    const CGUID reference;
    // Stamps a pause with the number of calls sent so far, which places it between two calls. The
    // transport is declared further down, so the function must not run before the fixture is
    // complete.
    RecordingHartPause pause{[this] { return transport.GetCalls().size(); }};
    // Holds a pointer to the pause and is therefore declared after it. The receiver and the
    // requester refer to the queue in turn and follow it for the same reason.
    CHartRequestQueue queue{&pause};
    HartQueueReceiver receiver{queue};
    RecordingHartRequester requester{queue};
    // Last, so that its delivery thread ends before the queue goes.
    RecordingDPV1Transport transport;
};

TEST_F(HartQueue, BusyBusyReplyIsPolledWithNewIdsAfterEachPause)
{
    // Scripted answers are used up in order, one per read: two busy ones, then the reply that ends
    // the polling.
    transport.ScriptRead({Reply::Answer, Busy});
    transport.ScriptRead({Reply::Answer, Busy});
    transport.ScriptRead({Reply::Answer, Reply0});
    const CGUID invokeId = AddAndClaim();

    ASSERT_TRUE(requester.WaitForResults(1));
    EXPECT_EQ(transport.Trace(), "Write(1,80) Read(1,81) Read(1,81) Read(1,81)");
    const auto calls = transport.GetCalls();
    std::set<CGUID> ids;
    for (const auto& call : calls) {
        ids.insert(call.invokeId);
        EXPECT_TRUE(call.reference == reference);
    }
    // One write and three reads make four ids. An answer that belongs to an earlier step can thus
    // be told from the answer to the current one.
    EXPECT_EQ(ids.size(), 4u) << "every step under a new id";
    EXPECT_EQ(ids.count(invokeId), 0u) << "the child's id never reaches the module";
    EXPECT_EQ(calls[0].data, Telegram);
    // One 10 ms pause before each read, none before the first write.
    const auto pauses = pause.Pauses();
    ASSERT_EQ(pauses.size(), 3u);
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        EXPECT_EQ(pauses[i].milliseconds, CHartRequest::PollIntervalMs);
        // Stamps 1, 2 and 3: the first pause follows the write, the others follow the first and
        // second read.
        EXPECT_EQ(pauses[i].stamp, i + 1);
    }

    const T_HART_RESULT result = requester.Results()[0];
    EXPECT_EQ(result.answerKind, DPV1_RESPONSE_READ);
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_EQ(std::wstring(result.response), Reply0) << "the module's whole answer, as read";
    // The steps ran under ids of their own, so the result has to be put back under the id the
    // child knows, or the child could not match it.
    EXPECT_TRUE(result.readInvokeId == invokeId);
    EXPECT_TRUE(result.communicationReference == reference);
}

TEST_F(HartQueue, IdleModuleGetsTheTelegramWrittenAgain)
{
    transport.ScriptRead({Reply::Answer, Idle});
    transport.ScriptRead({Reply::Answer, Reply0});
    AddAndClaim();

    ASSERT_TRUE(requester.WaitForResults(1));
    EXPECT_EQ(transport.Trace(), "Write(1,80) Read(1,81) Write(1,80) Read(1,81)");
    EXPECT_EQ(transport.GetCalls()[2].data, Telegram);
    // Four calls and three pauses: the repeated write waits as well, and the first write alone
    // goes out without a pause.
    EXPECT_EQ(pause.Pauses().size(), 3u);
    EXPECT_EQ(std::wstring(requester.Results()[0].response), Reply0);
}

TEST_F(HartQueue, ReplyBeforeTheChildsReadWaitsForItAndHoldsTheLine)
{
    transport.SetDefaultReadAnswer({Reply::Answer, Reply0});
    const CGUID first;
    ASSERT_TRUE(queue.Add(Make(first, reference)));
    ASSERT_TRUE(queue.Add(Make(CGUID(), reference, 2)));
    // The write and its read have gone out, and Drain lets the answer to the read be delivered.
    // Without both waits the check for no notices could pass just because the answer was still on
    // its way.
    ASSERT_TRUE(transport.WaitForCalls(2));
    ASSERT_TRUE(transport.Drain());
    EXPECT_EQ(requester.Notices(), 0u);
    EXPECT_EQ(transport.Trace(), "Write(1,80) Read(1,81)") << "the second telegram waits";

    // Another connection's read, or a read under another id, claims nothing.
    EXPECT_FALSE(queue.ClaimReply(CGUID(), first));
    EXPECT_FALSE(queue.ClaimReply(reference, CGUID()));
    // The two refused claims before this one used up nothing. Connection and id must both match
    // for the waiting answer to be handed out.
    EXPECT_TRUE(queue.ClaimReply(reference, first));
    ASSERT_EQ(requester.Results().size(), 1u) << "handed out before the claim returns";
    EXPECT_TRUE(requester.Results()[0].readInvokeId == first);
    EXPECT_FALSE(queue.ClaimReply(reference, first)) << "claimed once";
    // The claim also ends the first telegram's hold on the line, so the write for slot 2 follows
    // with no further call from the test.
    ASSERT_TRUE(transport.WaitForCalls(3));
    EXPECT_EQ(transport.GetCalls()[2].Describe(), "Write(2,80)");
}

TEST_F(HartQueue, CancelOfAFinishedUnclaimedRequestLetsTheNextRun)
{
    transport.SetDefaultReadAnswer({Reply::Answer, Reply0});
    const CGUID unread;
    ASSERT_TRUE(queue.Add(Make(unread, reference)));
    const CGUID next;
    ASSERT_TRUE(queue.Add(Make(next, reference, 3)));
    // Brings the first telegram to the state under test, answered but unclaimed, before it is
    // cancelled. The other telegram still waits behind it.
    ASSERT_TRUE(transport.WaitForCalls(2));
    ASSERT_TRUE(transport.Drain());

    EXPECT_TRUE(queue.Cancel(reference, unread));
    // The first cancel removed the entry, so the same id is unknown now.
    EXPECT_FALSE(queue.Cancel(reference, unread));
    EXPECT_TRUE(queue.ClaimReply(reference, next));
    ASSERT_TRUE(requester.WaitForResults(1));
    EXPECT_EQ(transport.Trace(), "Write(1,80) Read(1,81) Write(3,80) Read(3,81)");
    EXPECT_TRUE(requester.Results()[0].readInvokeId == next) << "the cancelled one is never delivered";
    EXPECT_FALSE(queue.ClaimReply(reference, unread));
}

TEST_F(HartQueue, AlwaysBusyModuleIsPolledUntilCancelledThenTheNextRuns)
{
    transport.SetDefaultReadAnswer({Reply::Answer, Busy});
    const CGUID stuck = AddAndClaim();
    const CGUID next;
    ASSERT_TRUE(queue.Add(Make(next, reference, 4)));
    // One write and at least five busy reads: the polling has no limit of its own within this span
    // and goes on until someone cancels.
    ASSERT_TRUE(transport.WaitForCalls(6));

    // The requester's time-out: the stuck telegram goes, no notice follows.
    transport.Hold();
    EXPECT_TRUE(queue.Cancel(reference, stuck));
    // Switched after the cancel. In the other order a read of the stuck telegram could bring the
    // good reply, and as that telegram is already claimed, a notice for it would spoil the count
    // of one below.
    transport.SetDefaultReadAnswer({Reply::Answer, Reply0});
    transport.Release();
    EXPECT_TRUE(queue.ClaimReply(reference, next));
    ASSERT_TRUE(requester.WaitForResults(1));
    ASSERT_TRUE(transport.Drain());
    EXPECT_EQ(requester.Notices(), 1u);
    EXPECT_TRUE(requester.Results()[0].readInvokeId == next);
    // Slot 4 had its turn after the cancel, and its read was the last call sent, so no poll of the
    // stuck telegram came after it.
    EXPECT_EQ(transport.GetCalls().back().Describe(), "Read(4,81)");
}

TEST_F(HartQueue, RepeatedAnswersNeverChangeAReplyThatWaitsForTheChild)
{
    // Every answer comes twice: the second read answer meets the finished,
    // unclaimed telegram under its current id.
    transport.SetDuplicateAnswers(true);
    transport.ScriptRead({Reply::Answer, Reply0});
    const CGUID invokeId;
    ASSERT_TRUE(queue.Add(Make(invokeId, reference)));
    ASSERT_TRUE(transport.WaitForCalls(2));
    // The duplicates have to be delivered too before the notices are counted, for the repeated
    // read answer is the one that could disturb the finished telegram.
    ASSERT_TRUE(transport.Drain());
    EXPECT_EQ(requester.Notices(), 0u);

    EXPECT_TRUE(queue.ClaimReply(reference, invokeId));
    ASSERT_EQ(requester.Results().size(), 1u);
    EXPECT_EQ(requester.Results()[0].answerKind, DPV1_RESPONSE_READ);
    EXPECT_EQ(std::wstring(requester.Results()[0].response), Reply0);
    // The repeated write answer started no second read, as that would show here as another entry.
    EXPECT_EQ(transport.Trace(), "Write(1,80) Read(1,81)");
}

// Each way a telegram fails: the child gets a communication error at once
// (without its read), and the next telegram goes out.
TEST_F(HartQueue, FailuresAnswerTheChildWithACommunicationErrorAndStartTheNext)
{
    // A row gives the transport's behaviour for the write and the read, and the calls expected
    // before the telegram is given up. In the two rows whose write fails, the read answer is never
    // used.
    struct Case {
        const char* name;
        Reply write;
        RecordingDPV1Transport::ReadAnswer read;
        const char* trace;
    };
    // The row cut short announces a byte count of 04, but a single byte follows it, so the frame
    // is refused although its module state 04 is the good one. The row with an error code carries
    // good data, which must not hide the error.
    const Case cases[] = {
        {"refused write", Reply::Refuse, {Reply::Answer, Reply0}, "Write(1,80)"},
        {"write answered with an error", Reply::Error, {Reply::Answer, Reply0}, "Write(1,80)"},
        {"refused read", Reply::Answer, {Reply::Refuse, Reply0}, "Write(1,80) Read(1,81)"},
        {"read error code, good data", Reply::Answer, {Reply::Error, Reply0}, "Write(1,80) Read(1,81)"},
        {"module error", Reply::Answer, {Reply::Answer, L"0600"}, "Write(1,80) Read(1,81)"},
        {"module error 7", Reply::Answer, {Reply::Answer, L"175084"}, "Write(1,80) Read(1,81)"},
        {"no hexadecimal text", Reply::Answer, {Reply::Answer, L"04ZZ"}, "Write(1,80) Read(1,81)"},
        {"frame cut short", Reply::Answer, {Reply::Answer, L"04000680000400"}, "Write(1,80) Read(1,81)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDPV1Transport failing;
        RecordingHartRequester local(queue);
        HartQueueReceiver localReceiver(queue);
        failing.SetReceiver(&localReceiver);
        failing.SetWriteReply(c.write);
        failing.ScriptRead(c.read);
        const CGUID invokeId;
        // No claim follows this Add. A failure is passed on without waiting for the child's read,
        // unlike a good answer.
        ASSERT_TRUE(
            queue.Add(new CHartRequest(&failing, &local, reference, 1, 0x50, 0x51, CComBSTR(Telegram), invokeId)));
        ASSERT_TRUE(local.WaitForResults(1));
        ExpectFailed(local.Results()[0]);
        EXPECT_TRUE(local.Results()[0].readInvokeId == invokeId) << "answered under the child's id";
        EXPECT_EQ(failing.Trace(), c.trace);
        // The transport is declared first in this block and so is destroyed last. Draining it here
        // keeps a late delivery from meeting a receiver and requester that have already gone.
        ASSERT_TRUE(failing.Drain());
    }
    // The line is free again.
    transport.ScriptRead({Reply::Answer, Reply0});
    AddAndClaim();
    ASSERT_TRUE(requester.WaitForResults(1));
    EXPECT_EQ(requester.Results()[0].answerKind, DPV1_RESPONSE_READ);
}

TEST_F(HartQueue, TransactionErrorFailsOnlyTheStepInProgress)
{
    // The write is accepted but never answered, so the step stays in progress until the error
    // below ends it.
    transport.SetWriteReply(Reply::Silent);
    AddAndClaim();
    ASSERT_TRUE(transport.WaitForCalls(1));
    EXPECT_FALSE(queue.OnTransactionError(CGUID(), CommunicationErrorElement(1))) << "an earlier step's error";
    EXPECT_EQ(requester.Notices(), 0u);
    // The error names the step by the id the transport was given, not by the child's id, so the
    // test takes it from the recorded call.
    EXPECT_TRUE(queue.OnTransactionError(transport.GetCalls()[0].invokeId, CommunicationErrorElement(1)));
    ASSERT_EQ(requester.Results().size(), 1u);
    ExpectFailed(requester.Results()[0]);
    // The telegram left the line with its failure, so the same step id no longer matches anything
    // and the child is not told twice.
    EXPECT_FALSE(queue.OnTransactionError(transport.GetCalls()[0].invokeId, CommunicationErrorElement(1)));
}

TEST_F(HartQueue, AbortRemovesEveryTelegramOfItsConnectionSilently)
{
    // Silence keeps the first telegram at the head and the other two behind it, so the abort meets
    // one telegram in progress and one still waiting.
    transport.SetWriteReply(Reply::Silent);
    const CGUID other;
    ASSERT_TRUE(queue.Add(Make(CGUID(), reference, 1)));
    ASSERT_TRUE(queue.Add(Make(CGUID(), reference, 2)));
    const CGUID survivor;
    ASSERT_TRUE(queue.Add(Make(survivor, other, 5)));
    ASSERT_TRUE(transport.WaitForCalls(1));

    EXPECT_TRUE(queue.OnAbort(reference));
    ASSERT_TRUE(transport.WaitForCalls(2));
    // Slot 2 never appears: its telegram was removed before its turn, and the line moved straight
    // on to the other connection.
    EXPECT_EQ(transport.Trace(), "Write(1,80) Write(5,80)");
    EXPECT_TRUE(transport.GetCalls()[1].reference == other);
    EXPECT_EQ(requester.Notices(), 0u);
    EXPECT_FALSE(queue.Cancel(reference, CGUID()));
    EXPECT_TRUE(queue.Cancel(other, survivor));
}

// Only a module's HART channel: slots 1-16, write index 0x50 + 2c with read
// index 0x51 + 2c (c 0-7), a telegram of 1 to 237 bytes.
TEST_F(HartQueue, AddRefusesEveryHeadOutsideAModulesHartChannel)
{
    // Two digits stand for one byte, so 237 bytes make 474 digits. The text one byte longer has
    // 476 and must be refused, which tests the limit from both sides.
    const std::wstring longest(2 * CHartRequestQueue::MaxTelegramBytes, L'0');
    const std::wstring tooLong = longest + L"00";
    struct Case {
        BYTE slot, writeIndex, readIndex;
        std::wstring telegram;
        bool accepted;
    };
    // The accepted rows reach the ends of the ranges: 0x5E is 0x50 + 2*7, the last channel of slot
    // 16, and 0x54 is channel 2. The text 000 is refused because three digits are one and a half
    // bytes.
    const Case cases[] = {
        {0, 8, 8, Telegram, false},  // the station's own service bus
        {0, 0x50, 0x51, Telegram, false}, {17, 0x50, 0x51, Telegram, false}, {255, 255, 255, Telegram, false},
        {1, 0x4E, 0x4F, Telegram, false}, {1, 0x51, 0x52, Telegram, false},  // a read index to write
        {1, 0x60, 0x61, Telegram, false},  // channel 8
        {1, 0x50, 0x53, Telegram, false},  // another channel's answer
        {1, 0x50, 0x50, Telegram, false}, {1, 0x50, 0x51, L"", false},       {1, 0x50, 0x51, L"0G", false},
        {1, 0x50, 0x51, L"000", false},   {1, 0x50, 0x51, tooLong, false},   {1, 0x50, 0x51, longest, true},
        {16, 0x5E, 0x5F, L"00", true},    {7, 0x54, 0x55, Telegram, true},
    };
    // Without an answer an accepted telegram stops after its write, so each accepted row adds
    // exactly one call and the running count stays exact.
    transport.SetWriteReply(Reply::Silent);
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.slot) << " " << int(c.writeIndex) << " " << int(c.readIndex));
        const CGUID invokeId;
        CHartRequest* request = Make(invokeId, reference, c.slot, c.writeIndex, c.readIndex, c.telegram.c_str());
        EXPECT_EQ(queue.Add(request), c.accepted);
        if (!c.accepted) {
            // A refused request was not taken over, so it must be deleted here. An accepted one
            // may not be touched again, as the queue disposes of it.
            delete request;  // still the caller's
            continue;
        }
        ASSERT_TRUE(transport.WaitForCalls(++sent));
        EXPECT_EQ(transport.GetCalls().back().slot, c.slot);
        // Frees the line for the next accepted row. With the silent telegram left at the head,
        // that row's write would never go out and the wait for it would fail.
        EXPECT_TRUE(queue.Cancel(reference, invokeId));
    }
    EXPECT_EQ(transport.GetCalls().size(), sent) << "no refused head reached the transport";
}

// Children of four channels at once, each reading its answer right after
// its write: every child gets its own answer (thread-sanitizer clean).
TEST_F(HartQueue, ChildrenOnFourThreadsEachGetTheirOwnAnswer)
{
    transport.SetDefaultReadAnswer({Reply::Answer, Reply0});
    constexpr int Telegrams = 20;
    // A requester per child keeps the results apart, so an answer handed to the wrong child shows
    // up as a wrong id or a wrong count.
    std::vector<std::unique_ptr<RecordingHartRequester>> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(std::make_unique<RecordingHartRequester>(queue));
    // Sized before the threads start. Each thread then appends to its own inner list alone, so no
    // lock is needed; growing the outer list meanwhile would move the lists under the threads.
    std::vector<std::vector<CGUID>> sent(children.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < children.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Telegrams; ++i) {
                const CGUID invokeId;
                sent[t].push_back(invokeId);
                // Slots 1 to 4 share one connection and the same indexes, so the invoke id is what
                // ties an answer to its child.
                auto* request = new CHartRequest(&transport, children[t].get(), reference, BYTE(t + 1), 0x50, 0x51,
                                                 CComBSTR(Telegram), invokeId);
                // Each child waits for its result before sending again, so it has one telegram in
                // the line at a time. A step that fails ends the thread early, and the missing
                // results fail the size check after the join.
                if (!queue.Add(request) || !queue.ClaimReply(reference, invokeId) ||
                    !children[t]->WaitForResults(static_cast<std::size_t>(i) + 1))
                    return;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < children.size(); ++t) {
        const auto results = children[t]->Results();
        ASSERT_EQ(results.size(), static_cast<std::size_t>(Telegrams));
        for (int i = 0; i < Telegrams; ++i) {
            EXPECT_TRUE(results[i].readInvokeId == sent[t][i]);
            EXPECT_EQ(std::wstring(results[i].response), Reply0);
        }
    }
    ASSERT_TRUE(transport.Drain());
    // 4 children with 20 telegrams of one write and one read each make 160 calls. A larger number
    // would mean a telegram was written or polled twice.
    EXPECT_EQ(transport.GetCalls().size(), 4u * 2u * Telegrams);
}

}  // namespace
