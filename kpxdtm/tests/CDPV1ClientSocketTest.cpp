// The Ethernet transport against the station simulator on loopback: the
// demonstration station (slot 1 a HART analog input with devices on
// channels 0 and 2).
#include "kpxdtm/CDPV1ClientSocket.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kpxdtm/tests/support/RecordingDPV1Events.h"
#include "platform/net/CTcpListener.h"
#include "platform/net/Winsock.h"
#include "platform/win/ProcessCounters.h"
#include "platform/win/Synch.h"
#include "platform/win/Time.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

namespace {

using zv7sim::E_SIM_CHANNEL;

constexpr DWORD Loopback = 0x7F000001;  // 127.0.0.1
constexpr BYTE ServicebusIndex = 8;

// Short limits so no test waits out the station's 20 s; a limit a test
// checks itself is set there.
CDPV1ClientSocket::T_TIMES QuickTimes()
{
    CDPV1ClientSocket::T_TIMES times;
    times.wakeDelayMs = 0;
    times.receiveMs = 5000;
    times.workerIdleMs = 200;
    times.hartShortReplyMs = 100;
    return times;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs = 10000)
{
    for (DWORD waited = 0; waited < limitMs; waited += 5) {
        if (condition())
            return true;
        Sleep(5);
    }
    return condition();
}

// True when a loopback connection to the given port holds received bytes
// that nobody has read yet (the kernel's table of TCP connections).
bool BytesWaitingFrom(WORD port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column heads
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (!(fields >> slot >> local >> remote >> state >> queues))
            continue;
        const std::size_t colon = remote.find(':');
        const std::size_t split = queues.find(':');
        if (colon == std::string::npos || split == std::string::npos)
            continue;
        if (std::stoul(remote.substr(colon + 1), nullptr, 16) == port &&
            std::stoul(queues.substr(split + 1), nullptr, 16) > 0)
            return true;
    }
    return false;
}

// The simulator's log line of a data text ("0001" gives "00 01").
std::string Spaced(const std::wstring& hex)
{
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!text.empty())
            text += ' ';
        text += static_cast<char>(hex[i]);
        text += static_cast<char>(hex[i + 1]);
    }
    return text;
}

class TransportAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_TEST_SOURCE_DIR "/../sim/stations/demo.json", error)) << error;
        ASSERT_EQ(simulator.Start(0, 0), 0);
        Make(QuickTimes());
    }
    void Make(const CDPV1ClientSocket::T_TIMES& times)
    {
        transport = std::make_unique<CDPV1ClientSocket>(&events, &address, simulator.GetPort(E_SIM_CHANNEL::Servicebus),
                                                        simulator.GetPort(E_SIM_CHANNEL::Hart));
        transport->SetTimes(times);
    }
    void Fault(const char* line)
    {
        std::string error;
        ASSERT_TRUE(simulator.Faults().Apply(line, error)) << error;
    }
    unsigned int Accepted(E_SIM_CHANNEL channel) { return simulator.Server()->GetAcceptedCount(channel); }
    unsigned int Open(E_SIM_CHANNEL channel) { return simulator.Server()->GetOpenCount(channel); }

    // The next result in order; a failed wait gives an event named "none".
    RecordedDPV1Event Next()
    {
        if (!events.WaitForCount(seen + 1)) {
            RecordedDPV1Event none;
            none.name = "none";
            return none;
        }
        return events.Events()[seen++];
    }
    CGUID Connect()
    {
        EXPECT_TRUE(transport->Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()));
        const RecordedDPV1Event answer = Next();
        EXPECT_EQ(answer.name, "connect");
        EXPECT_EQ(answer.errorCode, 0);
        return answer.communicationReference;
    }
    RecordedDPV1Event Write(const CGUID& reference, BYTE slot, BYTE index, const wchar_t* hex)
    {
        const CGUID invokeId;
        EXPECT_TRUE(transport->Write(invokeId, reference, slot, index, CComBSTR(hex)));
        RecordedDPV1Event answer = Next();
        EXPECT_TRUE(answer.invokeId == invokeId) << answer.name;
        return answer;
    }
    RecordedDPV1Event Read(const CGUID& reference, BYTE slot, BYTE index)
    {
        const CGUID invokeId;
        EXPECT_TRUE(transport->Read(invokeId, reference, slot, index));
        RecordedDPV1Event answer = Next();
        EXPECT_TRUE(answer.invokeId == invokeId) << answer.name;
        return answer;
    }
    // Write then read one telegram; the read's data.
    std::wstring Exchange(const CGUID& reference, const wchar_t* telegram)
    {
        EXPECT_EQ(Write(reference, 0, ServicebusIndex, telegram).name, "write");
        const RecordedDPV1Event answer = Read(reference, 0, ServicebusIndex);
        EXPECT_EQ(answer.name, "read");
        return answer.data;
    }

    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    RecordingDPV1Events events;
    DWORD address = Loopback;
    std::unique_ptr<CDPV1ClientSocket> transport;
    std::size_t seen = 0;
};

