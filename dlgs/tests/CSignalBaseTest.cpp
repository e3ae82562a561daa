// The signal reader against the scripted DTM: reads and refreshes that keep
// the user's edits, the diagnosis walk, the write runs of signals and of one
// signal's parameters.
#include <gtest/gtest.h>

#include "dlgs/CSignalBase.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"

using namespace dlgstest;

namespace {

T_SIGNAL Signal(ULONG nr, const QString& tag, float value)
{
    T_SIGNAL s;
    s.nr = nr;
    // The handles follow the numbers: keys 0 to 3 appear in the log as 200 to 203.
    s.value.handle = 200 + nr;
    s.value.tag = tag;
    s.value.messInt = CComVariant(value);
    return s;
}

T_ZV7_PARAMETER SignalParameter(ULONG handle)
{
    T_ZV7_PARAMETER p;
    p.name = QStringLiteral("SP%1").arg(handle);
    // Set so that the parameter test can see this flag reach the pool.
    p.bInsecure = 1;
    p.value.handle = handle;
    return p;
}

class SignalReader : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        m_dtm = new FakeBrenkDtm;
        for (ULONG i = 0; i < 4; ++i)
            m_dtm->signalList.push_back(Signal(i, QStringLiteral("S%1").arg(i), static_cast<float>(i)));
        ASSERT_TRUE(m_reader.Attach(static_cast<IDtm*>(m_dtm.p)));
        // Each test starts with four unedited signals in the pool, and the first read's calls are
        // already in the log.
        ASSERT_EQ(m_reader.ReadSignals(), ReadStatus::End);
    }
    // Changes a copy and puts it back, as a user's edit of the tag would. The DTM's own list is
    // not touched.
    void Edit(ULONG key, const QString& tag)
    {
        T_SIGNAL entry;
        ASSERT_TRUE(m_reader.Signals().Get(key, &entry));
        entry.value.tag = tag;
        entry.changed = 1;
        m_reader.Signals().Set(key, entry);
    }
    T_SIGNAL At(ULONG key)
    {
        T_SIGNAL entry;
        m_reader.Signals().Get(key, &entry);
        return entry;
    }

    CComPtr<FakeBrenkDtm> m_dtm;
    CSignalBase m_reader;
};

}  // namespace

TEST_F(SignalReader, BusyOnTheFirstCallLeavesAnEmptyPool)
{
    // SetUp left four signals in the pool. The busy answer empties it, so old signals are not
    // shown as current ones.
    m_dtm->signalScript.before = {ReadStatus::Busy};
    EXPECT_EQ(m_reader.ReadSignals(), ReadStatus::Busy);
    EXPECT_EQ(m_reader.Signals().GetCount(), 0u);
    m_dtm->ClearLog();
    EXPECT_EQ(m_reader.ReadSignals(), ReadStatus::End);
    EXPECT_EQ(m_dtm->LogOf("getSignal").front(), "getSignal first 1");
    EXPECT_EQ(m_reader.Signals().GetCount(), 4u);
    EXPECT_EQ(At(3).value.tag, "S3");

    // An unknown status is asked again at once, but not for ever.
    m_dtm->signalScript.always = 7;
    m_dtm->ClearLog();
    EXPECT_EQ(m_reader.ReadSignals(), ReadStatus::Busy);
    EXPECT_EQ(m_dtm->LogOf("getSignal").size(), static_cast<std::size_t>(AgainAtOnceLimit));
}

