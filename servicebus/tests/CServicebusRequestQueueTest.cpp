// The request queue against a recording transport that answers on its own
// thread, with a test clock for the expiry and close time-outs.
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/tests/support/FakeServicebusClock.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"
#include "servicebus/tests/support/RecordingSinks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reply = RecordingDPV1Transport::Reply;

// For state the worker thread settles after the answers went out; false
// after 10 s.
template <class Predicate>
bool Eventually(Predicate predicate)
{
    // Up to 10000 rounds with a real sleep of 1 ms each. The test clock plays no part, so waiting
    // here never triggers a time-out of the queue.
    for (int i = 0; i < 10000; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, in case the state settled during it.
    return predicate();
}

class ServicebusQueueTest : public ::testing::Test {
protected:
    // The mode is a parameter so that a derived fixture can run the same set-up as an I/O module.
    // The queue gets the address of busAddress, which is why that member is declared before it.
    explicit ServicebusQueueTest(BYTE mode = CServicebusRequestQueue::ModeCentralModule)
        : queue(mode, &busAddress, &transport, &clock)
    {
        transport.SetReceiver(&queue);
        queue.Open();
    }

    ~ServicebusQueueTest() override
    {
        // Close comes first, while the transport can still deliver to the queue. Drain comes last,
        // so that no thread of the transport is still at work when the members go.
        queue.Close();
        transport.SetReceiver(nullptr);
        transport.Drain();
    }

    // Queues a telegram for the shared sink and returns the id the queue gave it, by which
    // CountFor later finds its answers. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    CGUID Enqueue(const wchar_t* telegram = L"0004")
    {
        CGUID id;
        EXPECT_TRUE(queue.Enqueue(id, &sink, CComBSTR(telegram)));
        return id;
    }

    // Moves the clock by `milliseconds` once the worker waits, then gives
    // the worker further rounds until `done`. The worker's expiry check
    // skips a round while another thread still holds the queue's locks (the
    // station's thread on its way out of the answer it just gave); the
    // skipped check comes back one worker wait later, which only this
    // clock can bring.
    template <class Predicate>
    bool AdvanceUntil(DWORD milliseconds, Predicate done)
    {
        // The worker has to be inside its timed wait before the clock moves. If it started waiting
        // only after the jump, its wait would be measured from the new time and the jump would not
        // end it.
        if (!clock.WaitForTimedWaiter())
            return false;
        clock.Advance(milliseconds);
        // At most 100 rounds, each watching `done` for about 100 ms of real time before the clock
        // moves again, so a failure ends after some ten seconds of polling instead of hanging.
        for (int round = 0; round < 100; ++round) {
            for (int i = 0; i < 100; ++i) {
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!clock.WaitForTimedWaiter())
                break;
            // Exactly one worker wait, just enough to bring on the next expiry check without
            // adding much to the age of other requests.
            clock.Advance(CServicebusRequestQueue::WorkerWaitMs);
        }
        return done();
    }

    // The comparison yields 0 or 1, so the sum is the number of calls with that name.
    std::size_t Count(const std::string& operation)
    {
        std::size_t n = 0;
        for (const auto& call : transport.GetCalls())
            n += call.operation == operation;
        return n;
    }

    // The queue keeps pointers to the clock, the transport and busAddress, so these are built
    // before it and destroyed after it.
    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    BYTE busAddress = 126;
    CServicebusRequestQueue queue;
    RecordingResponseSink sink;
};

TEST_F(ServicebusQueueTest, TwoRequestsGoOutOneAtATimeAndTheSecondBeforeTheFirstAnswerIsHandedOn)
{
    std::string traceAtFirstAnswer;
    // Set before the first Enqueue, because from then on another thread may run it. The check for
    // an empty text keeps the trace of the first answer and ignores the second.
    sink.onAnswer = [&](const RecordingResponseSink::Answer&) {
        if (traceAtFirstAnswer.empty())
            traceAtFirstAnswer = transport.Trace();
    };
    // Both requests wait before the station answers anything, so the order
    // seen is the queue's, not the test thread's pace.
    transport.Hold();
    const CGUID first = Enqueue(L"0001");
    const CGUID second = Enqueue(L"0002");
    transport.Release();
    ASSERT_TRUE(sink.WaitForAnswers(2));
    // The sink counts an answer before it runs the hook: the station's
    // thread may still be inside the hook for the second answer, which uses
    // this test's locals.
    ASSERT_TRUE(transport.Drain());

    // Each Write is followed by its own Read before the next Write, and one Connect serves both
    // requests.
    EXPECT_EQ(transport.Trace(), "Connect Write(0,8) Read(0,8) Write(0,8) Read(0,8)");
    // The second Write is already out when the first answer reaches the sink. Its Read is missing,
    // because that waits for the write's answer, which the station's thread can give only after it
    // leaves this hook.
    EXPECT_EQ(traceAtFirstAnswer, "Connect Write(0,8) Read(0,8) Write(0,8)");
    // By position: 0 is the Connect, 1 and 2 the first request's Write and Read, 3 and 4 the
    // second's.
    const auto calls = transport.GetCalls();
    EXPECT_EQ(calls[0].busAddress, 126);
    EXPECT_EQ(calls[1].data, L"0001");
    EXPECT_EQ(calls[3].data, L"0002");
    // Starts at 1 because the Connect is what yields the reference that each later call must
    // carry.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_TRUE(calls[i].reference == transport.GetReference());

    // Answers arrive in the order of queueing, each under the id that Enqueue returned.
    const auto answers = sink.GetAnswers();
    EXPECT_TRUE(answers[0].requestId == first);
    EXPECT_TRUE(answers[1].requestId == second);
    EXPECT_EQ(answers[0].bytes, std::vector<BYTE>{0xE5});
    EXPECT_EQ(queue.GetLinkState(), CServicebusRequestQueue::LINK_UP);
}

TEST_F(ServicebusQueueTest, FailedConnectAnswersEveryWaitingRequestAndTheNextRequestConnectsAgain)
{
    // The connect can fail in two ways: the call is taken and answered with an error, or the call
    // itself is refused. Both must look the same to the senders.
    for (Reply failure : {Reply::Error, Reply::Refuse}) {
        SCOPED_TRACE(failure == Reply::Error ? "connect answered with an error" : "connect refused");
        // The sink and the transport keep their records over both rounds, so the checks compare
        // with the counts taken here.
        const std::size_t before = sink.GetAnswers().size();
        const std::size_t writes = Count("Write");
        transport.SetConnectReply(failure);
        const CGUID a = Enqueue();
        const CGUID b = Enqueue();
        ASSERT_TRUE(sink.WaitForAnswers(before + 2));
        transport.Drain();
        EXPECT_EQ(sink.CountFor(a), 1u);
        EXPECT_EQ(sink.CountFor(b), 1u);
        // An answer without bytes is how a sender learns that its request failed.
        for (std::size_t i = before; i < before + 2; ++i)
            EXPECT_TRUE(sink.GetAnswers()[i].bytes.empty());
        // The link state may change only after the answers went out, so it is polled and not read
        // once.
        EXPECT_TRUE(Eventually([&] { return queue.GetLinkState() == CServicebusRequestQueue::LINK_DOWN; }));
        // No telegram may be written on a connection that never came up.
        EXPECT_EQ(Count("Write"), writes);

        transport.SetConnectReply(Reply::Answer);
        const std::size_t connects = Count("Connect");
        Enqueue();
        ASSERT_TRUE(sink.WaitForAnswers(before + 3));
        // Exactly one new Connect: the queue tries again because a new request came, and it does
        // so once.
        EXPECT_EQ(Count("Connect"), connects + 1);
        EXPECT_EQ(sink.GetAnswers().back().bytes, std::vector<BYTE>{0xE5});
        // Back to a link that is down for the next round.
        queue.OnAbort(transport.GetReference());
    }
}

TEST_F(ServicebusQueueTest, ConnectThatIsNeverAnsweredIsGivenUpAfterTheExpiry)
{
    transport.SetConnectReply(Reply::Silent);
    const CGUID id = Enqueue();
    // The one call is the Connect. Without this wait the clock could move before there is anything
    // to expire.
    ASSERT_TRUE(transport.WaitForCalls(1));
    EXPECT_FALSE(queue.IsIdle()) << "the connect is still pending";
    // One millisecond past the limit, so the test does not depend on whether the limit itself
    // already counts as expired.
    ASSERT_TRUE(
        AdvanceUntil(CServicebusRequestQueue::ConnectExpiryMs + 1, [&] { return sink.GetAnswers().size() >= 1; }));
    EXPECT_EQ(sink.CountFor(id), 1u);
    EXPECT_TRUE(sink.GetAnswers()[0].bytes.empty());
    EXPECT_TRUE(Eventually([&] { return queue.GetLinkState() == CServicebusRequestQueue::LINK_DOWN; }));
}

TEST_F(ServicebusQueueTest, AbortOfTheLinkFailsEveryRequestOnceSendsNothingMeanwhileAndReconnectsForNewOnes)
{
    // The first write gets no reply, so one request stays in flight and the other two wait behind
    // it.
    transport.SetWriteReply(Reply::Silent);
    const CGUID ids[] = {Enqueue(), Enqueue(), Enqueue()};
    // Connect and the first Write. A third call would mean that a waiting request went out too
    // early.
    ASSERT_TRUE(transport.WaitForCalls(2));

    // The call returns true although the reference is foreign. What shows that it was ignored is
    // the unchanged link and the empty sink.
    EXPECT_TRUE(queue.OnAbort(CGUID()));
    EXPECT_TRUE(sink.GetAnswers().empty()) << "a foreign connection changes nothing";
    EXPECT_EQ(queue.GetLinkState(), CServicebusRequestQueue::LINK_UP);

    std::vector<std::size_t> callsAtAnswers;
    CGUID queuedMeanwhile;
    sink.onAnswer = [&](const RecordingResponseSink::Answer& answer) {
        // Only the failed answers, which all come on this thread inside OnAbort.
        if (!answer.bytes.empty())
            return;
        // Records how many calls the transport had seen at each failed answer. A number above 2
        // would mean that something was sent while the failures were still being handed out.
        callsAtAnswers.push_back(transport.GetCalls().size());
        if (callsAtAnswers.size() == 1) {
            // Queues from inside the answer itself: the queue must accept a request here without
            // blocking on its own locks, and must hold it back until the remaining failures are
            // told.
            EXPECT_TRUE(queue.Enqueue(queuedMeanwhile, &sink, CComBSTR(L"0004")));
        }
    };
    // Changed before the abort, because the request queued in the hook may be written as soon as
    // the failures are done.
    transport.SetWriteReply(Reply::Answer);
    EXPECT_TRUE(queue.OnAbort(transport.GetReference()));

    for (const CGUID& id : ids)
        EXPECT_EQ(sink.CountFor(id), 1u);
    // Three failures, each seen with just the Connect and the first Write on record, although the
    // new request was already queued at the first of them.
    EXPECT_EQ(callsAtAnswers, (std::vector<std::size_t>{2, 2, 2}));
    // The request queued from inside a failed answer connects anew.
    ASSERT_TRUE(sink.WaitForAnswers(4));
    EXPECT_EQ(sink.CountFor(queuedMeanwhile), 1u);
    // The two requests that waited never reached the station: one Write belongs to the first
    // connection, and the full exchange after the second Connect is the new request's.
    EXPECT_EQ(transport.Trace(), "Connect Write(0,8) Connect Write(0,8) Read(0,8)");
}

TEST_F(ServicebusQueueTest, TransportEventsReachOnlyTheRequestInFlight)
{
    // Nothing has been queued yet, so there is no request these answers could belong to, and both
    // are turned down.
    EXPECT_FALSE(queue.OnReadResponse(CGUID(), DPV1_RESPONSE_READ, CGUID(), 0, 8, 0, CComBSTR(L"E5")));
    EXPECT_FALSE(queue.OnWriteResponse(CGUID(), DPV1_RESPONSE_WRITE, CGUID(), 0, 8, 0));

    transport.SetWriteReply(Reply::Silent);
    const CGUID id = Enqueue();
    ASSERT_TRUE(transport.WaitForCalls(2));
    // Whatever invoke id it names, a transaction error ends the one request on the station.
    EXPECT_FALSE(queue.OnTransactionError(CGUID(), CommunicationErrorElement()));
    ASSERT_EQ(sink.GetAnswers().size(), 1u);
    EXPECT_EQ(sink.CountFor(id), 1u);
    EXPECT_TRUE(sink.GetAnswers()[0].bytes.empty());
}

TEST_F(ServicebusQueueTest, UnansweredRequestExpiresAndTheNextOneIsSentAtOnce)
{
    transport.SetWriteReply(Reply::Silent);
    const CGUID silent = Enqueue();
    const CGUID next = Enqueue();
    // The first write must have been taken under the silent setting before the reply is switched
    // back, or it would be answered as well and nothing would expire.
    ASSERT_TRUE(transport.WaitForCalls(2));
    transport.SetWriteReply(Reply::Answer);

    // Two answers are awaited: the empty one of the expired request and the real one of the
    // request behind it.
    ASSERT_TRUE(AdvanceUntil(CServicebusRequest::ExpiryMs + 1, [&] { return sink.GetAnswers().size() >= 2; }));
    const auto answers = sink.GetAnswers();
    EXPECT_TRUE(answers[0].requestId == silent);
    EXPECT_TRUE(answers[0].bytes.empty());
    EXPECT_TRUE(answers[1].requestId == next);
    EXPECT_EQ(answers[1].bytes, std::vector<BYTE>{0xE5});
    // No second Connect and no Read for the silent request: an expiry ends that request alone, and
    // the link stays in use for the next one.
    EXPECT_EQ(transport.Trace(), "Connect Write(0,8) Write(0,8) Read(0,8)");
}

TEST_F(ServicebusQueueTest, CloseWithASilentRequestReturnsWithinItsBoundsAndAnswersItOnce)
{
    transport.SetWriteReply(Reply::Silent);
    const CGUID id = Enqueue();
    ASSERT_TRUE(transport.WaitForCalls(2));

    // Measured on the test clock, so the bounds concern the time-outs the queue asks for and not
    // the speed of the machine.
    const auto start = clock.Elapsed();
    queue.Close();
    const auto took = clock.Elapsed() - start;
    // The lower bound shows that Close gives a pending request the whole idle wait before it
    // aborts. The upper one allows for the wait after the abort and nothing more.
    EXPECT_GE(took, CServicebusRequestQueue::CloseIdleWaitMs);
    EXPECT_LE(took, CServicebusRequestQueue::CloseIdleWaitMs + CServicebusRequestQueue::CloseAbortWaitMs);
    // Read without waiting: when Close returns, the sender has already had its answer.
    EXPECT_EQ(sink.CountFor(id), 1u);
    EXPECT_TRUE(sink.GetAnswers()[0].bytes.empty());
    const auto calls = transport.GetCalls();
    ASSERT_EQ(calls.back().operation, "Abort");
    EXPECT_TRUE(calls.back().reference == transport.GetReference());
    EXPECT_EQ(queue.GetLinkState(), CServicebusRequestQueue::LINK_DOWN);
    EXPECT_TRUE(queue.IsIdle());

    // A closed queue refuses requests until Open is called again, and the refused one is never
    // answered, not even after the reopening, as the last check shows.
    CGUID refused;
    EXPECT_FALSE(queue.Enqueue(refused, &sink, CComBSTR(L"0004")));
    queue.Open();
    transport.SetWriteReply(Reply::Answer);
    Enqueue();
    ASSERT_TRUE(sink.WaitForAnswers(2));
    // The Abort in Close ended the first connection, so the first request after Open has to
    // connect again.
    EXPECT_EQ(Count("Connect"), 2u);
    EXPECT_EQ(sink.CountFor(refused), 0u);
}

TEST_F(ServicebusQueueTest, CloseOfAnIdleQueueAbortsTheLink)
{
    Enqueue();
    ASSERT_TRUE(sink.WaitForAnswers(1));
    // The request is answered but the connection is still up, and Close must not leave it open at
    // the station.
    queue.Close();
    EXPECT_EQ(transport.GetCalls().back().operation, "Abort");
    EXPECT_EQ(queue.GetLinkState(), CServicebusRequestQueue::LINK_DOWN);
}

TEST_F(ServicebusQueueTest, DisconnectNamingTheLinkDropsIt)
{
    Enqueue();
    ASSERT_TRUE(sink.WaitForAnswers(1));
    // The invoke id of the Connect names the link. The first call below has the right reference
    // but another invoke id, and is turned down.
    const CGUID linkInvoke = transport.GetCalls().at(0).invokeId;
    EXPECT_FALSE(queue.OnDisconnectResponse(CGUID(), DPV1_RESPONSE_DISCONNECT, transport.GetReference(), 0, 126, 0,
                                            CommunicationErrorElement()));
    EXPECT_EQ(queue.GetLinkState(), CServicebusRequestQueue::LINK_UP);

    // Not a disconnect confirmation: the connection is aborted as well.
    EXPECT_TRUE(queue.OnDisconnectResponse(linkInvoke, DPV1_RESPONSE_ERROR, transport.GetReference(), 0, 126, 0,
                                           CommunicationErrorElement()));
    EXPECT_EQ(queue.GetLinkState(), CServicebusRequestQueue::LINK_DOWN);
    // Connect, Write, Read and then the Abort. The call is awaited because it need not be recorded
    // by the time OnDisconnectResponse returns.
    ASSERT_TRUE(transport.WaitForCalls(4));
    EXPECT_EQ(transport.GetCalls().back().operation, "Abort");
    EXPECT_TRUE(transport.GetCalls().back().reference == transport.GetReference());
}

TEST_F(ServicebusQueueTest, ManyRefusedRequestsAllFailInTurnWithoutNesting)
{
    // Enough requests that one nested call chain per request would exhaust the stack.
    constexpr std::size_t Requests = 3000;
    // With the connect unanswered, all requests pile up. They are then released together by the
    // connect response that the test delivers by hand.
    transport.SetConnectReply(Reply::Silent);
    transport.SetWriteReply(Reply::Refuse);
    std::vector<CGUID> ids;
    for (std::size_t i = 0; i < Requests; ++i)
        ids.push_back(Enqueue());
    ASSERT_TRUE(transport.WaitForCalls(1));
    const CGUID connectInvoke = transport.GetCalls().at(0).invokeId;

    // Refers to the pending connect by its invoke id, and from here each write is refused at the
    // call. The queue has to move on to the next request in a loop, not from within the failure of
    // the one before.
    EXPECT_TRUE(queue.OnConnectResponse(connectInvoke, DPV1_RESPONSE_CONNECT, 0, transport.GetReference(), 0, 126,
                                        T_DPV1_CONNECT_PARAM(), T_DPV1_CONNECT_PARAM(), CommunicationErrorElement()));
    ASSERT_TRUE(sink.WaitForAnswers(Requests));
    // One attempt per request: a refused write is not repeated, and it does not keep the following
    // requests from being tried.
    EXPECT_EQ(Count("Write"), Requests);
    EXPECT_EQ(sink.CountFor(ids.front()), 1u);
    EXPECT_EQ(sink.CountFor(ids.back()), 1u);
    EXPECT_TRUE(queue.IsIdle());
}

TEST_F(ServicebusQueueTest, ManyThreadsQueueAtOnceAndEveryRequestIsAnsweredOnce)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 40;
    // The second round also delivers every answer a second time, late:
    // those reach the queue while other threads send the next requests.
    for (bool duplicates : {false, true}) {
        SCOPED_TRACE(duplicates ? "with late duplicate answers" : "plain");
        transport.SetDuplicateAnswers(duplicates);
        const std::size_t before = sink.GetAnswers().size();
        const std::size_t writesBefore = Count("Write");
        // One list per thread, all created before the threads start, so each thread adds to its
        // own list without a lock.
        std::vector<std::vector<CGUID>> ids(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < PerThread; ++i) {
                    CGUID id;
                    if (queue.Enqueue(id, &sink, CComBSTR(L"0001")))
                        ids[t].push_back(id);
                }
            });
        for (auto& thread : threads)
            thread.join();
        ASSERT_TRUE(sink.WaitForAnswers(before + Threads * PerThread));
        // WaitForAnswers returns at the expected number, so a surplus answer could still be on its
        // way. After Drain the late duplicates have been delivered, and the exact count below
        // means something.
        ASSERT_TRUE(transport.Drain());
        EXPECT_EQ(sink.GetAnswers().size(), before + Threads * PerThread);
        for (const auto& perThread : ids) {
            ASSERT_EQ(perThread.size(), static_cast<std::size_t>(PerThread));
            for (const CGUID& id : perThread)
                EXPECT_EQ(sink.CountFor(id), 1u);
        }
        // 4 threads with 40 requests give 160 writes a round. A duplicate answer must not make the
        // queue send anything again.
        EXPECT_EQ(Count("Write"), writesBefore + Threads * PerThread);
    }
    // One telegram in flight at a time: every write is followed by its read.
    std::string expected = "Connect";
    // Both rounds together: 2 * 4 * 40 = 320 pairs behind a single Connect, since the link stays
    // up from one round to the next.
    for (int i = 0; i < 2 * Threads * PerThread; ++i)
        expected += " Write(0,8) Read(0,8)";
    EXPECT_EQ(transport.Trace(), expected);
}