// The station's answer to 00 01: status of the demonstration station.
const std::wstring StatusAnswer = L"00010703000001200000";
// Slave frame of the device on slot 1, channel 0 answering command 0.
const std::wstring Command0Reply = L"0401"
                                   L"0680000E0000FE2606050701030A001234562C";

TEST_F(TransportAgainstSimulator, ServicebusTelegramGoesOutUnchangedAndTheAnswerComesBackAsHex)
{
    const CGUID reference = Connect();
    const RecordedDPV1Event written = Write(reference, 0, ServicebusIndex, L"0001");
    EXPECT_EQ(written.name, "write");
    EXPECT_EQ(written.responseKind, DPV1_RESPONSE_WRITE);
    EXPECT_EQ(written.errorCode, 0);
    // The write is answered once the bytes left; the station logs them when they arrive.
    ASSERT_TRUE(WaitUntil([&] { return !log.Lines("SB>").empty(); }));
    EXPECT_EQ(log.Lines("SB>"), std::vector<std::string>{"00 01"});

    const RecordedDPV1Event read = Read(reference, 0, ServicebusIndex);
    ASSERT_EQ(read.name, "read");
    EXPECT_EQ(read.responseKind, DPV1_RESPONSE_READ);
    EXPECT_EQ(read.errorCode, 0);
    EXPECT_TRUE(read.communicationReference == reference);
    EXPECT_EQ(read.data, StatusAnswer);
    EXPECT_EQ(log.Lines("SB<"), std::vector<std::string>{Spaced(read.data)});
    // The acknowledgement of a write is one byte.
    EXPECT_EQ(Exchange(reference, L"48041202AABB"), L"E5");
}

TEST_F(TransportAgainstSimulator, HartRecordGoesOutFramedAndTheReplyComesBackAsRecord)
{
    const CGUID reference = Connect();
    // Control byte, 5 preambles, short frame to polling address 0, command 0, check byte.
    EXPECT_EQ(Write(reference, 1, 0x50, L"00050280000082").name, "write");
    ASSERT_TRUE(WaitUntil([&] { return !log.Lines("HART>").empty(); }));
    EXPECT_EQ(log.Lines("HART>"), std::vector<std::string>{"00 08 01 00 05 02 80 00 00 82"});
    const RecordedDPV1Event read = Read(reference, 1, 0x51);
    ASSERT_EQ(read.name, "read");
    EXPECT_EQ(read.data, Command0Reply);

    // Channel 1 has no device: the station answers the header alone.
    EXPECT_EQ(Write(reference, 1, 0x52, L"00050280000082").name, "write");
    EXPECT_EQ(Read(reference, 1, 0x53).data, L"175084");
    EXPECT_EQ(Accepted(E_SIM_CHANNEL::Hart), 1u);
}

