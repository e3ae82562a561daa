// The station diagnosis against the simulated demonstration station over
// the central module's communication object, switched on and off by a
// stand-in of the central module's data set. The
// station's answers and the failures come from the simulator's control
// lines and fault plan; the telegrams from its exchange log.
#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "servicebus/tests/support/StationFrame.h"
#include "servicebus/tests/support/StandInDataSet.h"
#include "servicebus/tests/support/StationLink.h"

#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/KPXStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::size_t CountOf(const std::vector<std::string>& telegrams, const std::string& telegram)
{
    return static_cast<std::size_t>(std::count(telegrams.begin(), telegrams.end(), telegram));
}

class StationDiagnosisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        language.SetProperties(&properties);
        dataSet.diagnosis = &diagnosis;
        diagnosis.SetAdapter(&station->Adapter(), true);
    }
    void TearDown() override
    {
        diagnosis.SetCyclicRead(false);
        station->Close();
    }
    void Open(const CDPV1ClientSocket::T_TIMES& times)
    {
        station->Close();
        station = std::make_unique<SimulatedStation>("demo.json", times);
        diagnosis.SetAdapter(&station->Adapter(), true);
    }

    T_KPX_DIAGNOSIS Diagnosis(LONG expected = CZV7ServiceBusDiagnose::StatusDelivered)
    {
        T_KPX_DIAGNOSIS record;
        LONG status = 0;
        EXPECT_TRUE(diagnosis.GetDiagnosis(&record, &status));
        EXPECT_EQ(status, expected);
        return record;
    }
    // Waits until the station has been asked its status this many more times.
    bool MoreStatusReads(std::size_t more)
    {
        const std::size_t before = CountOf(station->Received(), "00 01");
        return station->WaitReceived([&](const auto& t) { return CountOf(t, "00 01") >= before + more; });
    }

    std::shared_ptr<StationFrame> frame = std::make_shared<StationFrame>();
    StationFrameProperties properties{frame->Container()};
    CLanguageResources language{&KPXStrings};
    StandInDataSet dataSet;
    CZV7ServiceBusDiagnose diagnosis{&dataSet, &dataSet, &dataSet, &language};
    // Declared last: the link ends (every read answered) before the diagnosis goes.
    std::unique_ptr<SimulatedStation> station = std::make_unique<SimulatedStation>();
};

TEST_F(StationDiagnosisTest, SwitchingOnReadsStatusThenConfigurationAndFollowsTheChangeId)
{
    // The first answer waits, so that the diagnosis is seen pending.
    station->Apply("sb delay 300");
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    Diagnosis(CZV7ServiceBusDiagnose::StatusPending);
    BYTE pending = 0;
    ASSERT_TRUE(diagnosis.IsDiagnosisPending(&pending));
    EXPECT_EQ(pending, 1);
    station->Apply("sb clear");

    ASSERT_TRUE(station->WaitReceived([](const auto& t) { return t.size() >= 6; }));
    const std::vector<std::string> telegrams = station->Received();
    EXPECT_EQ(std::vector<std::string>(telegrams.begin(), telegrams.begin() + 4),
              (std::vector<std::string>{"00 01", "00 01", "00 03", "00 01"}));
    EXPECT_EQ(CountOf(telegrams, "00 03"), 1u) << "then the status only";

    StandInDataSet::Record events = dataSet.Get();
    EXPECT_EQ(events.changeIdChanged, 1);
    EXPECT_TRUE(events.errors.empty());
    ASSERT_FALSE(events.stationChangeIds.empty());
    // Change id 1 travels as 00 01; the keeper gets it low byte first.
    EXPECT_EQ(events.stationChangeIds.back(), 0x0100);

    T_KPX_DIAGNOSIS record = Diagnosis();
    EXPECT_EQ(record.valid, 1);
    EXPECT_EQ(record.invalid, 0);
    EXPECT_EQ(record.cyclic, 1);
    EXPECT_EQ(record.changeId, 0x0001);
    // Primary state 3 (in order), no secondary central module.
    EXPECT_EQ(record.primaryState, 3);
    EXPECT_EQ(record.primaryClass, 1);
    EXPECT_EQ(record.secondaryClass, 0);
    // Slots 1-4 in order, slot 5 reports an error, 6-16 empty.
    const LONG slots[16] = {1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(slots), std::end(slots), record.slotStates));

    station->Apply("set change-id 4660");
    ASSERT_TRUE(dataSet.WaitFor([](const auto& r) { return r.changeIdChanged == 2; }));
    ASSERT_TRUE(station->WaitReceived([](const auto& t) { return CountOf(t, "00 03") == 2; }));
    ASSERT_TRUE(MoreStatusReads(2));
    EXPECT_EQ(CountOf(station->Received(), "00 03"), 2u);
    EXPECT_EQ(Diagnosis().changeId, 0x1234) << "host order: 12 34 reads 0x1234";
    EXPECT_EQ(dataSet.Get().stationChangeIds.back(), 0x3412);
    EXPECT_EQ(dataSet.Get().changeIdChanged, 2);
}

