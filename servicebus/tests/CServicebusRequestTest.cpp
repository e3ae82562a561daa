// One telegram's write and read on a transport that the tests answer by
// hand (the transport is silent; the tests call the request's answers).
#include "servicebus/CServicebusRequest.h"
#include "servicebus/CServicebusRequestGRT.h"
#include "servicebus/tests/support/FakeServicebusClock.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"
#include "servicebus/tests/support/RecordingSinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Reply = RecordingDPV1Transport::Reply;

// Two hexadecimal digits make one telegram byte, so Repeat(L"11", 239) is the text of 239 bytes.
std::wstring Repeat(const std::wstring& pair, int times)
{
    std::wstring text;
    for (int i = 0; i < times; ++i)
        text += pair;
    return text;
}

class ServicebusRequestTest : public ::testing::Test {
protected:
    // With all three replies silent, a request moves on only when the test itself calls
    // OnWriteResponse or OnReadResponse, so each state in between can be checked.
    ServicebusRequestTest()
    {
        transport.SetConnectReply(Reply::Silent);
        transport.SetWriteReply(Reply::Silent);
        transport.SetDefaultReadAnswer({Reply::Silent, L""});
    }

    // The template argument picks the request class, while the tests drive either one through the
    // base class. The request receives plain pointers to the fixture's members, which outlive it
    // because the request is a local of the test body.
    template <class Request = CServicebusRequest>
    std::unique_ptr<CServicebusRequest> Make()
    {
        return std::make_unique<Request>(&transport, requestId, CComBSTR(L"0004"), &sink, &clock);
    }

    // Calls are found by their position: the write is call 0 and the read call 1. at() throws if
    // that call was not made, so ReadInvoke needs a confirmed write first.
    CGUID WriteInvoke() { return transport.GetCalls().at(0).invokeId; }
    CGUID ReadInvoke() { return transport.GetCalls().at(1).invokeId; }

    // Sends and confirms the write, so that the read is issued.
    void SendAndConfirmWrite(CServicebusRequest& request)
    {
        // A failed ASSERT returns from this helper only; the calling test continues after it.
        ASSERT_TRUE(request.Send(reference));
        ASSERT_TRUE(request.OnWriteResponse(WriteInvoke(), 0));
        ASSERT_EQ(transport.GetCalls().size(), 2u);
    }

    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    RecordingResponseSink sink;
    // requestId comes back in the answer given to the sink, while reference goes to the transport
    // with both the write and the read.
    const CGUID requestId;
    const CGUID reference;
};

TEST_F(ServicebusRequestTest, WritesTheTelegramToSlot0Index8ThenReadsTheAnswerWithAFreshInvokeId)
{
    auto request = Make();
    SendAndConfirmWrite(*request);

    const auto calls = transport.GetCalls();
    EXPECT_EQ(transport.Trace(), "Write(0,8) Read(0,8)");
    EXPECT_EQ(calls[0].data, L"0004");
    EXPECT_TRUE(calls[0].reference == reference);
    EXPECT_TRUE(calls[1].reference == reference);
    // With a new id for the read, a repeated confirmation of the write no longer names the call
    // that is under way.
    EXPECT_TRUE(calls[1].invokeId != calls[0].invokeId);

    EXPECT_TRUE(request->OnReadResponse(ReadInvoke(), 0, CComBSTR(L"000202AABB")));
    const auto answers = sink.GetAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].requestId == requestId);
    EXPECT_EQ(answers[0].bytes, (std::vector<BYTE>{0x00, 0x02, 0x02, 0xAA, 0xBB}));
    // Success does not change the state: completion shows only in the sink's answer, not in a
    // state of its own.
    EXPECT_EQ(request->GetState(), CServicebusRequest::STATE_READ_ISSUED);
}

TEST_F(ServicebusRequestTest, IOModuleRequestReadsWithTheInvokeIdOfItsWrite)
{
    auto request = Make<CServicebusRequestGRT>();
    SendAndConfirmWrite(*request);
    // Because both calls share one id here, the id alone cannot tell a late write confirmation
    // from an answer to the read.
    EXPECT_TRUE(ReadInvoke() == WriteInvoke());
}