TEST_F(TransportAgainstSimulator, AnswersSplitIntoOneByteSegmentsStillArriveWhole)
{
    // A reply of the header alone is told by the pause after it; the pause
    // between two segments must never look like that on a busy machine.
    CDPV1ClientSocket::T_TIMES times = QuickTimes();
    times.hartShortReplyMs = 1000;
    Make(times);
    Fault("split 1");
    const CGUID reference = Connect();
    EXPECT_EQ(Exchange(reference, L"0001"), StatusAnswer);
    EXPECT_EQ(Exchange(reference, L"48041202AABB"), L"E5");
    EXPECT_EQ(Write(reference, 1, 0x50, L"00050280000082").name, "write");
    EXPECT_EQ(Read(reference, 1, 0x51).data, Command0Reply);
    EXPECT_EQ(Write(reference, 1, 0x52, L"00050280000082").name, "write");
    EXPECT_EQ(Read(reference, 1, 0x53).data, L"175084");
}

TEST_F(TransportAgainstSimulator, SilentStationEndsInAbortTransactionErrorAndNoConnection)
{
    CDPV1ClientSocket::T_TIMES times = QuickTimes();
    times.receiveMs = 300;
    Make(times);
    Fault("sb silent");
    const CGUID reference = Connect();
    EXPECT_EQ(Write(reference, 0, ServicebusIndex, L"0001").name, "write");
    const CGUID invokeId;
    ASSERT_TRUE(transport->Read(invokeId, reference, 0, ServicebusIndex));
    // The loss comes first, so that a retry from the failed answer connects anew.
    const RecordedDPV1Event abort = Next();
    const RecordedDPV1Event error = Next();
    EXPECT_EQ(error.name, "error");
    EXPECT_TRUE(error.invokeId == invokeId);
    EXPECT_EQ(abort.name, "abort");
    EXPECT_TRUE(abort.communicationReference == reference);
    EXPECT_TRUE(WaitUntil([&] { return Open(E_SIM_CHANNEL::Servicebus) == 0 && Open(E_SIM_CHANNEL::Hart) == 0; }));

    // The connection is gone: a read is refused at once, a new connect opens both again.
    const RecordedDPV1Event refused = Read(reference, 0, ServicebusIndex);
    EXPECT_EQ(refused.name, "error");
    EXPECT_EQ(refused.communicationError, 3);  // noConnection
    Fault("sb silent off");
    const CGUID again = Connect();
    EXPECT_FALSE(again == reference);
    EXPECT_EQ(Exchange(again, L"0001"), StatusAnswer);
}

TEST_F(TransportAgainstSimulator, StationClosingBetweenRequestsGetsTheNextTelegramOnANewConnection)
{
    Fault("sb close 1");
    const CGUID reference = Connect();
    EXPECT_EQ(Exchange(reference, L"0001"), StatusAnswer);
    ASSERT_TRUE(WaitUntil([&] { return Open(E_SIM_CHANNEL::Servicebus) == 0; }));
    EXPECT_EQ(Exchange(reference, L"0001"), StatusAnswer);
    EXPECT_EQ(Accepted(E_SIM_CHANNEL::Servicebus), 2u);
    // Nothing went over the HART connection: the station may take it late.
    ASSERT_TRUE(WaitUntil([&] { return Open(E_SIM_CHANNEL::Hart) == 1; }));
    EXPECT_EQ(Accepted(E_SIM_CHANNEL::Hart), 1u);
}

TEST_F(TransportAgainstSimulator, StaleBytesAreDroppedNotTakenAsTheNextAnswer)
{
    const CGUID reference = Connect();
    // An answer nobody reads.
    EXPECT_EQ(Write(reference, 0, ServicebusIndex, L"0001").name, "write");
    ASSERT_TRUE(WaitUntil([&] { return log.Lines("SB<").size() == 1; }));
    // The station logs an answer before it sends it: wait until the bytes
    // really wait in the transport's socket, else they would simply be the
    // next answer.
    ASSERT_TRUE(WaitUntil([&] { return BytesWaitingFrom(simulator.GetPort(E_SIM_CHANNEL::Servicebus)); }));
    const std::wstring configuration = Exchange(reference, L"0003");
    EXPECT_EQ(configuration.substr(0, 4), L"0003");
}

