// The diagnosis reader against the scripted DTM: the pool follows the
// diagnoses active now, busy restarts, and the station state takes only the
// values it knows.
#include <gtest/gtest.h>

#include "dlgs/CDiagnoseBase.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"

using namespace dlgstest;

namespace {

// Sets only what the tests compare; the other fields keep the defaults of the structure.
T_DIAGNOSTIC Diagnosis(const QString& name, E_IF_ZV7_ICON icon)
{
    T_DIAGNOSTIC d;
    d.name = name;
    d.icon = icon;
    return d;
}

// Each test scripts m_dtm, lets m_reader read from it and then looks at the reader's pool. The
// reader is attached in SetUp, before any read.
class DiagnosisReader : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        m_dtm = new FakeBrenkDtm;
        ASSERT_TRUE(m_reader.Attach(static_cast<IDtm*>(m_dtm.p)));
    }
    std::vector<QString> Names()
    {
        std::vector<QString> names;
        ULONG key = 0;
        T_DIAGNOSTIC d;
        // With false the walk starts at the first entry, with true it goes on from the key of the
        // last one, so key must be passed on unchanged. The key is put before the name to make a
        // gap or a leftover entry visible.
        for (bool more = m_reader.Diagnoses().GetNextByKey(false, &key, &d); more;
             more = m_reader.Diagnoses().GetNextByKey(true, &key, &d))
            names.push_back(QString::number(key) + ":" + d.name);
        return names;
    }

    CComPtr<FakeBrenkDtm> m_dtm;
    CDiagnoseBase m_reader;
};

}  // namespace

TEST_F(DiagnosisReader, PoolHoldsExactlyTheDiagnosesOfTheLastCompleteRead)
{
    m_dtm->diagnoses = {Diagnosis("Wire break", E_IF_ZV7_ICON_FAILURE), Diagnosis("Simulation", E_IF_ZV7_ICON_FUNCTIONAL_CHECK),
                        Diagnosis("Overrange", E_IF_ZV7_ICON_OFF_SPECIFICATION)};
    // One call takes in the whole list and ends with End; the caller does not loop over the single
    // diagnoses.
    EXPECT_EQ(m_reader.ReadDiagnoses(), ReadStatus::End);
    EXPECT_EQ(Names(), (std::vector<QString>{"0:Wire break", "1:Simulation", "2:Overrange"}));

    // Two of them have gone: keys 1 and 2 are gone as well.
    m_dtm->diagnoses = {Diagnosis("Maintenance", E_IF_ZV7_ICON_MAINTENANCE_REQUIRED)};
    EXPECT_EQ(m_reader.ReadDiagnoses(), ReadStatus::End);
    EXPECT_EQ(Names(), std::vector<QString>{"0:Maintenance"});
    T_DIAGNOSTIC only;
    m_reader.Diagnoses().Get(0, &only);
    // Key 0 was in use before, so this shows that the entry was replaced as a whole and not only
    // its name.
    EXPECT_EQ(only.icon, E_IF_ZV7_ICON_MAINTENANCE_REQUIRED);

    // Busy: the pool keeps what it had, and the next read starts with the
    // first-call flag.
    m_dtm->diagnoses = {Diagnosis("A", E_IF_ZV7_ICON_FAILURE), Diagnosis("B", E_IF_ZV7_ICON_FAILURE)};
    // Every getDiagnosis call now answers busy, until the reset below.
    m_dtm->diagnosisScript.always = ReadStatus::Busy;
    EXPECT_EQ(m_reader.ReadDiagnoses(), ReadStatus::Busy);
    EXPECT_EQ(Names(), std::vector<QString>{"0:Maintenance"});
    m_dtm->diagnosisScript.always.reset();
    // Emptied so that the first entry in the log is the first call after the busy read.
    m_dtm->ClearLog();
    EXPECT_EQ(m_reader.ReadDiagnoses(), ReadStatus::End);
    EXPECT_EQ(m_dtm->LogOf("getDiagnosis").front(), "getDiagnosis first 1");
    EXPECT_EQ(Names(), (std::vector<QString>{"0:A", "1:B"}));

    // A failed call or a refusal leaves the pool.
    m_dtm->diagnosisScript.result = E_FAIL;
    // Two ways to fail, with the same status for the caller: here the call itself returns an
    // error, below it succeeds but answers Failed.
    EXPECT_EQ(m_reader.ReadDiagnoses(), ReadStatus::Failed);
    m_dtm->diagnosisScript.result = S_OK;
    m_dtm->diagnosisScript.before = {ReadStatus::Failed};
    EXPECT_EQ(m_reader.ReadDiagnoses(), ReadStatus::Failed);
    EXPECT_EQ(Names(), (std::vector<QString>{"0:A", "1:B"}));
}

TEST_F(DiagnosisReader, StationStateTakesOnlyKnownStates)
{
    T_STATION_STATE page;
    // Values other than zero are set beforehand, so a field that was left alone can be told from
    // one that was cleared. The DTM offers 5 for the left state and 3 for slot 4; the page keeps
    // its 1 and 2.
    page.slotState[4] = 2;
    page.leftState = 1;
    m_dtm->stationState.changeIdFlag = 1;
    m_dtm->stationState.leftState = 5;  // unknown: left as it was
    m_dtm->stationState.rightState = 2;
    m_dtm->stationState.rightStateText = "Stop";
    m_dtm->stationState.slotState[0] = 1;
    m_dtm->stationState.slotState[4] = 3;  // unknown: left as it was
    EXPECT_TRUE(m_reader.ReadModuleStates(page));
    EXPECT_EQ(page.changeIdFlag, 1);
    EXPECT_EQ(page.leftState, 1u);
    EXPECT_EQ(page.rightState, 2u);
    EXPECT_EQ(page.rightStateText, "Stop");
    EXPECT_EQ(page.slotState[0], 1u);
    EXPECT_EQ(page.slotState[4], 2u);

    struct Case {
        LONG status;
        bool result;
    };
    // Busy and the unlisted status 6 count as success, Failed and NotReady do not. In none of the
    // four is the page filled: the DTM offers 0 for the right state, and the page keeps the 2 from
    // the read above. A true result therefore does not mean new values.
    for (const Case& c : {Case{ReadStatus::Busy, true}, Case{ReadStatus::Failed, false},
                          Case{ReadStatus::NotReady, false}, Case{6, true}}) {
        SCOPED_TRACE(c.status);
        m_dtm->stationStatuses = {c.status};
        m_dtm->stationState.rightState = 0;
        EXPECT_EQ(m_reader.ReadModuleStates(page), c.result);
        EXPECT_EQ(page.rightState, 2u);
    }
}