TEST_F(ServicebusRequestTest, SecondSendSendsNothingAndOnlyRenewsTheSendTime)
{
    auto request = Make();
    ASSERT_TRUE(request->Send(reference));
    clock.Advance(100000);
    // The refused send still restarts the expiry time. Without that, the age at the last check
    // would be 200000 ms, above the limit of 120000 ms.
    EXPECT_FALSE(request->Send(reference));
    EXPECT_EQ(transport.GetCalls().size(), 1u);
    // 200000 ms after the first send, but counted from the second.
    clock.Advance(100000);
    EXPECT_FALSE(request->IsExpired());
}

TEST_F(ServicebusRequestTest, AnswersNamingAnotherInvokeIdChangeNothing)
{
    auto request = Make();
    ASSERT_TRUE(request->Send(reference));
    // The false return tells the caller that this request did not take the answer, and the request
    // keeps waiting for its own write confirmation.
    EXPECT_FALSE(request->OnWriteResponse(CGUID(), 0));
    EXPECT_FALSE(request->OnReadResponse(CGUID(), 0, CComBSTR(L"E5")));
    EXPECT_EQ(request->GetState(), CServicebusRequest::STATE_WRITE_ISSUED);
    EXPECT_TRUE(sink.GetAnswers().empty());
}

TEST_F(ServicebusRequestTest, ExpiresOnlyMoreThan120000MsAfterItWasSent)
{
    auto request = Make();
    // Time before the send does not count, however long it is: a request that was never sent has
    // no age.
    clock.Advance(500000);
    EXPECT_FALSE(request->IsExpired()) << "never sent";
    ASSERT_TRUE(request->Send(reference));
    // The limit itself is still in time; 120001 ms is the first age that expires.
    clock.Advance(120000);
    EXPECT_FALSE(request->IsExpired());
    clock.Advance(1);
    EXPECT_TRUE(request->IsExpired());
}

TEST(ServicebusRequestExpiry, SurvivesTheWrapOfTheTickCounter)
{
    // The start is 1001 ticks before the 32-bit wrap, so after 60000 ms the counter reads 58999.
    // Only an unsigned difference of the two readings still gives an age of 60000; comparing them
    // directly would go wrong here.
    FakeServicebusClock clock(0xFFFFFFFFu - 1000);
    RecordingDPV1Transport transport;
    transport.SetWriteReply(Reply::Silent);
    CServicebusRequest request(&transport, CGUID(), CComBSTR(L"0004"), nullptr, &clock);
    ASSERT_TRUE(request.Send(CGUID()));
    clock.Advance(60000);
    EXPECT_FALSE(request.IsExpired());
    clock.Advance(60001);
    EXPECT_TRUE(request.IsExpired());
}

// What a read answer's data becomes in the answer record.
struct ReadDataCase {
    const char* name;
    bool ioModule;
    std::wstring data;
    // Empty does not mean that no answer came: the sink still gets one, but without bytes.
    std::vector<BYTE> expected;
};

TEST_F(ServicebusRequestTest, ReadDataBecomesTheAnswerRecord)
{
    // The count byte 04, the four bytes 00 02 01 AA and 235 filler bytes make 240 bytes, one more
    // than a plain request accepts, because the count byte comes on top of the 239 data bytes. The
    // answer keeps just the four counted bytes; one further filler byte makes the text too long.
    const std::wstring relayedHead = L"04000201AA" + Repeat(L"20", 235);
    const ReadDataCase cases[] = {
        {"239 bytes fill the record", false, Repeat(L"11", 239), std::vector<BYTE>(239, 0x11)},
        {"240 bytes do not fit", false, Repeat(L"11", 240), {}},
        {"no hexadecimal text", false, L"GG", {}},
        {"odd digit count", false, L"E5A", {}},
        {"empty data", false, L"", {}},
        // The central module relays the head of its own record: count byte first.
        {"relayed head of a record", true, relayedHead, {0x00, 0x02, 0x01, 0xAA}},
        {"relayed head too long", true, relayedHead + L"20", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A transport and sink for each case keep the write at call 0, the read at call 1 and the
        // number of answers at one.
        RecordingDPV1Transport caseTransport;
        caseTransport.SetWriteReply(Reply::Silent);
        caseTransport.SetDefaultReadAnswer({Reply::Silent, L""});
        RecordingResponseSink caseSink;
        std::unique_ptr<CServicebusRequest> request;
        if (c.ioModule)
            request = std::make_unique<CServicebusRequestGRT>(&caseTransport, requestId, CComBSTR(L"0004"), &caseSink,
                                                              &clock);
        else
            request =
                std::make_unique<CServicebusRequest>(&caseTransport, requestId, CComBSTR(L"0004"), &caseSink, &clock);
        ASSERT_TRUE(request->Send(reference));
        ASSERT_TRUE(request->OnWriteResponse(caseTransport.GetCalls().at(0).invokeId, 0));
        // The result is true for unusable data as well: it says that the answer belonged to this
        // request, not that its text could be converted.
        ASSERT_TRUE(request->OnReadResponse(caseTransport.GetCalls().at(1).invokeId, 0, CComBSTR(c.data)));
        const auto answers = caseSink.GetAnswers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].bytes, c.expected);
    }
}