TEST(ServicebusQueueWithoutOpen, WorkerEndsAfterEachBatchAndANewOneRunsTheNextConnect)
{
    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    BYTE busAddress = 3;
    RecordingResponseSink sink;
    {
        // Open is not called on this queue, and it accepts requests all the same. It lives in a
        // block of its own, so it is gone before the sink, the transport and the clock that it
        // uses.
        CServicebusRequestQueue queue(CServicebusRequestQueue::ModeCentralModule, &busAddress, &transport, &clock);
        transport.SetReceiver(&queue);
        CGUID first;
        ASSERT_TRUE(queue.Enqueue(first, &sink, CComBSTR(L"0004")));
        ASSERT_TRUE(sink.WaitForAnswers(1));
        // Takes the link down between the two requests, so the second needs a Connect of its own
        // and the queue must find a worker to run it.
        queue.OnAbort(transport.GetReference());
        CGUID second;
        ASSERT_TRUE(queue.Enqueue(second, &sink, CComBSTR(L"0004")));
        ASSERT_TRUE(sink.WaitForAnswers(2));
        EXPECT_EQ(transport.Trace(), "Connect Write(0,8) Read(0,8) Connect Write(0,8) Read(0,8)");
        queue.Close();
        transport.SetReceiver(nullptr);
        transport.Drain();
    }
}

