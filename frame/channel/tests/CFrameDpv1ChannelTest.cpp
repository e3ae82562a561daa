// The frame's parent channel: against the simulator (identification record,
// service-bus traffic) and over a recording transport (who owns the
// connection, when and where answers come, aborts of other connections).
#include "frame/channel/CFrameDpv1Channel.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "frame/channel/CIdentSplitter.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/ProfibusManufacturer.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using zv7::frame::CFrameDpv1Channel;
using zv7::frame::FrameChannelSettings;

std::wstring SchemaFolder()
{
    return zv7::com::Utf8ToWide(std::string(ZV7_SOURCE_ROOT) + "/frame/schemas/");
}

// One document object, built on first use, serves both to write the requests and to read the
// answers back.
FDTXMLMsg& Documents()
{
    static FDTXMLMsg documents(CComBSTR(SchemaFolder().c_str()));
    return documents;
}

// Each UTF-16 unit is cut to one char, which is enough for the ASCII text compared here, such as
// hex data and references. A null BSTR gives an empty string.
std::string Narrow(BSTR text)
{
    std::string out;
    for (unsigned int i = 0; text && i < ::SysStringLen(text); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// The DTM's side: every answer with the thread it came on.
class RecordingCallback final
    : public zv7::com::ComObject<RecordingCallback, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    struct Answer {
        // For an abort, id holds the communication reference instead of an invoke id, and document
        // stays empty.
        std::string kind, id, document;
        std::thread::id thread;
    };
    HRESULT OnAbort(BSTR reference) override { return Take("abort", reference, nullptr); }
    HRESULT OnConnectResponse(BSTR id, BSTR response) override { return Take("connect", id, response); }
    HRESULT OnDisconnectResponse(BSTR id, BSTR response) override { return Take("disconnect", id, response); }
    HRESULT OnTransactionResponse(BSTR id, BSTR response) override { return Take("transaction", id, response); }

    // The count is the total since the callback was made, not the number of new answers, so
    // callers pass a running sum: 1 after the connect, 2 after the next request. False means that
    // 30 seconds went by first.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return answers.size() >= count; });
    }
    // Returns a copy taken under the lock, since a late answer may still grow the vector on
    // another thread while the test reads.
    std::vector<Answer> Answers()
    {
        std::lock_guard<std::mutex> guard(lock);
        return answers;
    }
    // The record's bytes of a read answer, as hex text.
    static std::string ReadData(const Answer& answer)
    {
        ReadResponseElement read;
        CommunicationDataElement data;
        // An answer that does not read as a read response, such as a communication error, becomes
        // "error", so tests can compare it like data.
        if (!Documents().ReadReadResponse(CComBSTR(answer.document.c_str()), read, data))
            return "error";
        return Narrow(data.GetByteArray());
    }

private:
    // The texts are copied before returning, because the BSTRs belong to the caller. The waiter is
    // woken after the lock is released and then finds the new answer already stored.
    HRESULT Take(const char* kind, BSTR id, BSTR document)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            answers.push_back({kind, Narrow(id), Narrow(document), std::this_thread::get_id()});
        }
        changed.notify_all();
        return S_OK;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Answer> answers;
};

// Builds the request documents. Reads and writes go to slot 0, the slot on which the splitter
// serves index 255; the reference has to come from the connect answer of the same connection.
struct Requests {
    static CComBSTR Connect()
    {
        CComBSTR text;
        Documents().CreateConnectRequest(0, 2, text);
        return text;
    }
    static CComBSTR Write(const std::string& reference, BYTE index, const wchar_t* data)
    {
        CComBSTR text;
        Documents().CreateWriteRequest(0, index, CComBSTR(reference.c_str()), CComBSTR(data), text);
        return text;
    }
    static CComBSTR Read(const std::string& reference, BYTE index)
    {
        CComBSTR text;
        Documents().CreateReadRequest(0, index, CComBSTR(reference.c_str()), text);
        return text;
    }
    static CComBSTR Disconnect(const std::string& reference)
    {
        CComBSTR text;
        Documents().CreateDisconnectRequest(0, 2, CComBSTR(reference.c_str()), text);
        return text;
    }
};