TEST_F(SignalReader, RefreshKeepsEveryPendingEdit)
{
    Edit(1, "edited 1");
    Edit(3, "edited 3");
    for (ULONG i = 0; i < 4; ++i)
        m_dtm->signalList[i].value.tag = QStringLiteral("DTM%1").arg(i);
    // The DTM has new tags for the four signals. Entries 0 and 2 take theirs over, while 1 and 3
    // are marked as changed and keep the user's text and the mark.
    EXPECT_EQ(m_reader.RefreshSignals(), ReadStatus::End);
    EXPECT_EQ(At(0).value.tag, "DTM0");
    EXPECT_EQ(At(1).value.tag, "edited 1");
    EXPECT_EQ(At(2).value.tag, "DTM2");
    EXPECT_EQ(At(3).value.tag, "edited 3");
    EXPECT_TRUE(At(1).changed);
}

TEST_F(SignalReader, WriteRunOfTwoChangedSignals)
{
    Edit(0, "A");
    Edit(2, "C");
    std::vector<LONG> results;
    // No search for the last changed signal is needed beforehand; the run finds it itself. Key 0
    // is written (0), key 1 is passed over (3), key 2 is written with the last flag (0), and the
    // fourth tick answers 2 without visiting key 3.
    for (int tick = 0; tick < 4; ++tick)
        results.push_back(m_reader.WriteNextChanged());
    EXPECT_EQ(results, (std::vector<LONG>{0, 3, 0, 2}));
    EXPECT_EQ(m_dtm->LogOf("setSignal"),
              (std::vector<std::string>{"setSignal 200 last 0 A", "setSignal 202 last 1 C"}));
    EXPECT_EQ(m_reader.WriteNextChanged(), 2);
}

TEST_F(SignalReader, WriteAnswersOfTheDtm)
{
    struct Case {
        LONG answer;
        LONG result;
        ULONG position;
        bool stillChanged;
    };
    // Busy and an unknown answer both give 3, so only the position tells them apart: busy stays at
    // 0 to repeat the signal, the unknown one moves to 1 and leaves its signal marked. A failure
    // stays at 0 with the mark kept.
    const Case cases[] = {
        {ReadStatus::Busy, 3, 0, true},
        {ReadStatus::Failed, 1, 0, true},
        {9, 3, 1, true},  // an unknown answer moves on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Edit(0, "A");
        // The last row moves the position on, and each row needs to start at the edited signal 0.
        m_reader.m_writePosition = 0;
        m_dtm->setSignalStatuses = {c.answer};
        EXPECT_EQ(m_reader.WriteNextChanged(), c.result);
        EXPECT_EQ(m_reader.m_writePosition, c.position);
        EXPECT_EQ(At(0).changed != 0, c.stillChanged);
    }
    // Busy repeats the same signal.
    m_reader.m_writePosition = 0;
    m_dtm->ClearLog();
    m_dtm->setSignalStatuses = {ReadStatus::Busy};
    m_reader.WriteNextChanged();
    EXPECT_EQ(m_reader.WriteNextChanged(), 0);
    // Signal 0 is the only changed one here, so it carries the last flag in both attempts, unlike
    // in the run of two above.
    EXPECT_EQ(m_dtm->LogOf("setSignal"),
              (std::vector<std::string>{"setSignal 200 last 1 A", "setSignal 200 last 1 A"}));
}