// A queue whose making of the next request stops until the test lets it go
// (half a second at most), as a thread that loses the processor inside
// Enqueue would.
class QueueWithAHeldRequest : public CServicebusRequestQueue {
public:
    using CServicebusRequestQueue::CServicebusRequestQueue;

    // Arms a single hold. Set it before the thread that is to be caught calls Enqueue.
    void HoldNext() { m_hold = true; }
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition looks at m_held, so a hold that began before this call is noticed too.
        // False after 10 s.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stays set for the life of the object, so a hold armed later would pass straight through.
        m_released = true;
        m_changed.notify_all();
    }

protected:
    RequestPtr NewRequest(const CGUID& requestId, BSTR telegram) override
    {
        // The exchange reads and clears the flag in one step, so one call is held even if several
        // threads make requests at once.
        if (m_hold.exchange(false)) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            // The limit is needed because the test releases the hold only after Close has
            // returned. If Close waits for the Enqueue in progress, the hold has to end by itself.
            m_changed.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_released; });
        }
        return CServicebusRequestQueue::NewRequest(requestId, telegram);
    }

private:
    // Atomic because NewRequest reads it before it takes the mutex, on another thread than the one
    // that sets it.
    std::atomic<bool> m_hold{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// Two outcomes are allowed: the late request is refused and never answered, or it is accepted and
// answered before Close returns. In both, nothing may be sent and no sink called afterwards.
TEST(ServicebusQueueClosing, RequestQueuedWhileCloseRunsIsAnsweredBeforeCloseReturnsOrRefused)
{
    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    BYTE busAddress = 126;
    QueueWithAHeldRequest queue(CServicebusRequestQueue::ModeCentralModule, &busAddress, &transport, &clock);
    transport.SetReceiver(&queue);
    queue.Open();
    RecordingResponseSink sink;

    queue.HoldNext();
    CGUID id;
    std::atomic<bool> accepted{false};
    std::thread enqueuing([&] { accepted = queue.Enqueue(id, &sink, CComBSTR(L"0001")); });
    // From here the other thread is known to stand inside Enqueue, so Close meets a request that
    // is half made.
    ASSERT_TRUE(queue.WaitUntilHeld());
    queue.Close();
    // Taken before the release, so whatever the late request still causes appears as a difference
    // from these numbers.
    const std::size_t callsAtClose = transport.GetCalls().size();
    const std::size_t answersAtClose = sink.GetAnswers().size();
    queue.Release();
    // The id and the accepted flag are written by the other thread and are settled only after the
    // join.
    enqueuing.join();
    // Whatever the late request would start comes now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(transport.Drain());

    EXPECT_EQ(transport.GetCalls().size(), callsAtClose) << "sent after Close: " << transport.Trace();
    EXPECT_EQ(sink.GetAnswers().size(), answersAtClose) << "a receiver called after Close returned";
    EXPECT_EQ(sink.CountFor(id), accepted ? 1u : 0u) << "an accepted request gets exactly one answer";

    queue.Close();
    transport.SetReceiver(nullptr);
    transport.Drain();
}

class ServicebusIOModuleQueueTest : public ServicebusQueueTest {
protected:
    ServicebusIOModuleQueueTest() : ServicebusQueueTest(CServicebusRequestQueue::ModeIOModule) { }
};

// In the I/O module mode the Read reuses the invoke id of its Write, and the answer starts with
// one more byte that is not handed on: from 03 00 01 01 the sender gets 00 01 01. That first byte,
// 3, equals the number of bytes behind it.
TEST_F(ServicebusIOModuleQueueTest, ReadsWithTheWriteInvokeIdAndTakesTheRelayedRecordHead)
{
    transport.ScriptRead({Reply::Answer, L"03000101"});
    Enqueue();
    ASSERT_TRUE(sink.WaitForAnswers(1));
    const auto calls = transport.GetCalls();
    ASSERT_EQ(transport.Trace(), "Connect Write(0,8) Read(0,8)");
    EXPECT_TRUE(calls[2].invokeId == calls[1].invokeId);
    EXPECT_EQ(sink.GetAnswers()[0].bytes, (std::vector<BYTE>{0x00, 0x01, 0x01}));
}

}  // namespace