CComBSTR NewId()
{
    return CGUID().GetString();
}

// Empty when the document is not a connect response; Exchange checks for that before it builds
// requests from the reference.
std::string ReferenceOf(const RecordingCallback::Answer& connect)
{
    ConnectResponseElement response;
    if (!Documents().ReadConnectResponse(CComBSTR(connect.document.c_str()), response))
        return {};
    return Narrow(response.GetCommunicationReference());
}

// What the channel gives for each of the four steps of the central module's
// identity check and diagnosis request.
class SimulatorChannel : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
        // No port numbers are chosen here; Make asks the running simulator for the ports, so Start
        // must come first.
        ASSERT_EQ(0, simulator.Start(0, 0));
    }
    void TearDown() override { simulator.Stop(); }

    CComPtr<CFrameDpv1Channel> Make(const std::string& orderNumber)
    {
        FrameChannelSettings settings;
        settings.servicebusPort = simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus);
        settings.hartPort = simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart);
        settings.orderNumber = orderNumber;
        settings.manufacturerId = ZV7_PROFIBUS_MANUFACTURER_ID;
        settings.schemaFolder = SchemaFolder();
        std::string error;
        auto channel = CFrameDpv1Channel::Create(settings, error);
        EXPECT_TRUE(channel) << error;
        return channel;
    }

    // Connect, the identity call and its read, the diagnosis call and its
    // read, disconnect: the two read answers.
    std::vector<std::string> Exchange(CFrameDpv1Channel& channel)
    {
        CComPtr<RecordingCallback> callback(new RecordingCallback);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        CComBSTR protocol(FDT_PROTOCOL_PROFIBUS_DPV1);
        EXPECT_EQ(S_OK, channel.ConnectRequest(callback, NewId(), protocol, Requests::Connect(), &accepted));
        EXPECT_EQ(VARIANT_TRUE, accepted);
        EXPECT_TRUE(callback->WaitFor(1));
        const std::string reference = ReferenceOf(callback->Answers()[0]);
        EXPECT_FALSE(reference.empty()) << callback->Answers()[0].document;
        // The order matters: the identity write must come before the read of index 255, which uses
        // it up. The pair for index 8 is passed on to the simulator.
        const CComBSTR steps[] = {Requests::Write(reference, 255, L"0800FDE8"), Requests::Read(reference, 255),
                                  Requests::Write(reference, 8, L"0001"), Requests::Read(reference, 8)};
        // The connect answer is already counted, so the four steps wait for totals of 2 to 5 and
        // the disconnect for 6.
        std::size_t expected = 1;
        for (const CComBSTR& step : steps) {
            EXPECT_EQ(S_OK, channel.TransactionRequest(NewId(), step, &accepted));
            EXPECT_EQ(VARIANT_TRUE, accepted);
            // Each step waits for its answer before the next is sent, which keeps the positions in
            // the answer list predictable.
            EXPECT_TRUE(callback->WaitFor(++expected));
        }
        EXPECT_EQ(S_OK, channel.DisconnectRequest(NewId(), Requests::Disconnect(reference), &accepted));
        EXPECT_TRUE(callback->WaitFor(++expected));
        const auto answers = callback->Answers();
        EXPECT_EQ("disconnect", answers.back().kind);
        // The answers are 0 connect, 1 identity write, 2 identity read, 3 diagnosis write, 4
        // diagnosis read, 5 disconnect; a refused step also fills its place, with an error.
        return {RecordingCallback::ReadData(answers[2]), RecordingCallback::ReadData(answers[4])};
    }

    // Declared before the simulator, which is built with it, so the log is also destroyed after
    // it.
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
};

