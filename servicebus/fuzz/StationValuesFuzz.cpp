// Fuzz target of what the station values decode from outside: service-bus
// answers (function code and data) handed to the value job of every kind
// and state, and the values' share of a data set's stream. A fixed seed and
// a bounded number of inputs (argument 1, default 20000), mutated from the
// seed corpus in fuzz/corpus (answers of the 16-module station: first byte
// the function code, then the data; value streams of both versions).
// Answers must leave the job in a known state and the pool whole; a stream
// that loads must save again and load back to the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CZV7ServiceBusStateMachine.h"
#include "servicebus/CZV7ServiceBusValue.h"
#include "servicebus/tests/support/StreamBytes.h"

namespace fs = std::filesystem;

namespace {

int failures = 0;

void Check(bool ok, const char* what, std::size_t input)
{
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "input %zu: %s\n", input, what);
    }
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& seeds)
{
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < rounds; ++i) {
        switch (rng() % 6) {
        case 0:  // a byte to any value
            if (!s.empty())
                s[pick(s.size())] = static_cast<char>(rng());
            break;
        case 1:  // cut
            s.resize(pick(s.size() + 1));
            break;
        case 2:  // random bytes inserted
            for (int k = 0, n = static_cast<int>(pick(16)); k < n; ++k)
                s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)), static_cast<char>(rng()));
            break;
        case 3:  // a piece of another seed
            if (!seeds.empty()) {
                const std::string& other = seeds[pick(seeds.size())];
                const std::size_t from = pick(other.size() + 1);
                s.insert(pick(s.size() + 1), other.substr(from, pick(other.size() - from + 1)));
            }
            break;
        case 4:  // a range erased
            if (!s.empty()) {
                const std::size_t from = pick(s.size());
                s.erase(from, pick(s.size() - from + 1));
            }
            break;
        default:  // a 32-bit word of extremes
            if (s.size() >= 4) {
                const ULONG words[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 256, 512};
                const ULONG w = words[pick(std::size(words))];
                std::memcpy(&s[pick(s.size() - 3)], &w, 4);
            }
            break;
        }
    }
    return s;
}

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
        Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 0, 0, 8, 1),
        Mapped(PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 3, 1, 1, 2),
        Mapped(PQ_IF_ZV7VALUE_DATATYP_U32, 8, 0, 32, 3),
        Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 12, 4, 12, 4),
        Signal(PQ_IF_ZV7VALUE_DATATYP_I16, 1, 16, true, 9),
        Signal(PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE, 2, 32, false, 10),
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
void AnswerJobs(const std::string& input, std::size_t number)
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
                machine.SetAdapter(&adapter, static_cast<BYTE>(number % 18));
                machine.QueueWrite(CZV7ServiceBusValue(records[number % records.size()]));
                machine.SetState(state);
                machine.OnServicebusResponse(job);
                machine.Start(false, true);
                const E_SB_JOB_STATE after = machine.GetState();
                Check(after >= E_SB_JOB_IDLE && after <= E_SB_JOB_WRITING, "job in an unknown state", number);
                Check(pool.GetCount() == records.size(), "the pool lost or gained values", number);
                T_ZV7_VALUE out;
                for (ULONG i = 0; i < pool.GetCount(); ++i) {
                    CZV7ServiceBusValue value;
                    Check(pool.GetAt(i, nullptr, &value), "a value went missing", number);
                    value.GetRecord(&out);
                }
            }
        }
    }
}

void LoadStream(const std::string& input, std::size_t number)
{
    for (const T_ZV7_VALUE& record : Records()) {
        CZV7ServiceBusValue value(record);
        if (!LoadBytes(value, input))
            continue;
        const std::string once = SavedBytes(value);
        CZV7ServiceBusValue again(record);
        Check(!once.empty() && LoadBytes(again, once) && SavedBytes(again) == once, "a loaded value does not keep its stream",
              number);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t inputs = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    // Run from servicebus/ (CTest's working folder) or with ZV7_SERVICEBUS_DIR set.
    const fs::path folder =
        std::getenv("ZV7_SERVICEBUS_DIR") ? fs::path(std::getenv("ZV7_SERVICEBUS_DIR")) : fs::path(".");
    std::vector<std::string> answers;
    std::vector<std::string> streams;
    for (const auto& entry : fs::directory_iterator(folder / "fuzz" / "corpus")) {
        const std::string name = entry.path().filename().string();
        (name.rfind("answer-", 0) == 0 ? answers : streams).push_back(ReadFile(entry.path()));
    }
    if (answers.empty() || streams.empty()) {
        std::fprintf(stderr, "no corpus found below %s\n", folder.c_str());
        return 2;
    }

    std::mt19937 rng(20261217u);
    for (std::size_t i = 0; i < inputs; ++i) {
        if (i % 2 == 0)
            AnswerJobs(Mutate(answers[rng() % answers.size()], rng, answers), i);
        else
            LoadStream(Mutate(streams[rng() % streams.size()], rng, streams), i);
    }
    std::printf("%zu inputs, %d failures\n", inputs, failures);
    return failures == 0 ? 0 : 1;
}