TEST_F(SignalReader, DiagnosisWalkReadsEachSignalsListFromItsStartAndGoesOnWhereItStopped)
{
    m_dtm->signalList.resize(4);
    ASSERT_EQ(m_reader.ReadSignals(), ReadStatus::End);
    // A signal the DTM finds no diagnoses for (2) shows none; the walk goes on.
    m_dtm->signalDiagnoses[200] = {{ReadStatus::Record, L"Wire break"}};
    m_dtm->signalDiagnoses[201] = {{ReadStatus::End, L""}};
    m_dtm->signalDiagnoses[202] = {{ReadStatus::Failed, L""}};
    m_dtm->signalDiagnoses[203] = {{ReadStatus::Record, L"Overrange"}};
    T_SIGNAL second = At(1);
    // The old text has to go even though the DTM sends no record for this signal: its list ends at
    // once, and the diagnosis becomes empty.
    second.diagnosis = "old";
    m_reader.Signals().Set(1, second);
    // The cursor is the key where the walk goes on. From 0 it visits the four signals in order,
    // and each list starts with the first flag set.
    m_reader.m_diagnosisCursor = 0;
    EXPECT_EQ(m_reader.ReadSignalDiagnoses(), ReadStatus::End);
    EXPECT_EQ(At(0).diagnosis, "Wire break");
    EXPECT_EQ(At(1).diagnosis, "");
    EXPECT_EQ(At(2).diagnosis, "");
    EXPECT_EQ(At(3).diagnosis, "Overrange");
    EXPECT_EQ(m_dtm->LogOf("getSignalDiagnosis"),
              (std::vector<std::string>{"getSignalDiagnosis 200 first 1", "getSignalDiagnosis 201 first 1",
                                        "getSignalDiagnosis 202 first 1", "getSignalDiagnosis 203 first 1"}));

    // Busy: the walk stops, and next time goes on with the same signal's
    // read under way.
    m_reader.m_diagnosisCursor = 0;
    m_dtm->signalDiagnoses[200] = {{ReadStatus::Record, L"A"}};
    // The busy answer comes in the middle of the walk: signal 200 is finished, so the cursor stops
    // at 1.
    m_dtm->signalDiagnoses[201] = {{ReadStatus::Busy, L""}, {ReadStatus::Record, L"B"}};
    EXPECT_EQ(m_reader.ReadSignalDiagnoses(), ReadStatus::Busy);
    EXPECT_EQ(m_reader.m_diagnosisCursor, 1u);
    m_dtm->ClearLog();
    EXPECT_EQ(m_reader.ReadSignalDiagnoses(), ReadStatus::End);
    // First 0 continues the read that was under way, and signal 200 is not asked again. With first
    // 1 the DTM would be told to start the list over.
    EXPECT_EQ(m_dtm->LogOf("getSignalDiagnosis").front(), "getSignalDiagnosis 201 first 0");
    EXPECT_EQ(At(1).diagnosis, "B");
}

TEST_F(SignalReader, SignalParametersReadAndWrittenForOneSignal)
{
    m_dtm->signalParameters = {SignalParameter(1), SignalParameter(2), SignalParameter(3)};
    // 201 is the signal's handle. Its parameters get keys 0 to 2 for the handles 1 to 3.
    ASSERT_EQ(m_reader.ReadSignalParameters(201), ReadStatus::End);
    ASSERT_EQ(m_reader.SignalParameters().GetCount(), 3u);
    T_ZV7_PARAMETER entry;
    m_reader.SignalParameters().Get(0, &entry);
    EXPECT_TRUE(entry.bInsecure);
    for (ULONG key : {0u, 2u}) {
        m_reader.SignalParameters().Get(key, &entry);
        entry.changed = 1;
        m_reader.SignalParameters().Set(key, entry);
    }
    // The parameters of a signal have a write position of their own, separate from that of the
    // signals.
    m_reader.m_parameterWritePosition = 0;
    m_dtm->setSignalParameterStatuses = {ReadStatus::Busy};
    std::vector<LONG> results;
    // Trace: key 0 is busy (3) and then written (0), key 1 is unchanged (3), key 2 is written with
    // the last flag (0), and then the run is over (2). Busy and passed over look alike in the
    // results; the two log entries for handle 1 show the retry.
    for (int tick = 0; tick < 5; ++tick)
        results.push_back(m_reader.WriteNextChangedParameter(201));
    // Busy retries the same entry although its handle is the last attempt's.
    EXPECT_EQ(results, (std::vector<LONG>{3, 0, 3, 0, 2}));
    EXPECT_EQ(m_dtm->LogOf("setSignalParameter"),
              (std::vector<std::string>{"setSignalParameter 201 1 last 0", "setSignalParameter 201 1 last 0",
                                        "setSignalParameter 201 3 last 1"}));
}
