// The service bus's answer decoding, end to end: the station's answer to a
// read comes back as the read response's data text, through the request
// queue, to the adapter that decodes it for the waiting object. The input's
// first byte chooses whether the rest is sent as hexadecimal text of those
// bytes (a well-formed text of any content) or as the text itself (any
// characters). Every read is answered exactly once, with a status the
// station can give and no more bytes than one answer record holds.
#include <cstdint>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/tests/support/FakeServicebusClock.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"
#include "servicebus/tests/support/RecordingSinks.h"

namespace {

struct Station {
    Station()
    {
        transport.SetReceiver(&queue);
        queue.Open();
    }
    ~Station()
    {
        queue.Close();
        transport.SetReceiver(nullptr);
        transport.Drain();
    }
    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    BYTE busAddress = 2;
    CServicebusRequestQueue queue{CServicebusRequestQueue::ModeCentralModule, &busAddress, &transport, &clock};
    BYTE moduleAddress = 3;
    LONG linkState = 0;
    CServicebusAdapter adapter{&moduleAddress, &queue, &linkState};
    RecordingAdapterSink sink;
    std::size_t answered = 0;
};

std::wstring Hex(const std::uint8_t* data, std::size_t size)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static Station station;
    const std::wstring answer = data[0] & 1 ? zv7fuzz::Latin1(data + 1, size - 1) : Hex(data + 1, size - 1);
    station.transport.ScriptRead({RecordingDPV1Transport::Reply::Answer, answer});
    ZV7_FUZZ_CHECK(station.adapter.Read(&station.sink, 1));
    ZV7_FUZZ_CHECK(station.sink.WaitForAnswers(++station.answered));
    const RecordingAdapterSink::Answer job = station.sink.GetAnswers().back();
    ZV7_FUZZ_CHECK(job.status == T_SB_JOB::StatusGood || (job.status >= 0 && job.status <= 255));
    ZV7_FUZZ_CHECK(job.data.size() <= T_SB_TELEGRAM::DataCapacity);
    return 0;
}
