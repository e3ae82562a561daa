// The central module's road to a station whose answers the fuzz input
// writes: the service-bus request queue over the tests' recording
// transport, which answers each read from a script (then with the
// acknowledgement E5, which no station data object takes as data), and the
// adapter the station data objects read through.
#pragma once

#include <cstdint>
#include <string>

#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/tests/support/FakeServicebusClock.h"
#include "servicebus/tests/support/RecordingDPV1Transport.h"

namespace zv7fuzz {

class ScriptedStation {
public:
    // Data bytes one answer telegram holds after control, function code and length.
    static constexpr std::size_t MaxData = 236;

    ScriptedStation()
    {
        transport.SetReceiver(&queue);
        queue.Open();
    }
    ~ScriptedStation()
    {
        queue.Close();
        transport.SetReceiver(nullptr);
        transport.Drain();
    }

    // The next read is answered with these data under the function code.
    void Answer(std::uint8_t functionCode, const std::uint8_t* data, std::size_t size)
    {
        if (size > MaxData)
            size = MaxData;
        static const wchar_t digits[] = L"0123456789ABCDEF";
        std::wstring text = L"00";
        auto add = [&](std::uint8_t b) {
            text += digits[b >> 4];
            text += digits[b & 0x0F];
        };
        add(functionCode);
        add(static_cast<std::uint8_t>(size));
        for (std::size_t i = 0; i < size; ++i)
            add(data[i]);
        transport.ScriptRead({RecordingDPV1Transport::Reply::Answer, text});
    }
    // Until every read, and every read an answer started, has its answer.
    void Settle()
    {
        for (int round = 0; round < 100; ++round) {
            transport.Drain();
            if (queue.IsIdle())
                return;
            queue.WaitIdle(10);
        }
    }

    FakeServicebusClock clock;
    RecordingDPV1Transport transport;
    BYTE busAddress = 2;
    CServicebusRequestQueue queue{CServicebusRequestQueue::ModeCentralModule, &busAddress, &transport, &clock};
    BYTE moduleAddress = 0;
    LONG linkState = 0;
    CServicebusAdapter adapter{&moduleAddress, &queue, &linkState};
};

}  // namespace zv7fuzz
