// The adapter's telegrams and answer decoding, end to end through a real
// queue and a recording transport that answers every read from a script.
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/tests/support/FakeServicebusClock.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"
#include "servicebus/tests/support/RecordingSinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Reply = RecordingDPV1Transport::Reply;

// Two uppercase characters per byte, high nibble first, so 0x4A gives "4A". Expected telegrams can
// then be compared as text with the data the transport recorded.
std::wstring Hex(const std::vector<BYTE>& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Bytes 0, 1, 2 and so on. Neighbours differ, so a byte lost, doubled or shifted in a long
// telegram shows up in the comparison.
std::vector<BYTE> Counting(std::size_t n)
{
    std::vector<BYTE> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

class ServicebusAdapterTest : public ::testing::Test {
protected:
    ServicebusAdapterTest()
    {
        // The queue is the transport's receiver before the first request goes out, because
        // connects, writes and reads are all answered through it.
        transport.SetReceiver(&queue);
        queue.Open();
    }

    ~ServicebusAdapterTest() override
    {
        // The order matters: Close ends what is still pending while the answers can still arrive,
        // then the receiver is taken away, and Drain lets the transport's thread finish before the
        // members it uses are destroyed.
        queue.Close();
        transport.SetReceiver(nullptr);
        transport.Drain();
    }

    // Keeps the data of the writes alone, in the order sent. The Connect and Read calls around
    // them carry no telegram of the adapter.
    std::vector<std::wstring> WrittenTelegrams()
    {
        std::vector<std::wstring> written;
        for (const auto& call : transport.GetCalls())
            if (call.operation == "Write")
                written.push_back(call.data);
        return written;
    }

    // The declaration order is needed: the queue takes the addresses of busAddress, transport and
    // clock, and the adapter those of moduleAddress, queue and linkState, so each must stand below
    // what it points to.
    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    BYTE busAddress = 2;
    CServicebusRequestQueue queue{CServicebusRequestQueue::ModeCentralModule, &busAddress, &transport, &clock};
    BYTE moduleAddress = 3;
    LONG linkState = 0;
    CServicebusAdapter adapter{&moduleAddress, &queue, &linkState};
    RecordingAdapterSink sink;
};

// One call and the bytes it must put on the bus. The signal counts for writes only, and the length
// passed to Write is the size of data.
struct TelegramCase {
    const char* name;
    bool read;
    unsigned int kind;
    std::vector<BYTE> data;
    BYTE signal;
    // Control byte, module, signal, code, length: as the station reads them.
    std::vector<BYTE> expected;
};

std::vector<BYTE> Join(std::vector<BYTE> head, const std::vector<BYTE>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(ServicebusAdapterTest, EveryReadAndWriteKindBuildsItsExactTelegram)
{
    // The control byte tells which parts follow: 0x40 goes with a module byte, 0x20 with a signal
    // byte and 0x08 with a length and data. Write 6 has all three, 0x40 + 0x20 + 0x08 = 0x68, and
    // a plain read has none, 0x00.
    const TelegramCase cases[] = {
        {"read 0: parameter image", true, 0, {}, 0, {0x00, 0x04}},
        {"read 1", true, 1, {}, 0, {0x00, 0x01}},
        {"read 2: identification list", true, 2, {}, 0, {0x00, 0x02}},
        {"read 3", true, 3, {}, 0, {0x00, 0x03}},
        {"read 4: module data", true, 4, {}, 0, {0x40, /*module*/ 0x03, 0x05}},
        {"read 7: HART live list", true, 7, {}, 0, {0x00, 0x06}},
        {"read 8", true, 8, {}, 0, {0x00, 0x07}},
        {"write 0", false, 0, {0xA1, 0xA2}, 0, {0x08, 0x11, /*n*/ 0x02, 0xA1, 0xA2}},
        {"write 3: download", false, 3, {0xAA}, 0, {0x08, 0x10, /*n*/ 0x01, 0xAA}},
        {"write 5 of 4 bytes", false, 5, {1, 2, 3, 4}, 0, {0x48, /*module*/ 0x03, 0x12, /*n*/ 0x04, 1, 2, 3, 4}},
        {"write 6 of 16 bytes to signal 7", false, 6, Counting(16), 7,
         Join({0x68, /*module*/ 0x03, /*signal*/ 0x07, 0x12, /*n*/ 0x10}, Counting(16))},
        {"write 0 of 237 bytes: the longest telegram", false, 0, Counting(237), 0,
         Join({0x08, 0x11, /*n*/ 237}, Counting(237))},
    };
    // The sink keeps its answers across the cases, so the number to wait for grows by one with
    // each.
    std::size_t answered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool accepted =
            c.read ? adapter.Read(&sink, c.kind)
                   : adapter.Write(&sink, c.kind, static_cast<BYTE>(c.data.size()), c.data.data(), c.signal);
        ASSERT_TRUE(accepted);
        // The answer comes after the write, so once it is here the last recorded write belongs to
        // this case.
        ASSERT_TRUE(sink.WaitForAnswers(++answered));
        EXPECT_EQ(WrittenTelegrams().back(), Hex(c.expected));
        // The code an answer to this read must name is the one it asked for.
        if (c.read) {
            // A read carries no data, so its function code is the last byte of the telegram.
            EXPECT_EQ(CServicebusAdapter::ReadFunctionCode(c.kind), c.expected.back());
        }
    }
    // The last case is the longest: 3 bytes of head and 237 of data make 240 bytes, or 480
    // characters of hex text. A case added after it would break this check.
    EXPECT_EQ(WrittenTelegrams().back().size(), 2u * CServicebusAdapter::MaxTelegramLength);
}

TEST_F(ServicebusAdapterTest, KindsAndLengthsThatDoNotExistAreRefusedAndNeverAnswered)
{
    // One byte more than the 237 that still fit behind a three-byte head.
    const std::vector<BYTE> data = Counting(238);
    EXPECT_FALSE(adapter.Read(&sink, 5));
    EXPECT_FALSE(adapter.Read(&sink, 6));
    EXPECT_FALSE(adapter.Read(&sink, 9));
    for (unsigned int kind : {5u, 6u, 9u, 200u})
        EXPECT_EQ(CServicebusAdapter::ReadFunctionCode(kind), 0) << "read kind " << kind;
    for (unsigned int kind : {1u, 2u, 4u, 7u})
        EXPECT_FALSE(adapter.Write(&sink, kind, 2, data.data(), 0)) << "write kind " << kind;
    // The length belongs to the kind: kind 5 went out with 4 bytes above, and here 3 and 16 are
    // refused.
    EXPECT_FALSE(adapter.Write(&sink, 5, 3, data.data(), 0));
    EXPECT_FALSE(adapter.Write(&sink, 5, 16, data.data(), 0));
    EXPECT_FALSE(adapter.Write(&sink, 6, 3, data.data(), 7));
    EXPECT_FALSE(adapter.Write(&sink, 0, 238, data.data(), 0)) << "241 bytes";
    // 3 + 255 = 258 would be 2 if kept in a single byte. The vector holds just 238 bytes, so the
    // refusal has to come before the data is copied.
    EXPECT_FALSE(adapter.Write(&sink, 3, 255, data.data(), 0)) << "258 bytes must not wrap to a short telegram";
    EXPECT_FALSE(adapter.Write(&sink, 3, 2, nullptr, 0)) << "no data";

    queue.Close();
    EXPECT_FALSE(adapter.Read(&sink, 1)) << "a closing queue refuses";

    // Not even a Connect is recorded, so a refusal happens before the queue gets any request.
    EXPECT_TRUE(transport.GetCalls().empty());
    EXPECT_TRUE(sink.GetAnswers().empty());
}

// An answer as hex text, and what the sink and the adapter's linkState must hold after it.
struct DecodeCase {
    const wchar_t* answer;
    LONG status;
    LONG functionCode;
    std::vector<BYTE> data;
    LONG linkState;
};

TEST_F(ServicebusAdapterTest, AnswersDecodeIntoStatusFunctionCodeAndData)
{
    // In 00 02 02 AA BB the code is 2 and the length 2, so AA BB is the data. In 00 81 01 05 the
    // top bit of 0x81 marks an error: the code is 0x81 without that bit, 1, and the status is the
    // last byte, 5. With 00 81 02 that error byte is absent and the status is 1.
    const DecodeCase cases[] = {
        // control, function code, length m, m data bytes
        {L"000202AABB", 257, 2, {0xAA, 0xBB}, 257},
        {L"000200", 257, 2, {}, 257},
        // error bit on the function code, then the station's error code
        {L"00810105", 5, 1, {}, 257},
        {L"008102", 1, 1, {}, 257},
        // length byte 5 but one data byte
        {L"000205AA", 1, 2, {}, 257},
        // the acknowledgement
        {L"E5", 257, 19, {}, 257},
        {L"E6", 1, 0, {}, 257},
        {L"0002", 1, 0, {}, 257},
        // no answer at all, or none that reads as bytes
        {L"", 1, 0, {}, 1},
        {L"0G02", 1, 0, {}, 1},
    };
    std::size_t answered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer \"" << std::string(c.answer, c.answer + wcslen(c.answer)) << "\"");
        // Reset for each case, so that a value left by the case before cannot pass for a fresh
        // one.
        linkState = 0;
        transport.ScriptRead({Reply::Answer, c.answer});
        ASSERT_TRUE(adapter.Read(&sink, 1));
        ASSERT_TRUE(sink.WaitForAnswers(++answered));
        const auto job = sink.GetAnswers().back();
        EXPECT_EQ(job.status, c.status);
        EXPECT_EQ(job.functionCode, c.functionCode);
        EXPECT_EQ(job.data, c.data);
        EXPECT_EQ(linkState, c.linkState);
    }
}

TEST_F(ServicebusAdapterTest, AnswerForAnUnknownRequestIsDroppedWithoutTouchingTheLinkState)
{
    // Neither 257 nor 1, the two values the decoding cases leave here, so a write by either path
    // would be seen.
    linkState = 42;
    T_SB_TELEGRAM answer;
    answer.count = 1;
    answer.data[0] = 0xE5;
    // Handed to the adapter directly, with an id that no Read of this test obtained. The byte 0xE5
    // would decode as an acknowledgement if the request were known.
    adapter.OnResponse(CGUID(), answer);
    EXPECT_TRUE(sink.GetAnswers().empty());
    EXPECT_EQ(linkState, 42);
}

}  // namespace