// Every way a request can fail ends it with exactly one empty answer.
using Driver = std::function<void(CServicebusRequest&, RecordingDPV1Transport&, const CGUID&)>;

// write and read set how the transport reacts when it is called; drive then plays the events that
// reach the request from outside.
struct FailureCase {
    const char* name;
    Reply write;
    Reply read;
    Driver drive;
};

TEST_F(ServicebusRequestTest, EveryFailureEndsTheRequestWithOneEmptyAnswer)
{
    using R = CServicebusRequest;
    using T = RecordingDPV1Transport;
    const auto invoke = [](T& t, std::size_t call) { return t.GetCalls().at(call).invokeId; };
    // The result of Send is ignored, since the same driver also serves the refused write; the sink
    // and the state decide the outcome.
    const Driver send = [](R& r, T&, const CGUID& ref) { r.Send(ref); };
    // This driver and those in the table capture the helper lambdas by reference, so the helpers
    // have to live as long as the table is used.
    const Driver confirm = [&](R& r, T& t, const CGUID& ref) {
        r.Send(ref);
        r.OnWriteResponse(invoke(t, 0), 0);
    };
    const FailureCase cases[] = {
        {"transport refuses the write", Reply::Refuse, Reply::Silent, send},
        {"transport refuses the read", Reply::Silent, Reply::Refuse, confirm},
        {"write confirmed with an error", Reply::Silent, Reply::Silent,
         [&](R& r, T& t, const CGUID& ref) {
             r.Send(ref);
             r.OnWriteResponse(invoke(t, 0), 5);
         }},
        {"read answered with an error", Reply::Silent, Reply::Silent,
         [&](R& r, T& t, const CGUID& ref) {
             confirm(r, t, ref);
             // E5 is valid hexadecimal text, yet the error code 5 outweighs it and the answer
             // stays empty.
             r.OnReadResponse(invoke(t, 1), 5, CComBSTR(L"E5"));
         }},
        // Possible for an I/O module's request, whose read shares the write's invoke id.
        {"write confirmed again while reading", Reply::Silent, Reply::Silent,
         [&](R& r, T& t, const CGUID& ref) {
             confirm(r, t, ref);
             r.OnWriteResponse(invoke(t, 0), 0);
         }},
        {"transaction error", Reply::Silent, Reply::Silent,
         [&](R& r, T& t, const CGUID& ref) {
             send(r, t, ref);
             r.OnTransactionError();
         }},
        {"connection aborted", Reply::Silent, Reply::Silent,
         [&](R& r, T& t, const CGUID& ref) {
             send(r, t, ref);
             // An abort is matched by the reference given to Send, not by an invoke id.
             r.OnAbort(ref);
         }},
        {"cancelled by the queue", Reply::Silent, Reply::Silent,
         [&](R& r, T& t, const CGUID& ref) {
             send(r, t, ref);
             r.Cancel();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDPV1Transport caseTransport;
        caseTransport.SetWriteReply(c.write);
        caseTransport.SetDefaultReadAnswer({c.read, L""});
        RecordingResponseSink caseSink;
        // The I/O module's class serves all cases because the repeated write confirmation reaches
        // a reading request only when both calls share their id.
        CServicebusRequestGRT request(&caseTransport, requestId, CComBSTR(L"0004"), &caseSink, &clock);
        c.drive(request, caseTransport, reference);
        const auto answers = caseSink.GetAnswers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].bytes.empty());
        EXPECT_EQ(request.GetState(), CServicebusRequest::STATE_FAILED);
    }
}

}  // namespace
