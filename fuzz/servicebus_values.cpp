// What the station values decode from outside: service-bus answers
// (first byte the function code, then the data) handed to the value job of
// every kind, level and waiting state, and the values' share of a data
// set's stream. Every input goes both ways; the seeds are answers of the
// 16-module station and value streams of both versions. An answer must
// leave the job in a known state and the pool whole; a stream that loads
// must save again and load back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CZV7ServiceBusStateMachine.h"
#include "servicebus/CZV7ServiceBusValue.h"
#include "servicebus/tests/support/StreamBytes.h"

namespace {

T_ZV7_VALUE Mapped(PQ_IF_ZV7VALUE_DATATYP type, BYTE byte, BYTE bit, ULONG bits, LONG handle)
{
    T_ZV7_VALUE record;
    record.handle = handle;
    record.visible = 1;
    record.mapping.eDatatyp = type;
    record.mapping.uoffsetByteSB = byte;
    record.mapping.uoffsetBit = bit;
    record.mapping.ubitLen = bits;
    record.nr.vValue = CComVariant(static_cast<int>(handle));
    CZV7ServiceBusValue value(record);
    value.SetValueFromRaw(1);
    return value.Record();
}

// A signal with scaling and both limits, as the database describes one.
T_ZV7_VALUE Signal(PQ_IF_ZV7VALUE_DATATYP type, BYTE byte, ULONG bits, bool output, LONG handle)
{
    T_ZV7_VALUE record = Mapped(type, byte, 0, bits, handle);
    T_SIGNAL_INFO& s = record.signal;
    s.bValid = 1;
    s.output = output ? 1 : 0;
    s.inputLen = 4;
    s.checkbox = output ? E_IF_ZV7_CHECKBOX_ANALOG : E_IF_ZV7_CHECKBOX_NONE;
    for (T_VALUE_ITEM* item : {&s.digiMin, &s.digi0, &s.messInt, &s.limitInt.lower, &s.limitPhys.lower})
        item->vValue = CComVariant(0);
    for (T_VALUE_ITEM* item : {&s.digiMax, &s.digi100, &s.limitInt.upper, &s.limitPhys.upper})
        item->vValue = CComVariant(10000);
    s.phys0.vValue = CComVariant(0.0f);
    s.phys100.vValue = CComVariant(100.0f);
    s.messPhys.vValue = CComVariant(0.0f);
    s.limitInt.bValid = 1;
    s.limitPhys.bValid = 1;
    return record;
}

std::vector<T_ZV7_VALUE> Records()
{
    return {
        Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 0, 0, 8, 1),      Mapped(PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 3, 1, 1, 2),
        Mapped(PQ_IF_ZV7VALUE_DATATYP_U32, 8, 0, 32, 3),    Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 12, 4, 12, 4),
        Signal(PQ_IF_ZV7VALUE_DATATYP_I16, 1, 16, true, 9), Signal(PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE, 2, 32, false, 10),
    };
}

class FakeChangeId : public IChangeID {
public:
    HRESULT Commit(SHORT) override { return S_OK; }
    HRESULT GetNewChangeId(SHORT, USHORT* id) override
    {
        *id = 0x0300;
        return S_OK;
    }
    HRESULT IsChanged(SHORT*, SHORT*) override { return S_OK; }
};

// One answer to a job of each kind, level and waiting state.
void AnswerJobs(const std::string& input)
{
    T_SB_JOB job;
    job.status = T_SB_JOB::StatusGood;
    job.functionCode = input.empty() ? 0 : static_cast<BYTE>(input[0]);
    const std::size_t count = input.empty() ? 0 : std::min<std::size_t>(input.size() - 1, T_SB_TELEGRAM::DataCapacity);
    job.telegram.count = static_cast<BYTE>(count);
    if (count)
        std::memcpy(job.telegram.data, input.data() + 1, count);

    FakeChangeId changeId;
    BYTE module = 3;
    // No queue: every telegram is refused, so the job runs without a station.
    CServicebusAdapter adapter(&module, nullptr, nullptr);
    const std::vector<T_ZV7_VALUE> records = Records();
    for (LONG kind : {CZV7ServiceBusStateMachine::KindParameters, CZV7ServiceBusStateMachine::KindDiagnoses,
                      CZV7ServiceBusStateMachine::KindSignals}) {
        for (bool signalLevel : {false, true}) {
            for (E_SB_JOB_STATE state : {E_SB_JOB_READING, E_SB_JOB_READ_FOR_WRITE}) {
                T_ZV7_VALUE_POOL pool;
                for (const T_ZV7_VALUE& record : records)
                    pool.Add(record.handle, CZV7ServiceBusValue(record));
                CZV7ServiceBusStateMachine machine(kind, &changeId, &pool, signalLevel);
                machine.SetAdapter(&adapter, static_cast<BYTE>(input.size() % 18));
                machine.QueueWrite(CZV7ServiceBusValue(records[input.size() % records.size()]));
                machine.SetState(state);
                machine.OnServicebusResponse(job);
                machine.Start(false, true);
                const E_SB_JOB_STATE after = machine.GetState();
                ZV7_FUZZ_CHECK(after >= E_SB_JOB_IDLE && after <= E_SB_JOB_WRITING);
                ZV7_FUZZ_CHECK(pool.GetCount() == records.size());
                T_ZV7_VALUE out;
                for (ULONG i = 0; i < pool.GetCount(); ++i) {
                    CZV7ServiceBusValue value;
                    ZV7_FUZZ_CHECK(pool.GetAt(i, nullptr, &value));
                    value.GetRecord(&out);
                }
            }
        }
    }
}

void LoadStream(const std::string& input)
{
    for (const T_ZV7_VALUE& record : Records()) {
        CZV7ServiceBusValue value(record);
        if (!LoadBytes(value, input))
            continue;
        const std::string once = SavedBytes(value);
        CZV7ServiceBusValue again(record);
        ZV7_FUZZ_CHECK(!once.empty() && LoadBytes(again, once) && SavedBytes(again) == once);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(zv7fuzz::Text(data, size));
    AnswerJobs(input);
    LoadStream(input);
    return 0;
}