TEST_F(TransportAgainstSimulator, NothingListeningFailsTheConnectWithoutTryingTheHartPort)
{
    simulator.Stop();
    zv7::net::CTcpListener hartPort;
    ASSERT_EQ(hartPort.Listen(0), 0);
    // A port held bound but not listening: connects to it are refused, and
    // no other program can take it for the length of the test.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t boundLength = sizeof(bound);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
    const WORD freePort = ntohs(bound.sin_port);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{held};
    // The station's own limits.
    transport = std::make_unique<CDPV1ClientSocket>(&events, &address, freePort, hartPort.Port());
    const DWORD start = GetTickCount();
    ASSERT_TRUE(transport->Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()));
    const RecordedDPV1Event answer = Next();
    EXPECT_LT(GetTickCount() - start, 8000u);  // bounds a hang: the limit is 4 s
    EXPECT_EQ(answer.name, "connect");
    EXPECT_EQ(answer.errorCode, 1);
    zv7::net::CTcpSocket attempt;
    EXPECT_EQ(hartPort.Accept(&attempt, 100), WSAETIMEDOUT);
}

TEST_F(TransportAgainstSimulator, ConnectionRequestsInEveryState)
{
    // Read and write without a connection are answered, not dropped.
    const CGUID none;
    EXPECT_EQ(Read(none, 0, ServicebusIndex).communicationError, 3);
    EXPECT_EQ(Write(none, 0, ServicebusIndex, L"0001").communicationError, 3);

    const CGUID reference = Connect();
    // Connect while connected: the same connection.
    EXPECT_TRUE(Connect() == reference);
    // A transaction, disconnect or abort naming another connection leaves this one alone.
    const CGUID other;
    EXPECT_EQ(Read(other, 0, ServicebusIndex).communicationError, 2);  // invalidCommunicationReference
    ASSERT_TRUE(transport->Disconnect(CGUID(), 0, 0, other));
    const RecordedDPV1Event refused = Next();
    EXPECT_EQ(refused.name, "disconnect");
    EXPECT_EQ(refused.errorCode, 1);
    ASSERT_TRUE(transport->Abort(other));
    EXPECT_EQ(Exchange(reference, L"0001"), StatusAnswer);
    EXPECT_EQ(Open(E_SIM_CHANNEL::Servicebus), 1u);

    ASSERT_TRUE(transport->Disconnect(CGUID(), 0, 0, reference));
    const RecordedDPV1Event done = Next();
    EXPECT_EQ(done.name, "disconnect");
    EXPECT_EQ(done.responseKind, DPV1_RESPONSE_DISCONNECT);
    EXPECT_EQ(done.errorCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return Open(E_SIM_CHANNEL::Servicebus) == 0 && Open(E_SIM_CHANNEL::Hart) == 0; }));
}

TEST_F(TransportAgainstSimulator, HartReplyOfOneToSixBytesIsTheModulesError)
{
    // A station of our own on the test thread, to answer with any bytes.
    zv7::net::CTcpListener servicebusPort;
    zv7::net::CTcpListener hartPort;
    ASSERT_EQ(servicebusPort.Listen(0), 0);
    ASSERT_EQ(hartPort.Listen(0), 0);
    transport = std::make_unique<CDPV1ClientSocket>(&events, &address, servicebusPort.Port(), hartPort.Port());
    transport->SetTimes(QuickTimes());
    const CGUID reference = Connect();
    zv7::net::CTcpSocket station;
    ASSERT_EQ(hartPort.Accept(&station, 5000), 0);

    const BYTE reply[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t length = 1; length <= sizeof(reply); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Write(reference, 1, 0x50, L"00050280000082").name, "write");
        BYTE frame[10];
        ASSERT_EQ(station.ReceiveExact(frame, sizeof(frame), 5000), 0);
        ASSERT_EQ(station.SendAll(reply, length, 5000), 0);
        const RecordedDPV1Event read = Read(reference, 1, 0x51);
        EXPECT_EQ(read.name, "read");
        EXPECT_EQ(read.data, L"175084");
    }
}

