// The value job's answer handling without a station: where the values of
// each module format lie in a module-data answer, and what answers in the
// wrong state or without an adapter do. The road to the station is
// ValueJobStation.cpp's.
#include "servicebus/CZV7ServiceBusStateMachine.h"
#include "servicebus/tests/support/FakeValueOwner.h"

#include <gtest/gtest.h>

namespace {

constexpr LONG Handle = 5;

// One byte at the start of the data area.
T_ZV7_VALUE FirstByte()
{
    T_ZV7_VALUE record;
    record.handle = Handle;
    record.mapping.eDatatyp = PQ_IF_ZV7VALUE_DATATYP_U8;
    record.mapping.ubitLen = 8;
    record.value.vValue = CComVariant(BYTE(0xEE));
    return record;
}

// A module-data answer: format code, then data bytes that name their own position.
T_SB_JOB ModuleData(BYTE format, BYTE count)
{
    T_SB_JOB job;
    job.status = T_SB_JOB::StatusGood;
    job.functionCode = CZV7ServiceBusStateMachine::AnswerModuleData;
    job.telegram.count = count;
    job.telegram.data[0] = format;
    for (unsigned int i = 1; i < T_SB_TELEGRAM::DataCapacity; ++i)
        job.telegram.data[i] = static_cast<BYTE>(i);
    return job;
}

BYTE ValueAfter(LONG kind, bool signalLevel, const T_SB_JOB& answer)
{
    FakeChangeId changeId;
    T_ZV7_VALUE_POOL pool;
    pool.Add(Handle, CZV7ServiceBusValue(FirstByte()));
    CZV7ServiceBusStateMachine job(kind, &changeId, &pool, signalLevel);
    job.SetState(E_SB_JOB_READING);
    job.OnServicebusResponse(answer);
    EXPECT_EQ(job.GetState(), E_SB_JOB_IDLE);
    EXPECT_TRUE(job.HasValues());
    CZV7ServiceBusValue value;
    pool.Get(Handle, &value);
    return value.Record().value.vValue.bVal;
}

TEST(ValueJob, ModuleFormatsPlaceTheirValues)
{
    struct Case {
        LONG kind;
        bool signalLevel;
        BYTE format;
        BYTE count;
        // The data byte the value is read from; 0xEE: the value stays.
        BYTE expected;
    };
    const LONG S = CZV7ServiceBusStateMachine::KindSignals;
    const LONG D = CZV7ServiceBusStateMachine::KindDiagnoses;
    const Case cases[] = {
        {S, false, 0x00, 8, 1},
        {S, false, 0x00, 9, 0xEE},
        {S, false, 0x12, 16, 1},
        {S, false, 0x50, 30, 1},
        {S, false, 0x50, 31, 0xEE},
        {S, false, 0x73, 44, 1},
        {S, false, 0x6F, 4, 0xEE},
        {S, false, 0x7A, 80, 0xEE},
        {D, false, 0x00, 8, 3},
        {D, true, 0x00, 8, 0xEE},
        {D, false, 0x12, 16, 11},
        {D, true, 0x12, 16, 12},
        {D, false, 0x42, 58, 49},
        {D, true, 0x42, 58, 50},
        {D, false, 0x64, 34, 29},
        {D, true, 0x64, 34, 30},
        {D, false, 0x50, 22, 21},
        {D, true, 0x50, 28, 22},
        {D, false, 0x50, 38, 29},
        {D, true, 0x50, 38, 30},
        {D, false, 0x79, 76, 67},
        {D, true, 0x89, 76, 68},
        {D, true, 0x6F, 4, 0xEE},
        {D, false, 0x33, 60, 0xEE},
        // The short form's last signal diagnoses read as none.
        {D, true, 0x50, 30, 0},
        {D, true, 0x50, 22, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.signalLevel ? " signal" : " module") << " format "
                                        << std::hex << int(c.format) << " length " << std::dec << int(c.count));
        EXPECT_EQ(ValueAfter(c.kind, c.signalLevel, ModuleData(c.format, c.count)), c.expected);
    }
}

TEST(ValueJob, AnswersOutsideTheirStateAndJobsWithoutAdapterChangeNoValue)
{
    FakeChangeId changeId;
    T_ZV7_VALUE_POOL pool;
    pool.Add(Handle, CZV7ServiceBusValue(FirstByte()));
    CZV7ServiceBusStateMachine job(CZV7ServiceBusStateMachine::KindSignals, &changeId, &pool, false);

    job.OnServicebusResponse(ModuleData(0x12, 16));
    CZV7ServiceBusValue value;
    pool.Get(Handle, &value);
    EXPECT_TRUE(value.Record().value.vValue == CComVariant(BYTE(0xEE))) << "an idle job takes no answer";
    EXPECT_FALSE(job.HasValues());

    EXPECT_FALSE(job.Start(true, false));
    EXPECT_TRUE(job.HasFailed());
    EXPECT_EQ(job.GetState(), E_SB_JOB_IDLE);
    EXPECT_TRUE(job.Reset());
    EXPECT_FALSE(job.HasFailed());

    // Any answer that is not good ends the job, an empty one as well.
    for (LONG status : {LONG(1), LONG(5)}) {
        T_SB_JOB bad = ModuleData(0x12, 16);
        bad.status = status;
        job.QueueWrite(CZV7ServiceBusValue(FirstByte()));
        job.SetState(E_SB_JOB_WRITING);
        ASSERT_EQ(job.GetPendingCount(), 1u);
        job.OnServicebusResponse(bad);
        EXPECT_TRUE(job.HasFailed()) << status;
        EXPECT_TRUE(job.IsRestart()) << status;
        EXPECT_EQ(job.GetState(), E_SB_JOB_IDLE) << status;
        EXPECT_EQ(job.GetPendingCount(), 0u) << status;
        job.Reset();
    }
}

}  // namespace