namespace {

// A receiver that, inside its answer, lets another thread queue a request
// and waits a bounded time for it: the other thread gets through only when
// the answer came after the queue's request lock was left.
class LockProbeSink : public IServicebusResponse {
public:
    explicit LockProbeSink(CServicebusRequestQueue& queue) : m_queue(queue) { }
    void OnResponse(CGUID, T_SB_TELEGRAM) override
    {
        std::mutex mutex;
        std::condition_variable queued;
        bool done = false;
        // Enqueue needs the queue's request lock. Calling it from a second thread shows whether
        // the answering thread still holds that lock, which a call from this thread might not
        // reveal.
        std::thread other([&] {
            m_queue.Enqueue(CGUID(), &m_other, CComBSTR(L"0004"));
            // The flag changes under the mutex, so the waiting side cannot miss it between its
            // check and its wait.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            queued.notify_all();
        });
        bool free = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // True as soon as the other thread is through, false if two seconds pass without it.
            free = queued.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
        }
        other.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_freeAtAnswer.push_back(free);
    }
    // One entry per answer: whether the other thread got through.
    std::vector<bool> FreeAtAnswer()
    {
        // Returns a copy under the lock, because an answer on another thread may be adding an
        // entry while the test polls.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_freeAtAnswer;
    }

private:
    std::mutex m_mutex;
    std::vector<bool> m_freeAtAnswer;
    CServicebusRequestQueue& m_queue;
    // The inner request answers to this sink and not to the probe, otherwise each answer would
    // queue another request without end.
    RecordingResponseSink m_other;
};

}  // namespace