TEST_F(TransportAgainstSimulator, AbortClosesBothConnectionsWithoutAnAnswer)
{
    const CGUID reference = Connect();
    ASSERT_TRUE(transport->Abort(reference));
    EXPECT_TRUE(WaitUntil([&] { return Open(E_SIM_CHANNEL::Servicebus) == 0 && Open(E_SIM_CHANNEL::Hart) == 0; }));
    EXPECT_EQ(Read(reference, 0, ServicebusIndex).communicationError, 3);
    EXPECT_EQ(events.Count(), seen);
}

TEST_F(TransportAgainstSimulator, WorkerEndedByIdleTimeServesTheNextRequest)
{
    const CGUID reference = Connect();
    Sleep(600);  // three idle times of the quick limits: the worker has ended
    EXPECT_EQ(Exchange(reference, L"0001"), StatusAnswer);
}

// Stops its transport from within the first result, as an owner that is
// done on an answer does.
class StoppingDPV1Events : public RecordingDPV1Events {
public:
    bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference, BYTE api,
                           BYTE busAddress, T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override
    {
        const bool result = RecordingDPV1Events::OnConnectResponse(
            invokeId, responseKind, errorCode, communicationReference, api, busAddress, destination, source, error);
        transport->Stop();
        return result;
    }
    CDPV1ClientSocket* transport = nullptr;
};

TEST_F(TransportAgainstSimulator, StopFromAResultEndsTheWorkerAndNothingIsServedAfterIt)
{
    StoppingDPV1Events stopping;
    CDPV1ClientSocket stopped(&stopping, &address, simulator.GetPort(E_SIM_CHANNEL::Servicebus),
                              simulator.GetPort(E_SIM_CHANNEL::Hart));
    stopped.SetTimes(QuickTimes());
    stopping.transport = &stopped;
    ASSERT_TRUE(stopped.Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()));
    // Queued behind the connect or after the stop: dropped either way.
    ASSERT_TRUE(stopped.Write(CGUID(), CGUID(), 0, ServicebusIndex, CComBSTR(L"0001")));
    ASSERT_TRUE(stopping.WaitForCount(1));
    // Waits for the worker that stopped itself; again, it changes nothing.
    stopped.Stop();
    stopped.Stop();
    EXPECT_TRUE(stopped.Read(CGUID(), CGUID(), 0, ServicebusIndex));
    const auto results = stopping.Events();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "connect");
    EXPECT_EQ(results[0].errorCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return Open(E_SIM_CHANNEL::Servicebus) == 0 && Open(E_SIM_CHANNEL::Hart) == 0; }));
}

// Reaches the request builder with data longer than any write makes.
class CDPV1ClientSocketWithRawRequests : public CDPV1ClientSocket {
public:
    using CDPV1ClientSocket::CDPV1ClientSocket;
    bool QueueWrite(const CGUID& reference, BYTE index, const std::vector<BYTE>& data)
    {
        return QueueRequest(T_SOCKET_REQUEST::Write, CGUID(), reference, 0, index, data.data(),
                            static_cast<unsigned int>(data.size()));
    }
};

