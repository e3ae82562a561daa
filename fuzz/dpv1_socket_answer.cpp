// The Ethernet transport's answer framing, fed through a real loopback
// connection: the target plays the station on both connections, takes the
// request the transport writes and answers with the input's bytes (after
// the first, which picks the service-bus or the HART connection), then
// closes; the transport's read collects the answer.
// Every read ends in exactly one result for it: its data, a byte text of
// at most one answer record, or (after the connection's abort) a
// transaction error; never a hang.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "kpxdtm/tests/support/RecordingDPV1Events.h"
#include "platform/net/CTcpListener.h"

using zv7::net::CTcpListener;
using zv7::net::CTcpSocket;

namespace {

constexpr DWORD Loopback = 0x7F000001;  // 127.0.0.1
constexpr DWORD WaitMs = 10000;

struct Station {
    Station()
    {
        if (servicebus.Listen(0) != 0 || hart.Listen(0) != 0)
            zv7fuzz::Fail("no loopback port to listen on", __FILE__, __LINE__);
    }
    CTcpListener servicebus;
    CTcpListener hart;
};

CDPV1ClientSocket::T_TIMES QuickTimes()
{
    CDPV1ClientSocket::T_TIMES times;
    times.connectMs = 2000;
    times.wakeDelayMs = 0;
    times.receiveMs = 200;
    times.workerIdleMs = 200;
    times.hartShortReplyMs = 20;
    return times;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static Station station;
    const bool servicebus = (data[0] & 1) == 0;

    RecordingDPV1Events events;
    const DWORD address = Loopback;
    auto transport =
        std::make_unique<CDPV1ClientSocket>(&events, &address, station.servicebus.Port(), station.hart.Port());
    transport->SetTimes(QuickTimes());

    ZV7_FUZZ_CHECK(transport->Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()));
    CTcpSocket servicebusLink;
    CTcpSocket hartLink;
    ZV7_FUZZ_CHECK(station.servicebus.Accept(&servicebusLink, WaitMs) == 0);
    ZV7_FUZZ_CHECK(station.hart.Accept(&hartLink, WaitMs) == 0);
    ZV7_FUZZ_CHECK(events.WaitForCount(1, WaitMs));
    const RecordedDPV1Event connected = events.Events()[0];
    ZV7_FUZZ_CHECK(connected.name == "connect" && connected.errorCode == 0);

    // The request goes out with a write; the answer comes back to the read.
    const BYTE index = servicebus ? CDPV1ClientSocket::DefaultServicebusIndex : 1;
    const wchar_t* request = servicebus ? L"0001" : L"000801020502800000 82";
    ZV7_FUZZ_CHECK(transport->Write(CGUID(), connected.communicationReference, 0, index, CComBSTR(request)));
    CTcpSocket& link = servicebus ? servicebusLink : hartLink;
    std::uint8_t sent[CDPV1ClientSocket::ReceiveBufferSize];
    ZV7_FUZZ_CHECK(link.WaitReadable(WaitMs) == 1 && link.Receive(sent, sizeof(sent)) > 0);
    ZV7_FUZZ_CHECK(events.WaitForCount(2, WaitMs) && events.Events()[1].name == "write");
    link.SendAll(data + 1, size - 1, WaitMs);
    link.Close();

    const CGUID invokeId;
    ZV7_FUZZ_CHECK(transport->Read(invokeId, connected.communicationReference, 0, index));
    ZV7_FUZZ_CHECK(events.WaitForCount(3, WaitMs));
    RecordedDPV1Event result = events.Events()[2];
    if (result.name == "abort") {
        ZV7_FUZZ_CHECK(events.WaitForCount(4, WaitMs));
        result = events.Events()[3];
        ZV7_FUZZ_CHECK(result.name == "error");
    }
    ZV7_FUZZ_CHECK(result.invokeId == invokeId);
    ZV7_FUZZ_CHECK(result.name == "read" || result.name == "error");
    if (result.name == "read")
        ZV7_FUZZ_CHECK(result.data.size() % 2 == 0 && result.data.size() <= 2 * 240);
    transport.reset();
    return 0;
}
