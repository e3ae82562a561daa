// The station diagnosis' decoding of the station status and the module
// configuration answers: the first input byte chooses which answer the
// rest becomes (a status answer, or the configuration answer that follows
// a status answer with a new change id). Whatever the station sends, the
// record holds classes, states and slot states within their ranges, and
// the polling ends when the station stops answering with data.
#include <atomic>
#include <cstdint>

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ScriptedStation.h"
#include "servicebus/CServicebusSystemClock.h"
#include "servicebus/CZV7ServiceBusDiagnose.h"

namespace {

// A clock on which a read interval has passed at every look: the polling
// never holds a read, and each answer starts the next one at once.
class LeapingClock : public IServicebusClock {
public:
    DWORD GetTickCount() override { return m_now += CZV7ServiceBusDiagnose::ReadIntervalMs; }
    DWORD WaitForEvents(DWORD count, const HANDLE* events, DWORD milliseconds) override
    {
        return CServicebusSystemClock::Instance().WaitForEvents(count, events, milliseconds);
    }
    void Sleep(DWORD milliseconds) override { CServicebusSystemClock::Instance().Sleep(milliseconds); }

private:
    std::atomic<DWORD> m_now{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static zv7fuzz::ScriptedStation station;
    static LeapingClock clock;
    CZV7ServiceBusDiagnose diagnosis(nullptr, nullptr, nullptr, nullptr, &clock);
    diagnosis.SetAdapter(&station.adapter, true);
    if (data[0] & 1) {
        // Change id 7: the configuration is read after the second status answer.
        const std::uint8_t status[] = {0x03, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
        station.Answer(0x01, status, sizeof(status));
        station.Answer(0x01, status, sizeof(status));
        station.Answer(0x03, data + 1, size - 1);
    } else {
        station.Answer(0x01, data + 1, size - 1);
    }
    ZV7_FUZZ_CHECK(diagnosis.SetCyclicRead(true));
    station.Settle();

    // The acknowledgement after the scripted answers is no status: polling
    // has ended with a failed job. Switched off, the record is handed out.
    ZV7_FUZZ_CHECK(diagnosis.SetCyclicRead(false));
    T_KPX_DIAGNOSIS record;
    LONG status = 0;
    ZV7_FUZZ_CHECK(diagnosis.GetDiagnosis(&record, &status));
    ZV7_FUZZ_CHECK(status == CZV7ServiceBusDiagnose::StatusDelivered);
    ZV7_FUZZ_CHECK(record.primaryClass >= 0 && record.primaryClass <= 2);
    ZV7_FUZZ_CHECK(record.secondaryClass >= 0 && record.secondaryClass <= 2);
    ZV7_FUZZ_CHECK(record.primaryState >= 0 && record.primaryState <= 7);
    for (LONG slot : record.slotStates)
        ZV7_FUZZ_CHECK(slot >= 0 && slot <= 2);
    return 0;
}