TEST_F(SimulatorChannel, IdentificationRecordAndServiceBusAnswer)
{
    auto channel = Make("ZV7-KPX-DP");
    ASSERT_TRUE(channel);
    const auto reads = Exchange(*channel);
    const std::string ident = reads[0];
    // Two hex digits per byte make 136 characters, and each position below is twice the byte
    // offset: the manufacturer id at byte 14 starts at character 28, the order number at byte 16
    // at character 32.
    ASSERT_EQ(68u * 2, ident.size()) << ident;
    EXPECT_EQ("0800FDE8", ident.substr(0, 8));
    EXPECT_EQ(std::string(20, '0'), ident.substr(8, 20));
    EXPECT_EQ("009E", ident.substr(28, 4));
    std::string order;
    for (const char c : std::string("ZV7-KPX-DP")) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        order += hex;
    }
    // The order number has 10 characters, so 10 spaces fill it up to 20.
    for (int i = 0; i < 10; ++i)
        order += "20";
    EXPECT_EQ(order, ident.substr(32, 40));
    // Bytes 36 to 67 are unused by the splitter: 32 zero bytes, 64 digits.
    EXPECT_EQ(std::string(64, '0'), ident.substr(72));

    EXPECT_NE("error", reads[1]);
    EXPECT_FALSE(reads[1].empty());
    const auto sent = log.Lines("SB>");
    // Shows that the diagnosis write really travelled to the station and was not answered by the
    // splitter.
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), "00 01")) << sent.size();
    channel->Close();
}

// Both index-255 steps are refused with an error answer, yet the connection stays up and the
// index-8 read that follows still brings data.
TEST_F(SimulatorChannel, WithoutOrderNumberOnlyTheServiceBusIsServed)
{
    auto channel = Make("");
    ASSERT_TRUE(channel);
    const auto reads = Exchange(*channel);
    EXPECT_EQ("error", reads[0]);
    EXPECT_NE("error", reads[1]);
    channel->Close();
}

// "AB" fills bytes 16 and 17, spaces run from 18 to 35, and byte 36 is the first zero after the
// field.
TEST(IdentSplitter, RecordLayout)
{
    const auto record = zv7::frame::CIdentSplitter::IdentRecord(0x1234, "AB");
    ASSERT_EQ(68u, record.size());
    EXPECT_EQ(0x12, record[14]);
    EXPECT_EQ(0x34, record[15]);
    EXPECT_EQ('A', record[16]);
    EXPECT_EQ(' ', record[18]);
    EXPECT_EQ(' ', record[35]);
    EXPECT_EQ(0, record[36]);
}

// Over a recording transport.
class RecordedChannel : public testing::Test {
protected:
    void SetUp() override
    {
        FrameChannelSettings settings;
        settings.schemaFolder = SchemaFolder();
        std::string error;
        channel = CFrameDpv1Channel::Create(
            settings,
            [this](IDPV1CommunicationEvent* receiver) {
                transport.SetReceiver(receiver);
                // The owner is null because the transport is a member of the fixture, which has to
                // outlive the channel's use of it.
                return zv7::frame::FrameChannelTransport{nullptr, &transport};
            },
            error);
        ASSERT_TRUE(channel) << error;
    }
    // Held answers are let go and drained while the receiver is still there; it is cleared before
    // the channel closes, so nothing reports into a channel being torn down. One test has closed
    // the channel already, so Close must bear a second call.
    void TearDown() override
    {
        transport.Release();
        transport.Drain();
        transport.SetReceiver(nullptr);
        if (channel)
            channel->Close();
        channel.Release();
    }

    RecordingDPV1Transport transport;
    CComPtr<CFrameDpv1Channel> channel;
    CComBSTR protocol{FDT_PROTOCOL_PROFIBUS_DPV1};
};

