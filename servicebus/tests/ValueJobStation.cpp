// The value collections' station job against the simulated 16-module
// station, over the real road: collection, job, adapter, queue and the
// Ethernet transport to the simulator on loopback; the descriptions come
// from the bundled catalogue through the database server. What went over
// the wire is read from the simulator's exchange log.
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/CZV7ValueCollection.h"
#include "servicebus/tests/support/CatalogueServer.h"
#include "servicebus/tests/support/FakeValueOwner.h"
#include "servicebus/tests/support/RecordingSinks.h"
#include "servicebus/tests/support/StationLink.h"

#include "kpxdtm/CDPV1ClientSocket.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Modules of the bundled catalogue.
constexpr int DigitalInputs = 4;
constexpr int AnalogOutputs = 3;
constexpr int DigitalOutputs = 6;
// Slots of the station file and the module formats they report.
constexpr BYTE SlotDigitalInputs = 3;  // parameter bytes 31 to 3E, format 10
// The suffix is the module format in hexadecimal and the value is the slot. The slot travels as
// the second telegram byte: a write to this module begins with 48 06.
constexpr BYTE SlotFormat12 = 6;
constexpr BYTE SlotFormat73 = 7;
constexpr BYTE SlotFormat70 = 8;
constexpr BYTE SlotFormat6F = 9;

// The default of 5000 ms leaves an answering station ample time. A test that waits for a missing
// answer passes a short limit instead, so that the failure comes quickly.
CDPV1ClientSocket::T_TIMES QuickTimes(DWORD receiveMs = 5000)
{
    return QuickStationTimes(receiveMs);
}

// Writes bytes the way the exchange log does, so that an expected telegram can be compared as
// text: {0x08, 0x11, 0xEC} becomes "08 11 EC". An empty vector gives an empty string.
std::string Hex(const std::vector<BYTE>& bytes)
{
    std::string text;
    // Room for a space, two digits and the terminating zero.
    char digits[4];
    for (BYTE b : bytes) {
        std::snprintf(digits, sizeof(digits), text.empty() ? "%02X" : " %02X", b);
        text += digits;
    }
    return text;
}

// Gives each test its own simulator, database server and link. Make hooks a collection to the
// link's adapter, Steps calls its job until an outcome is there, and Received shows what reached
// the station. In the expected lists 3 stands for busy, 1 for delivered, 2 for failed and 4 for no
// more values.
class ValueJobStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Tests run in the source folder.
        ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/station16.json", error)) << error;
        // Connect asks the simulator for its ports, so the start has to come first.
        ASSERT_EQ(simulator.Start(0, 0), 0);
        Connect(QuickTimes());
    }
    void TearDown() override
    {
        // The link goes while the simulator still runs and the collections still exist, so an
        // answer arriving late finds its receiver alive.
        link.reset();
        simulator.Stop();
    }

    void Connect(const CDPV1ClientSocket::T_TIMES& times)
    {
        // Without this the new link would be built, and connect, while the old one still exists,
        // because an assignment destroys the old object only after the new one is complete.
        link.reset();
        link = std::make_unique<StationLink>(simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus),
                                             simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart), times);
    }

    // Builds a collection with its descriptions loaded and its adapter set. The fixture keeps
    // ownership; the reference stays valid when more collections are added, since the vector moves
    // only the pointers. It is tied to the present link, so a test that calls Connect must do so
    // before Make.
    CZV7ValueCollection& Make(int kind, int module, BYTE slot)
    {
        collections.push_back(std::make_unique<CZV7ValueCollection>(server.proxy.get(), kind, false, &changeId));
        CZV7ValueCollection& collection = *collections.back();
        collection.SetLanguageResources(&language);
        EXPECT_TRUE(collection.LoadDescriptions(module));
        // The link has a single module address, and each call here overwrites it. A test with
        // several collections therefore finishes its work with one before it makes the next.
        link->moduleAddress = slot;
        collection.SetAdapter(&link->adapter, slot);
        return collection;
    }

    // Repeats a step while it reports busy; the statuses seen, in order,
    // busy runs counted once.
    std::vector<int> Steps(const std::function<bool(int*)>& step)
    {
        std::vector<int> seen;
        const auto end = std::chrono::steady_clock::now() + 30s;
        // The limit keeps a job that never ends from hanging the test run.
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            EXPECT_TRUE(step(&status));
            // Only a change of status is noted: busy, busy, busy, delivered gives {3, 1}, however
            // long the station took.
            if (seen.empty() || seen.back() != status)
                seen.push_back(status);
            if (status != CZV7ValueCollection::StatusBusy)
                return seen;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "still busy after 30 s";
        return seen;
    }

    // Every step passes the same record. The second flag set to true drives the job; with false
    // the value would only be queued, as the test with two parameters uses it.
    std::vector<int> Write(CZV7ValueCollection& collection, const T_ZV7_VALUE& record)
    {
        return Steps([&](int* status) { return collection.WriteValue(true, true, record, status); });
    }

    // The first value of a collection, as the user would change it.
    T_ZV7_VALUE First(CZV7ValueCollection& collection)
    {
        // The first argument starts the enumeration at the beginning, so the handle needs no
        // meaningful value beforehand.
        LONG handle = 0;
        T_ZV7_VALUE record;
        EXPECT_TRUE(collection.GetNextValue(true, &handle, &record));
        return record;
    }

    // Telegrams the station received that begin with the given bytes.
    std::vector<std::string> Received(const std::string& head)
    {
        std::vector<std::string> found;
        // The comparison is on text from the start of the line, so a head should end on a whole
        // byte. A line shorter than the head does not match.
        for (const std::string& line : log.Lines("SB>"))
            if (line.compare(0, head.size(), head) == 0)
                found.push_back(line);
        return found;
    }

    // Declared first, so they go last: the server and the collections
    // outlive the link whose answers reach them.
    CatalogueServer server;
    FakeChangeId changeId;
    FakeLanguageResources language;
    std::vector<std::unique_ptr<CZV7ValueCollection>> collections;
    // The simulator is built with this log, so the log stands before it and outlives it.
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::unique_ptr<StationLink> link;
};