TEST_F(StationDiagnosisTest, AStationThatNeverAnswersIsLostAtTheTenthFailedAnswer)
{
    // A corrupted length byte: the transport waits for the rest in vain.
    Open(QuickStationTimes(100));
    station->Apply("sb corrupt 2");
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));

    ASSERT_TRUE(dataSet.WaitFor([](const auto& r) { return r.errors.size() >= 2; }));
    const StandInDataSet::Record events = dataSet.Get();
    EXPECT_EQ(events.errors, (std::vector<std::wstring>{CZV7ServiceBusDiagnose::TextRetriesExhausted,
                                                        CZV7ServiceBusDiagnose::TextStationLost}));
    ASSERT_FALSE(events.faults.empty());
    EXPECT_TRUE(events.faults.front());
    EXPECT_EQ(events.diagnosisRead, 0);
    // Ten failed reads, then the one left outstanding when the data set
    // switched the polling off; no more after it.
    EXPECT_TRUE(station->WaitReceived([](const auto& t) { return t.size() >= 11; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(station->Received().size(), 11u);
    EXPECT_EQ(CountOf(station->Received(), "00 01"), 11u);

    ASSERT_TRUE(frame->WaitFor([](const auto& calls) { return !calls.empty(); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(
        frame->CallsOf(L"Error "),
        (std::vector<std::wstring>{L"Error no connection to KPX (broken wire, bypass, transmission error, setup)"}));
    VARIANT_BOOL fault = VARIANT_FALSE;
    EXPECT_EQ(diagnosis.TestCentralModuleState(1, &fault), S_OK);
    EXPECT_EQ(fault, VARIANT_TRUE) << "polling is off again";
}

TEST_F(StationDiagnosisTest, AReadTheLinksTimeLimitEndedIsNotAskedAgain)
{
    // A silent station: the one read waits out a receive limit as long as
    // the link may take, and the station counts as lost at once.
    Open(QuickStationTimes(CZV7ServiceBusDiagnose::LinkLimitMs + 200));
    station->Apply("sb silent");
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));

    ASSERT_TRUE(dataSet.WaitFor([](const auto& r) { return !r.errors.empty(); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(dataSet.Get().errors, (std::vector<std::wstring>{CZV7ServiceBusDiagnose::TextRetriesExhausted}));
    EXPECT_EQ(CountOf(station->Received(), "00 01"), 1u) << "no read after the timed-out one";
    ASSERT_TRUE(frame->WaitFor([](const auto& calls) { return !calls.empty(); }));
    EXPECT_EQ(
        frame->CallsOf(L"Error "),
        (std::vector<std::wstring>{L"Error no connection to KPX (broken wire, bypass, transmission error, setup)"}));
    // Nothing is outstanding: the reading can be switched on again.
    station->Apply("sb silent off");
    EXPECT_TRUE(diagnosis.SetCyclicRead(true));
}

TEST_F(StationDiagnosisTest, ALinkThatToldNoConnectionAlreadyIsNotEchoed)
{
    // The link told the user when its connect failed: the diagnosis' own
    // verdict on the same failure stays silent.
    Open(QuickStationTimes(CZV7ServiceBusDiagnose::LinkLimitMs + 200));
    dataSet.noConnectionUntold = false;
    station->Apply("sb silent");
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    ASSERT_TRUE(dataSet.WaitFor([](const auto& r) { return !r.errors.empty(); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(dataSet.Get().errors, (std::vector<std::wstring>{CZV7ServiceBusDiagnose::TextRetriesExhausted}));
    EXPECT_TRUE(frame->CallsOf(L"Error ").empty());
}

TEST_F(StationDiagnosisTest, AfterAGoodAnswerTheFirstFailureEndsThePolling)
{
    Open(QuickStationTimes(100));
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    ASSERT_TRUE(station->WaitReceived([](const auto& t) { return CountOf(t, "00 03") == 1; }));
    station->Apply("sb corrupt 2");

    ASSERT_TRUE(dataSet.WaitFor([](const auto& r) { return !r.errors.empty(); }));
    const std::size_t asked = station->Received().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(station->Received().size(), asked) << "no read after the loss";
    const StandInDataSet::Record events = dataSet.Get();
    EXPECT_EQ(events.errors, (std::vector<std::wstring>{CZV7ServiceBusDiagnose::TextStationLost}));
    EXPECT_TRUE(events.faults.back());
    EXPECT_TRUE(frame->CallsOf(L"Error ").empty()) << "the connection-loss text belongs to connecting only";
}

TEST_F(StationDiagnosisTest, AFailedJobIsReportedOnceByGetDiagnosis)
{
    dataSet.switchOffOnError = false;
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    ASSERT_TRUE(station->WaitReceived([](const auto& t) { return CountOf(t, "00 03") == 1; }));
    Diagnosis();

    station->Apply("sb error 5");
    ASSERT_TRUE(dataSet.WaitFor([](const auto& r) { return !r.errors.empty(); }));
    EXPECT_EQ(dataSet.Get().errors.front(), CZV7ServiceBusDiagnose::TextJobFailed);
    Diagnosis(CZV7ServiceBusDiagnose::StatusFailed);
    // Reported once; the record stays invalid while polling is on.
    Diagnosis(CZV7ServiceBusDiagnose::StatusPending);
    const std::size_t asked = station->Received().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(station->Received().size(), asked) << "a failed job ends the polling";
    VARIANT_BOOL slots = VARIANT_FALSE;
    diagnosis.TestSlotStates(&slots);
    EXPECT_EQ(slots, VARIANT_TRUE) << "without a valid diagnosis the slots count as failing";
}

TEST_F(StationDiagnosisTest, TheFourTestsFollowTheStationsStates)
{
    struct Case {
        const char* states;
        const char* errors;
        bool downloadAllowed;  // kind -1
        bool uploadAllowed;  // kind 1
        bool slotError;
        bool fault;
        bool flag;
    };
    const Case cases[] = {
        {"set state 3 0", "set errors 0", true, true, false, false, false},
        {"set state 3 0", "set errors 0x20", true, true, true, false, false},  // slot 5
        {"set state 2 3", "set errors 0", true, false, false, false, false},  // standby: download only
        {"set state 3 6", "set errors 0", false, false, false, false, false},
        {"set state 4 0", "set errors 0", true, true, false, true, false},
        {"set state 3 7", "set errors 0", true, true, false, true, false},
        {"set state 13 0", "set errors 0", true, true, false, false, true},  // state 5 with its flag
        {"set state 5 0", "set errors 0", true, true, false, false, false},
    };
    // Off: the tests answer as for a station without polling.
    VARIANT_BOOL answer = VARIANT_FALSE;
    diagnosis.TestCentralModuleState(1, &answer);
    EXPECT_EQ(answer, VARIANT_TRUE);
    diagnosis.TestCentralModuleFault(&answer);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(diagnosis.TestSlotStates(nullptr), S_OK);

    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.states) + ", " + c.errors);
        station->Apply(c.states);
        station->Apply(c.errors);
        ASSERT_TRUE(MoreStatusReads(2));
        auto test = [](HRESULT (CZV7ServiceBusDiagnose::*call)(VARIANT_BOOL*), CZV7ServiceBusDiagnose& d) {
            VARIANT_BOOL result = 7;
            EXPECT_EQ((d.*call)(&result), S_OK);
            return result == VARIANT_TRUE;
        };
        VARIANT_BOOL download = 7;
        VARIANT_BOOL upload = 7;
        diagnosis.TestCentralModuleState(-1, &download);
        diagnosis.TestCentralModuleState(1, &upload);
        EXPECT_EQ(download == VARIANT_TRUE, c.downloadAllowed);
        EXPECT_EQ(upload == VARIANT_TRUE, c.uploadAllowed);
        EXPECT_EQ(test(&CZV7ServiceBusDiagnose::TestSlotStates, diagnosis), c.slotError);
        EXPECT_EQ(test(&CZV7ServiceBusDiagnose::TestCentralModuleFault, diagnosis), c.fault);
        EXPECT_EQ(test(&CZV7ServiceBusDiagnose::TestCentralModuleFlag, diagnosis), c.flag);
    }
    station->Apply("set state 195 0");
    ASSERT_TRUE(MoreStatusReads(2));
    EXPECT_EQ(Diagnosis().attention, 1) << "bits 6 and 7 of a state byte ask for attention";
}

TEST_F(StationDiagnosisTest, RecordAndTestsAreReadWhilePollingRuns)
{
    ASSERT_TRUE(diagnosis.SetCyclicRead(true));
    // At least 300 ms of reading, and on until a diagnosis was delivered
    // (the first connection may take its time), 10 s at most.
    const auto start = std::chrono::steady_clock::now();
    int delivered = 0;
    for (auto now = start; now - start < 10s && (now - start < 300ms || delivered == 0);
         now = std::chrono::steady_clock::now()) {
        T_KPX_DIAGNOSIS record;
        LONG status = 0;
        diagnosis.GetDiagnosis(&record, &status);
        delivered += status == CZV7ServiceBusDiagnose::StatusDelivered;
        VARIANT_BOOL answer;
        diagnosis.TestCentralModuleState(1, &answer);
        diagnosis.TestSlotStates(&answer);
        diagnosis.TestCentralModuleFault(&answer);
        diagnosis.TestCentralModuleFlag(&answer);
        BYTE pending;
        diagnosis.IsDiagnosisPending(&pending);
    }
    EXPECT_GT(delivered, 0);
    EXPECT_TRUE(dataSet.Get().errors.empty());
}

}  // namespace