TEST_F(RecordedChannel, OneCallbackOwnsTheConnection)
{
    CComPtr<RecordingCallback> first(new RecordingCallback), second(new RecordingCallback);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    CComBSTR hart(FDT_PROTOCOL_HART);
    // Another protocol: refused before anything goes out.
    EXPECT_EQ(S_OK, channel->ConnectRequest(first, NewId(), hart, Requests::Connect(), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);

    transport.Hold();  // the connect stays pending
    EXPECT_EQ(S_OK, channel->ConnectRequest(first, NewId(), protocol, Requests::Connect(), &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    EXPECT_EQ(S_OK, channel->ConnectRequest(second, NewId(), protocol, Requests::Connect(), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // Nothing but the connect may travel while it is pending.
    EXPECT_EQ(S_OK, channel->TransactionRequest(NewId(), Requests::Read("x", 8), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    transport.Release();
    ASSERT_TRUE(first->WaitFor(1));
    // Holds right after the answer only if the channel marks itself connected before it passes the
    // answer on.
    EXPECT_TRUE(channel->IsConnected());
    // Open: still refused.
    EXPECT_EQ(S_OK, channel->ConnectRequest(second, NewId(), protocol, Requests::Connect(), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    ASSERT_TRUE(transport.Drain());
    // A single entry proves that the refused connects and the early read never reached the
    // transport.
    EXPECT_EQ("Connect", transport.Trace());
    EXPECT_TRUE(second->Answers().empty());
}

TEST_F(RecordedChannel, AnswersComeAfterTheCallOnAnotherThread)
{
    CComPtr<RecordingCallback> callback(new RecordingCallback);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(S_OK, channel->ConnectRequest(callback, NewId(), protocol, Requests::Connect(), &accepted));
    ASSERT_TRUE(callback->WaitFor(1));
    const std::string reference = ReferenceOf(callback->Answers()[0]);
    const CComBSTR id = NewId();
    EXPECT_EQ(S_OK, channel->TransactionRequest(id, Requests::Read(reference, 8), &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    ASSERT_TRUE(callback->WaitFor(2));
    for (const auto& answer : callback->Answers())
        EXPECT_NE(std::this_thread::get_id(), answer.thread);
    // The answer must carry the id of its own request, by which the caller matches the two.
    EXPECT_EQ(Narrow(id), callback->Answers()[1].id);
    EXPECT_EQ("E5", RecordingCallback::ReadData(callback->Answers()[1]));

    // An abort of another connection changes nothing; the own one ends it.
    EXPECT_EQ(S_OK, channel->AbortRequest(NewId()));
    EXPECT_TRUE(channel->IsConnected());
    EXPECT_EQ(S_OK, channel->TransactionRequest(NewId(), Requests::Read(reference, 8), &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    ASSERT_TRUE(callback->WaitFor(3));
    CComBSTR own(reference.c_str());
    EXPECT_EQ(S_OK, channel->AbortRequest(own));
    // Checked without waiting: the connection counts as ended once AbortRequest returns.
    EXPECT_FALSE(channel->IsConnected());
    ASSERT_TRUE(transport.WaitForCalls(4));
    // Just one Abort is recorded, so the one with the foreign reference was not passed down.
    EXPECT_EQ("Connect Read(0,8) Read(0,8) Abort", transport.Trace());
}

TEST_F(RecordedChannel, CloseAbortsWhatIsOpen)
{
    CComPtr<RecordingCallback> callback(new RecordingCallback);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(S_OK, channel->ConnectRequest(callback, NewId(), protocol, Requests::Connect(), &accepted));
    ASSERT_TRUE(callback->WaitFor(1));
    channel->Close();
    ASSERT_TRUE(callback->WaitFor(2));
    EXPECT_EQ("abort", callback->Answers()[1].kind);
    // Same callback and protocol as the connect accepted above, so the refusal comes from the
    // closed channel and not from the arguments.
    EXPECT_EQ(S_OK, channel->ConnectRequest(callback, NewId(), protocol, Requests::Connect(), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
}

}  // namespace