TEST_F(TransportAgainstSimulator, DataLongerThanARequestHoldsIsRefusedNotCut)
{
    const CGUID reference = Connect();
    CDPV1ClientSocketWithRawRequests raw(&events, &address, simulator.GetPort(E_SIM_CHANNEL::Servicebus),
                                         simulator.GetPort(E_SIM_CHANNEL::Hart));
    const std::vector<BYTE> data(sizeof(T_SOCKET_REQUEST::data) + 1, 0x00);
    EXPECT_FALSE(raw.QueueWrite(reference, ServicebusIndex, data));
    EXPECT_TRUE(transport->Write(CGUID(), reference, 0, ServicebusIndex, CComBSTR(L"0001")));
    EXPECT_EQ(Next().name, "write");  // the refused one reported nothing
}

TEST_F(TransportAgainstSimulator, WriteRefusesDataThatIsNotAHexRecord)
{
    const CGUID reference = Connect();
    const std::wstring tooLong(2 * 241, L'0');
    const std::wstring longest(2 * 240, L'0');
    for (const std::wstring& text : {std::wstring(L""), std::wstring(L"0G"), std::wstring(L"001"), tooLong})
        EXPECT_FALSE(transport->Write(CGUID(), reference, 0, ServicebusIndex, CComBSTR(text))) << text.size();
    EXPECT_TRUE(transport->Write(CGUID(), reference, 1, 0x50, CComBSTR(longest)));
    EXPECT_EQ(Next().name, "write");  // the refused ones reported nothing
}

}  // namespace

// Reads the answer of every write from the write's result, as the service
// bus does, and tells whether the transport's worker sleeps.
class ReadingAfterWriteEvents : public RecordingDPV1Events {
public:
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override
    {
        const bool result = RecordingDPV1Events::OnWriteResponse(invokeId, responseKind, communicationReference, slot,
                                                                 index, errorCode);
        transport->Read(CGUID(), communicationReference, slot, index);
        return result;
    }
    CDPV1ClientSocket* transport = nullptr;
};

class CDPV1ClientSocketWithSleepMark : public CDPV1ClientSocket {
public:
    using CDPV1ClientSocket::CDPV1ClientSocket;
    using CDPV1ClientSocket::IsWorkerAsleep;
};

TEST_F(TransportAgainstSimulator, WriteAndTheReadFromItsResultCostOneWakePause)
{
    ReadingAfterWriteEvents reading;
    CDPV1ClientSocketWithSleepMark paused(&reading, &address, simulator.GetPort(E_SIM_CHANNEL::Servicebus),
                                          simulator.GetPort(E_SIM_CHANNEL::Hart));
    CDPV1ClientSocket::T_TIMES times = QuickTimes();
    times.wakeDelayMs = CDPV1ClientSocket::WakeDelayMs;
    times.workerIdleMs = 60000;
    paused.SetTimes(times);
    reading.transport = &paused;
    const unsigned long before = zv7::win::ProcessCounter(CDPV1ClientSocket::WakePauseCounter);

    // The first request starts the worker: one pause.
    ASSERT_TRUE(paused.Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()));
    ASSERT_TRUE(reading.WaitForCount(1));
    const CGUID reference = reading.Events()[0].communicationReference;
    EXPECT_EQ(paused.GetWakePauses(), 1u);

    // Each telegram wakes the sleeping worker once; its read is served awake.
    for (int telegram = 0; telegram < 3; ++telegram) {
        ASSERT_TRUE(WaitUntil([&] { return paused.IsWorkerAsleep(); }));
        ASSERT_TRUE(paused.Write(CGUID(), reference, 0, ServicebusIndex, CComBSTR(L"0001")));
        ASSERT_TRUE(reading.WaitForCount(3 + 2 * telegram));
        const auto results = reading.Events();
        EXPECT_EQ(results[1 + 2 * telegram].name, "write");
        EXPECT_EQ(results[2 + 2 * telegram].name, "read");
        EXPECT_EQ(results[2 + 2 * telegram].data, StatusAnswer);
        EXPECT_EQ(paused.GetWakePauses(), 2u + telegram);
    }
    EXPECT_GE(zv7::win::ProcessCounter(CDPV1ClientSocket::WakePauseCounter) - before, 4u);
}