TEST_F(ServicebusQueueTest, ARequestRefusedWhileSentIsAnsweredAfterTheRequestLockIsLeft)
{
    LockProbeSink probe(queue);
    // The write is refused at the call, so the request fails while the queue is still busy sending
    // it, which is when the request lock could still be held.
    transport.SetWriteReply(Reply::Refuse);
    ASSERT_TRUE(queue.Enqueue(CGUID(), &probe, CComBSTR(L"0004")));
    // The sending, and so the answer, may run on another thread than the test's, hence the
    // polling.
    ASSERT_TRUE(Eventually([&] { return !probe.FreeAtAnswer().empty(); }));
    EXPECT_TRUE(probe.FreeAtAnswer()[0]);
    // The probe's own request ends before the probe does.
    EXPECT_TRUE(Eventually([&] { return queue.IsIdle(); }));
}

TEST_F(ServicebusQueueTest, ARequestCancelledByFlushIsAnsweredAfterTheRequestLockIsLeft)
{
    LockProbeSink probe(queue);
    // A write without a reply keeps the request in flight until Flush cancels it.
    transport.SetWriteReply(Reply::Silent);
    ASSERT_TRUE(queue.Enqueue(CGUID(), &probe, CComBSTR(L"0004")));
    ASSERT_TRUE(transport.WaitForCalls(2));  // connect, write
    transport.SetWriteReply(Reply::Refuse);  // the probe's own request ends at once
    queue.Flush();
    // Checked right after Flush, which means the cancelled request is answered before Flush
    // returns, and exactly once.
    ASSERT_EQ(1u, probe.FreeAtAnswer().size());
    EXPECT_TRUE(probe.FreeAtAnswer()[0]);
    EXPECT_TRUE(Eventually([&] { return queue.IsIdle(); }));
}