TEST_F(ValueJobStationTest, SlotParametersAreReadFromTheirBlockOnePerCall)
{
    CZV7ValueCollection& parameters = Make(CZV7ValueCollection::KindParameters, DigitalInputs, SlotDigitalInputs);
    const auto T = CZV7ValueCollection::StatusDelivered;
    // Stays true through the busy calls and is cleared by the first value, so that the calls after
    // it move on to the next value.
    bool first = true;
    std::vector<T_ZV7_VALUE> values;
    std::vector<int> statuses;
    // The call limit ends the loop if the status for no more values never comes; the comparison of
    // the statuses then fails.
    for (int call = 0; call < 10000 && (statuses.empty() || statuses.back() != CZV7ValueCollection::StatusNoMore);
         ++call) {
        T_ZV7_VALUE out;
        int status = 0;
        ASSERT_TRUE(parameters.ReadValues(true, first, false, &out, &status));
        // Busy runs are counted once, but each delivery is noted, because the test checks that one
        // call hands out one value.
        if (statuses.empty() || statuses.back() != status || status == T)
            statuses.push_back(status);
        if (status == T) {
            first = false;
            EXPECT_EQ(out.bInsecure, 0);
            values.push_back(out);
        }
        if (status == CZV7ValueCollection::StatusBusy)
            std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(statuses, (std::vector<int>{3, T, T, T, 4}));
    // Slot 3's block is the station image's bytes 38-51: 31 32 ... 3E.
    ASSERT_EQ(values.size(), 3u);
    for (const T_ZV7_VALUE& value : values) {
        SCOPED_TRACE(value.mapping.uoffsetByteSB);
        switch (value.mapping.eDatatyp) {
        case PQ_IF_ZV7VALUE_DATATYP_U8:
            // The block counts up from 31, so the byte at offset n is 0x31 + n: offset 0 holds 31.
            EXPECT_TRUE(value.value.vValue == CComVariant(BYTE(0x31 + value.mapping.uoffsetByteSB)));
            break;
        case PQ_IF_ZV7VALUE_DATATYP_BOOLEAN:
            // 34 is 0011 0100 in binary, so its bit 1 is clear.
            EXPECT_TRUE(value.value.vValue == CComVariant(false)) << "bit 1 of 34";
            break;
        // The value lies at offset 8, where 0x31 + 8 = 0x39, and is read high byte first: 39 3A 3B
        // 3C.
        case PQ_IF_ZV7VALUE_DATATYP_U32: EXPECT_TRUE(value.value.vValue == CComVariant(0x393A3B3C)); break;
        default: ADD_FAILURE() << "unexpected data type " << value.mapping.eDatatyp;
        }
    }
}

TEST_F(ValueJobStationTest, ParameterWriteSendsTheNewChangeIdAndTheWholeImagePatched)
{
    CZV7ValueCollection& parameters = Make(CZV7ValueCollection::KindParameters, DigitalInputs, SlotDigitalInputs);
    // Taken before the write, so that the expected telegram is built from the untouched image.
    std::vector<BYTE> image = simulator.Servicebus()->Snapshot().parameters;
    ASSERT_EQ(image.size(), 234u);
    T_ZV7_VALUE record = First(parameters);
    ASSERT_EQ(record.mapping.uoffsetByteSB, 0) << "the first parameter is the block's first byte";
    record.value.vValue = CComVariant(BYTE(0x55));

    EXPECT_EQ(Write(parameters, record), (std::vector<int>{3, 1}));
    // The slot's block starts at byte 38 of the image and the parameter has offset 0 within it.
    image[38] = 0x55;
    // The length byte EC is 236: two bytes of change id and the 234 bytes of the image.
    std::vector<BYTE> telegram = {0x08, 0x11, 0xEC, /*change id*/ 0x00, 0x03};
    telegram.insert(telegram.end(), image.begin(), image.end());
    EXPECT_EQ(Received("08 11"), std::vector<std::string>{Hex(telegram)});
    EXPECT_EQ(changeId.handedOut, 1);

    // The station's answer E5 confirmed it: the pool holds the value, nothing waits.
    T_ZV7_VALUE stored;
    ASSERT_TRUE(parameters.GetValue(record.handle, &stored));
    EXPECT_TRUE(stored.value.vValue == CComVariant(BYTE(0x55)));
    EXPECT_EQ(parameters.GetPendingWriteCount(), 0u);

    // The station reports the change id it took.
    RecordingAdapterSink sink;
    ASSERT_TRUE(link->adapter.Read(&sink, 1));
    ASSERT_TRUE(sink.WaitForAnswers(1));
    const auto status = sink.GetAnswers()[0];
    // The change id is looked up at bytes 2 and 3, so a shorter answer must stop the test here.
    ASSERT_GE(status.data.size(), 4u);
    EXPECT_EQ(status.data[2], 0x00);
    EXPECT_EQ(status.data[3], 0x03);
}

TEST_F(ValueJobStationTest, TwoParametersChangedTogetherGoInOneWrite)
{
    CZV7ValueCollection& parameters = Make(CZV7ValueCollection::KindParameters, DigitalInputs, SlotDigitalInputs);
    std::vector<BYTE> image = simulator.Servicebus()->Snapshot().parameters;
    T_ZV7_VALUE number;
    T_ZV7_VALUE word;
    LONG handle = 0;
    T_ZV7_VALUE record;
    // The two parameters are found by data type; the offsets asserted below make sure they are the
    // ones the image positions count on.
    for (bool first = true; parameters.GetNextValue(first, &handle, &record); first = false) {
        if (record.mapping.eDatatyp == PQ_IF_ZV7VALUE_DATATYP_U8)
            number = record;
        else if (record.mapping.eDatatyp == PQ_IF_ZV7VALUE_DATATYP_U32)
            word = record;
    }
    ASSERT_EQ(number.mapping.uoffsetByteSB, 0);
    ASSERT_EQ(word.mapping.uoffsetByteSB, 8);
    number.value.vValue = CComVariant(BYTE(0x77));
    word.value.vValue = CComVariant(0x01020304);

    int status = 0;
    ASSERT_TRUE(parameters.WriteValue(true, false, number, &status));
    EXPECT_EQ(status, CZV7ValueCollection::StatusDelivered) << "queued for the next step";
    // Only this call drives the job, and it takes the queued number along.
    EXPECT_EQ(Write(parameters, word), (std::vector<int>{3, 1}));

    image[38] = 0x77;
    // Block start 38 plus offset 8 gives 46; the four bytes go high byte first.
    image[46] = 0x01;
    image[47] = 0x02;
    image[48] = 0x03;
    image[49] = 0x04;
    EXPECT_EQ(simulator.Servicebus()->Snapshot().parameters, image);
    EXPECT_EQ(Received("08 11").size(), 1u);
    T_ZV7_VALUE stored;
    ASSERT_TRUE(parameters.GetValue(number.handle, &stored));
    EXPECT_TRUE(stored.value.vValue == CComVariant(BYTE(0x77)));
    ASSERT_TRUE(parameters.GetValue(word.handle, &stored));
    EXPECT_TRUE(stored.value.vValue == CComVariant(0x01020304));
}

TEST_F(ValueJobStationTest, SignalWritesTakeTheFormOfTheModuleFormat)
{
    // Format 12: the output block of data bytes 9-10 (69 6A), signal 0 is bit 0 of byte 1.
    CZV7ValueCollection& outputs = Make(CZV7ValueCollection::KindSignals, DigitalOutputs, SlotFormat12);
    T_ZV7_VALUE record = First(outputs);
    ASSERT_EQ(record.mapping.uoffsetByteSB, 1);
    ASSERT_EQ(record.mapping.uoffsetBit, 0);
    record.signal.checkboxSelected = E_IF_ZV7_CHECKBOX_100_SELECTED;
    EXPECT_EQ(Write(outputs, record), (std::vector<int>{3, 1}));
    // Setting bit 0 turns 6A into 6B. The neighbouring byte 69 is sent along unchanged, since the
    // block is written as a whole.
    EXPECT_EQ(Received("48"), std::vector<std::string>{"48 06 12 02 69 6B"});
    T_ZV7_VALUE stored;
    ASSERT_TRUE(outputs.GetValue(record.handle, &stored));
    EXPECT_TRUE(stored.value.vValue == CComVariant(true));

    // Format 73: one signal per telegram, numbered from 8 on.
    CZV7ValueCollection& analog = Make(CZV7ValueCollection::KindSignals, AnalogOutputs, SlotFormat73);
    record = First(analog);
    record.signal.checkboxSelected = E_IF_ZV7_CHECKBOX_100_SELECTED;
    // The next line reads iVal, which holds the value only for this variant type.
    ASSERT_EQ(record.signal.digi100.vValue.vt, VT_I2);
    const auto full = static_cast<USHORT>(record.signal.digi100.vValue.iVal);
    // The telegram counts from 0, so signal 8 is sent as 0.
    const auto number = static_cast<BYTE>(record.nr.vValue.lVal - 8);
    EXPECT_EQ(Write(analog, record), (std::vector<int>{3, 1}));
    EXPECT_EQ(Received("68"),
              std::vector<std::string>{Hex({0x68, SlotFormat73, number, 0x12, 0x02, static_cast<BYTE>(full >> 8),
                                            static_cast<BYTE>(full & 0xFF)})});

    // Format 70 has no output to write: the read before the write fails.
    CZV7ValueCollection& noOutput = Make(CZV7ValueCollection::KindSignals, DigitalOutputs, SlotFormat70);
    record = First(noOutput);
    record.signal.checkboxSelected = E_IF_ZV7_CHECKBOX_100_SELECTED;
    EXPECT_EQ(Write(noOutput, record), (std::vector<int>{3, 2}));

    // Format 6F writes a length the adapter never sends.
    CZV7ValueCollection& refused = Make(CZV7ValueCollection::KindSignals, DigitalOutputs, SlotFormat6F);
    record = First(refused);
    record.signal.checkboxSelected = E_IF_ZV7_CHECKBOX_100_SELECTED;
    const std::vector<int> steps = Write(refused, record);
    EXPECT_EQ(steps.back(), 2);
    // The read of the slot is in the log but no write is, so the refusal came between the two.
    EXPECT_EQ(Received("48 09").size() + Received("68 09").size(), 0u);
    EXPECT_EQ(Received("40 09 05").size(), 1u);
}

TEST_F(ValueJobStationTest, AFailedWriteIsReportedOnceAndLeavesThePoolAsItWas)
{
    CZV7ValueCollection& parameters = Make(CZV7ValueCollection::KindParameters, DigitalInputs, SlotDigitalInputs);
    T_ZV7_VALUE record = First(parameters);
    const CComVariant before = record.value.vValue;
    record.value.vValue = CComVariant(BYTE(0x66));

    std::string error;
    // The station refuses the parameter write only; the read before it passes.
    ASSERT_TRUE(simulator.Faults().Apply("sb error 5 11", error)) << error;
    EXPECT_EQ(Write(parameters, record), (std::vector<int>{3, 2}));
    EXPECT_EQ(Received("08 11").size(), 1u);
    T_ZV7_VALUE stored;
    ASSERT_TRUE(parameters.GetValue(record.handle, &stored));
    EXPECT_TRUE(stored.value.vValue == before);
    EXPECT_EQ(parameters.GetPendingWriteCount(), 0u) << "the refused value does not ride along with the next write";
    // Reported once: the next read runs as usual. On a busy machine the
    // read may already be done when the first call looks, so only its
    // outcome is certain.
    T_ZV7_VALUE out;
    const std::vector<int> read =
        Steps([&](int* status) { return parameters.ReadValues(true, true, false, &out, status); });
    EXPECT_EQ(read.back(), CZV7ValueCollection::StatusDelivered);
    EXPECT_EQ(std::count(read.begin(), read.end(), CZV7ValueCollection::StatusFailed), 0);

    // A change id the keeper refuses: nothing is written.
    ASSERT_TRUE(simulator.Faults().Apply("error off", error)) << error;
    changeId.refuse = true;
    EXPECT_EQ(Write(parameters, record), (std::vector<int>{3, 2}));
    // Still the one telegram from the refused write above.
    EXPECT_EQ(Received("08 11").size(), 1u);

    // While the job reads cyclically no write starts.
    changeId.refuse = false;
    // The third flag makes the reading cyclic, so the job stays occupied after this delivery.
    EXPECT_EQ(Steps([&](int* status) { return parameters.ReadValues(true, true, true, &out, status); }).back(), 1);
    int status = 0;
    ASSERT_TRUE(parameters.WriteValue(true, true, record, &status));
    // The refusal comes from the very first call, without a busy phase.
    EXPECT_EQ(status, CZV7ValueCollection::StatusFailed);
    parameters.ResetJob();
}

TEST_F(ValueJobStationTest, ASilentStationEndsTheReadWithAFailure)
{
    // Must precede Make: reconnecting later would leave the collection with the adapter of a
    // destroyed link.
    Connect(QuickTimes(300));
    CZV7ValueCollection& signals = Make(CZV7ValueCollection::KindSignals, DigitalInputs, SlotDigitalInputs);
    std::string error;
    ASSERT_TRUE(simulator.Faults().Apply("sb silent", error)) << error;
    T_ZV7_VALUE out;
    EXPECT_EQ(Steps([&](int* status) { return signals.ReadValues(true, true, false, &out, status); }),
              (std::vector<int>{3, 2}));
}

TEST_F(ValueJobStationTest, CyclicReadingRunsWhileAnotherThreadReadsAndWrites)
{
    CZV7ValueCollection& signals = Make(CZV7ValueCollection::KindSignals, DigitalInputs, SlotDigitalInputs);
    T_ZV7_VALUE first = First(signals);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    // Both threads capture locals by reference and have to be joined before the test returns. An
    // ASSERT between here and the joins could return early and destroy a running thread, which
    // terminates the program.
    std::thread reader([&] {
        bool restart = true;
        while (!stop) {
            T_ZV7_VALUE out;
            int status = 0;
            signals.ReadValues(true, restart, true, &out, &status);
            // After the last value the next call starts a new pass.
            restart = status == CZV7ValueCollection::StatusNoMore;
            if (status == CZV7ValueCollection::StatusDelivered)
                ++delivered;
        }
    });
    std::thread other([&] {
        while (!stop) {
            T_ZV7_VALUE record;
            signals.GetValue(first.handle, &record);
            signals.GetValueAt(1, &record);
            int status = 0;
            // Replaces whatever the two lookups left in the record, so the writes carry the value
            // as first read.
            record = first;
            signals.WriteValue(false, true, record, &status);
            signals.WriteValue(true, false, record, &status);
        }
    });
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Ends at 100 deliveries, or after 10 s so that a stalled job fails the count below instead of
    // hanging.
    while (delivered < 100 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    stop = true;
    reader.join();
    other.join();
    EXPECT_GE(delivered, 100);
    // A hundred deliveries alone could come from values already read; a second read telegram shows
    // that the job went back to the station.
    EXPECT_GE(Received("40 03 05").size(), 2u) << "the job read again after each answer";
    signals.ResetJob();
}

}  // namespace
