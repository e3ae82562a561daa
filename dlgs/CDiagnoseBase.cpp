/*
 * Reads a module's active diagnoses and the station state through the IBRENK_Diagnostics interface
 * that Attach registers, so Attach has to come before either read. Diagnoses go record by record
 * into a pool keyed by their position in the reading order; the station state goes into the
 * caller's record. Exceptions end here and become an ordinary answer.
 */
#include "dlgs/CDiagnoseBase.h"

#include <thread>

#include "dlgs/ReadLoop.h"
#include "platform/ui/BstrText.h"

namespace {

// State classes of the processor units and slots.
constexpr ULONG StateClasses = 3;

void TakeState(ULONG from, ULONG& to)
{
    // Values 0 to 2 are taken; 3 or more leaves the state shown before.
    if (from < StateClasses)
        to = from;
}

struct ReceivedStationState {
    T_IF_STATION_STATE r{};
    ReceivedStationState() = default;
    ~ReceivedStationState()
    {
        // SysFreeString accepts null, so a record that was never filled can be destroyed too.
        SysFreeString(r.leftStateText);
        SysFreeString(r.rightStateText);
    }
    ReceivedStationState(const ReceivedStationState&) = delete;
    ReceivedStationState& operator=(const ReceivedStationState&) = delete;
};

}  // namespace

CDiagnoseBase::~CDiagnoseBase()
{
    // An exception that left the destructor would end the program.
    try {
        m_diagnostics.Revoke();
    } catch (...) {
    }
}

bool CDiagnoseBase::Attach(IUnknown* dtm)
{
    try {
        return dtm != nullptr && m_diagnostics.Register(dtm);
    } catch (...) {
        return false;
    }
}

LONG CDiagnoseBase::ReadDiagnoses()
{
    try {
        // Keys restart at 0 with each read. Three records read into a pool of five overwrite keys
        // 0 to 2, then the loop removes 4 and 3. Any other status skips the removal, since
        // diagnoses not reached may still be active.
        ULONG key = 0;
        const LONG status = ReadRecords<ReceivedDiagnosis>(
            [this](BYTE first, T_IF_DIAGNOSIS& record, LONG& answer) {
                CComPtr<IBRENK_Diagnostics> diagnostics = Interface();
                return diagnostics ? diagnostics->getDiagnosis(0, first, &record, &answer) : E_NOINTERFACE;
            },
            [&](const T_IF_DIAGNOSIS& record) { m_diagnoses.Add(key++, ToDiagnostic(record)); });
        // Diagnoses that have gone since the last read go from the pool.
        if (status == ReadStatus::End)
            for (ULONG stale = m_diagnoses.GetCount(); stale > key; --stale)
                m_diagnoses.Remove(stale - 1);
        return status;
    } catch (...) {
        // An exception counts as busy, not as failed.
        return ReadStatus::Busy;
    }
}

bool CDiagnoseBase::ReadModuleStates(T_STATION_STATE& state)
{
    try {
        CComPtr<IBRENK_Diagnostics> diagnostics = Interface();
        ReceivedStationState record;
        // Stays Failed if the call returns S_OK without writing a status.
        LONG status = ReadStatus::Failed;
        if (!diagnostics || diagnostics->getStationState(&record.r, &status) != S_OK)
            return false;
        switch (status) {
        case ReadStatus::Record:
            state.diagnosisFlag = record.r.diagnosisFlag;
            state.changeIdFlag = record.r.changeIdFlag;
            TakeState(record.r.leftState, state.leftState);
            TakeState(record.r.rightState, state.rightState);
            for (int slot = 0; slot < ZV7_IF_SLOT_COUNT; ++slot)
                TakeState(record.r.slotState[slot], state.slotState[slot]);
            state.leftStateText = zv7::ui::ToQString(record.r.leftStateText);
            state.rightStateText = zv7::ui::ToQString(record.r.rightStateText);
            return true;
        case ReadStatus::Busy: std::this_thread::yield(); return true;
        case ReadStatus::NotReady:
        case ReadStatus::Failed: return false;
        default: return true;
        }
    } catch (...) {
        return false;
    }
}
