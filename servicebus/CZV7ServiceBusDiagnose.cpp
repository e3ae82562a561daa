/*
 * Polls a station in a chain of reads: SetCyclicRead starts the first, OnServicebusResponse
 * decodes each good answer into one shared record and starts the next. A read that would come too
 * early is held for a pacer thread, which sends it once the interval is over. Status reads keep
 * the record current, and a configuration read is put between them when the slot layout is needed.
 * GetDiagnosis and the Test methods only judge the record and the job's state. One lock guards
 * everything; the code enters it again on the same thread and holds it during event calls.
 */
#include "servicebus/CZV7ServiceBusDiagnose.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "dtmcore/CLanguageResources.h"
#include "platform/com/ComRuntime.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusSystemClock.h"
#include "servicebus/IChangeIDEvents.h"
#include "servicebus/ICommunicationError.h"
#include "servicebus/IStationChangeId.h"

#include <cstring>

namespace {

// Functions codes of the two answers.
constexpr LONG FunctionStatus = 1;
constexpr LONG FunctionConfiguration = 3;

// Bits of a central module's state byte.
constexpr BYTE StateMask = 0x07;
constexpr BYTE StateFlag = 0x08;
constexpr BYTE StateAttention = 0xC0;

// A job that waits for the download: central modules in these states.
constexpr LONG StateStandby = 2;
constexpr LONG StateBlocked = 6;
constexpr LONG StateFlagged = 5;

VARIANT_BOOL Bool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// State 5 shares class 2 with these states in the tables below, but is no fault here;
// TestCentralModuleFlag looks at it.
bool IsFault(LONG state)
{
    return state == 1 || state == 4 || state == 7;
}

}  // namespace

CZV7ServiceBusDiagnose::CZV7ServiceBusDiagnose(IChangeIDEvents* events, ICommunicationError* errors,
                                               IStationChangeId* changeId, CLanguageResources* language,
                                               IServicebusClock* clock)
    : m_events(events), m_clock(clock ? clock : &CServicebusSystemClock::Instance()), m_errors(errors),
      m_changeId(changeId), m_language(language)
{
}

CZV7ServiceBusDiagnose::~CZV7ServiceBusDiagnose()
{
    {
        // The stop flag is set under the lock, so HoldRead can start no pacer afterwards. The lock
        // is left before the wait below, because the pacer needs it to see the flag.
        CCriticalSectionLock lock(&m_lock);
        m_pacerStop = true;
        m_readHeld = false;
    }
    if (m_pacer.IsRunning()) {
        m_pacerWake.Set();
        m_pacer.Wait();
        m_pacer.Close();
    }
}

LONG CZV7ServiceBusDiagnose::PrimaryClass(LONG state)
{
    // The mask keeps the index within the eight entries for any input: 0x09 reads entry 1 and
    // gives 2.
    static constexpr LONG Classes[] = {1, 2, 1, 1, 2, 2, 1, 2};
    return Classes[state & StateMask];
}

LONG CZV7ServiceBusDiagnose::SecondaryClass(LONG state)
{
    // A secondary central module in state 0 is not there at all.
    static constexpr LONG Classes[] = {0, 2, 1, 1, 2, 2, 1, 2};
    return Classes[state & StateMask];
}

void CZV7ServiceBusDiagnose::SetAdapter(CServicebusAdapter* adapter, bool reset)
{
    CCriticalSectionLock lock(&m_lock);
    m_adapter = adapter;
    if (reset)
        m_messageArmed = true;
}

bool CZV7ServiceBusDiagnose::SetCyclicRead(bool on)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (!m_cyclic && on) {
            m_retries = ConnectRetries;
            m_connecting = true;
            // A job that is still reading or stands failed refuses the start, and polling stays
            // off.
            if (m_job.state != T_SB_READ_JOB::IDLE)
                return false;
            m_diagnosis.invalid = 1;
            m_nextReadIsStatus = true;
            // On before the read goes out, so that an answer handed back on
            // this very thread finds the polling running; off again when
            // the read was not taken.
            m_cyclic = true;
            // True also when the read is only held for the pacer.
            if (StartNextRead())
                return true;
            m_cyclic = false;
            return false;
        }
        if (!m_cyclic) {
            m_diagnosis.invalid = 1;
            return true;
        }
        // Reached while polling is on, both for switching off and for a repeated on. The repeated
        // on keeps the running job, but invalidates the record and has the configuration read
        // again.
        m_retries = 0;
        m_connecting = false;
        if (!on) {
            // Idle at once, so that a later start is not refused. A good answer still under way
            // finds polling off and is not decoded.
            m_job.state = T_SB_READ_JOB::IDLE;
            m_readHeld = false;
        }
        m_diagnosis.invalid = 1;
        m_forceConfiguration = true;
        m_cyclic = on;
        return true;
    } catch (...) {
        return false;
    }
}

bool CZV7ServiceBusDiagnose::GetDiagnosis(T_KPX_DIAGNOSIS* record, LONG* status)
{
    LONG result = StatusFailed;
    try {
        CCriticalSectionLock lock(&m_lock);
        // A failure goes before the record. With polling off the record is delivered even if it is
        // invalid; with polling on an invalid one gives StatusPending. The outcome is only in
        // status, as the method returns true in every case.
        if (m_job.TakeFailure()) {
            result = StatusFailed;
        } else if (IsValid() || !m_cyclic) {
            m_diagnosis.cyclic = m_cyclic ? 1 : 0;
            if (record)
                *record = m_diagnosis;
            result = StatusDelivered;
        } else {
            result = StatusPending;
        }
    } catch (...) {
        result = StatusFailed;
    }
    if (status)
        *status = result;
    return true;
}

bool CZV7ServiceBusDiagnose::IsDiagnosisPending(BYTE* pending)
{
    if (!pending)
        return false;
    CCriticalSectionLock lock(&m_lock);
    *pending = m_cyclic && m_diagnosis.invalid == 1 ? 1 : 0;
    return true;
}

HRESULT CZV7ServiceBusDiagnose::TestCentralModuleState(SHORT kind, VARIANT_BOOL* result)
{
    if (!result)
        return S_OK;
    try {
        CCriticalSectionLock lock(&m_lock);
        bool allowed = false;
        // State 2 is asked before state 6: with one module in state 2 and the other in 6, kind -1
        // is still allowed and other kinds are not.
        if (!m_cyclic)
            allowed = true;
        else if (!IsValid())
            allowed = false;
        else if (m_diagnosis.primaryState == StateStandby || m_diagnosis.secondaryState == StateStandby)
            allowed = kind == -1;
        else
            allowed = m_diagnosis.primaryState != StateBlocked && m_diagnosis.secondaryState != StateBlocked;
        *result = Bool(allowed);
    } catch (...) {
        *result = VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT CZV7ServiceBusDiagnose::TestSlotStates(VARIANT_BOOL* result)
{
    if (!result)
        return S_OK;
    try {
        CCriticalSectionLock lock(&m_lock);
        bool error = false;
        if (!m_cyclic) {
            error = false;
        } else if (!IsValid()) {
            // Polling without a valid record counts as an error, so that unknown slots do not pass
            // as good ones.
            error = true;
        } else {
            for (LONG state : m_diagnosis.slotStates)
                error = error || state == 2;
        }
        *result = Bool(error);
    } catch (...) {
        *result = VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT CZV7ServiceBusDiagnose::TestCentralModuleFault(VARIANT_BOOL* result)
{
    if (!result)
        return S_OK;
    try {
        CCriticalSectionLock lock(&m_lock);
        bool fault = false;
        // Without a valid record, a read under way is not yet a fault; it becomes one when m_lost
        // is set.
        if (!m_cyclic)
            fault = false;
        else if (IsValid())
            fault = IsFault(m_diagnosis.primaryState) || IsFault(m_diagnosis.secondaryState);
        else
            fault = m_job.state == T_SB_READ_JOB::IDLE || m_lost;
        *result = Bool(fault);
    } catch (...) {
        *result = VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT CZV7ServiceBusDiagnose::TestCentralModuleFlag(VARIANT_BOOL* result)
{
    if (!result)
        return S_OK;
    try {
        CCriticalSectionLock lock(&m_lock);
        // The bit counts only together with state 5: 0x0D is flagged, 0x0C (state 4) and 0x05 (bit
        // not set) are not.
        auto flagged = [](BYTE stateByte, LONG state) { return (stateByte & StateFlag) != 0 && state == StateFlagged; };
        *result = Bool(m_cyclic && (flagged(m_diagnosis.primaryStateByte, m_diagnosis.primaryState) ||
                                    flagged(m_diagnosis.secondaryStateByte, m_diagnosis.secondaryState)));
    } catch (...) {
        *result = VARIANT_FALSE;
    }
    return S_OK;
}

bool CZV7ServiceBusDiagnose::StartNextRead()
{
    CCriticalSectionLock lock(&m_lock);
    if (!m_adapter)
        return false;
    // A held read already stands for the next one; a second would double the chain.
    if (m_readHeld)
        return true;
    // The unsigned difference survives the counter's wrap: queued at 0xFFFFFFF0 and now 0x10 gives
    // 32 ms. If no pacer can be started, the read goes out early instead of being lost.
    if (m_anyRead && m_clock->GetTickCount() - m_readQueued < ReadIntervalMs && HoldRead()) {
        // A held read counts as under way, so that callers do not take the pause for an idle job.
        m_job.state = T_SB_READ_JOB::READING;
        return true;
    }
    return SendNextRead();
}

bool CZV7ServiceBusDiagnose::SendNextRead()
{
    CCriticalSectionLock lock(&m_lock);
    if (!m_adapter)
        return false;
    // Stamped before the start, because the answer may come back on this thread and FailedAnswer
    // measures from this time.
    m_readQueued = m_clock->GetTickCount();
    m_anyRead = true;
    // A configuration read needs a status read sent before it while the need was known. After a
    // changed id the order is therefore: status, configuration, status.
    if (m_nextReadIsStatus || !m_configurationNeeded) {
        if (m_job.Start(m_adapter, this, ReadStatus)) {
            if (m_configurationNeeded)
                m_nextReadIsStatus = false;
            return true;
        }
    } else if (m_job.Start(m_adapter, this, ReadConfiguration)) {
        m_nextReadIsStatus = true;
        return true;
    }
    // A refused start is fully reported here. Callers therefore call HandleJobError themselves
    // only when the adapter is missing, the one failure that returns before this point.
    HandleJobError();
    return false;
}

bool CZV7ServiceBusDiagnose::HoldRead()
{
    // Under the lock.
    if (m_pacerStop)
        return false;
    // Started with the first held read; the thread then stays until the destructor stops it.
    if (!m_pacer.IsRunning()) {
        const Corvel::Delegate1<CZV7ServiceBusDiagnose, void, void*> work(this, &CZV7ServiceBusDiagnose::PacerThread);
        if (!m_pacer.Start(work, nullptr))
            return false;
    }
    m_readHeld = true;
    // Without a held read the pacer waits with no time limit, so it must be woken to work out the
    // remaining time.
    m_pacerWake.Set();
    return true;
}

void CZV7ServiceBusDiagnose::PacerThread(void* /*unused*/)
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HANDLE wake = m_pacerWake.GetHandle();
    for (;;) {
        DWORD wait = INFINITE;
        try {
            CCriticalSectionLock lock(&m_lock);
            if (m_pacerStop)
                break;
            if (m_readHeld) {
                const DWORD since = m_clock->GetTickCount() - m_readQueued;
                if (since >= ReadIntervalMs) {
                    // Cleared before sending: an answer on this thread may ask for the next read,
                    // and StartNextRead would take the old flag for a read already held.
                    m_readHeld = false;
                    // Polling that was switched off meanwhile dropped the read.
                    if (m_cyclic && !SendNextRead() && !m_adapter)
                        HandleJobError();
                    // Goes round again instead of waiting, since sending may already have left a
                    // new held read.
                    continue;
                }
                // Only the rest is waited for: 300 ms into an interval of 1000, for example,
                // leaves 700. An early wake just works it out again.
                wait = ReadIntervalMs - since;
            }
        } catch (...) {
        }
        // Waits with the lock released, so that answers and the destructor can get in.
        m_clock->WaitForEvents(1, &wake, wait);
    }
    // S_FALSE is a success too and needs its matching call; a failed initialization must not get
    // one.
    if (SUCCEEDED(apartment))
        CoUninitialize();
}

void CZV7ServiceBusDiagnose::OnServicebusResponse(T_SB_JOB job)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (job.status == T_SB_JOB::StatusGood) {
            if (!m_cyclic) {
                m_job.state = T_SB_READ_JOB::IDLE;
                m_messageArmed = true;
                return;
            }
            // The length is checked here because DecodeStationStatus reads bytes 0 to 6 without
            // asking.
            if (job.functionCode == FunctionStatus && job.telegram.count >= StatusLength)
                DecodeStationStatus(job);
            else if (job.functionCode == FunctionConfiguration)
                DecodeModuleConfiguration(job);
            else
                // Another answer, or a status answer too short to hold a status.
                HandleJobError();
            // A failed job ends the chain: no further read is started.
            if (m_job.state == T_SB_READ_JOB::FAILED)
                return;
            if (StartNextRead())
                m_messageArmed = true;
            else if (!m_adapter)
                HandleJobError();
            return;
        }
        // Only a missing answer gets retries; an error code from the station fails the job at
        // once.
        if (job.status == T_SB_JOB::StatusNoAnswer) {
            FailedAnswer(job);
            return;
        }
        // The station's error code.
        HandleJobError();
    } catch (...) {
    }
}

void CZV7ServiceBusDiagnose::FailedAnswer(const T_SB_JOB& job)
{
    // The retries are not touched. A status read goes out first, because m_nextReadIsStatus was
    // set when the lost read was started.
    if (job.functionCode == FunctionConfiguration) {
        // A lost configuration read is simply asked again.
        if (!StartNextRead() && !m_adapter)
            HandleJobError();
        return;
    }
    if (m_retries > 0 && m_cyclic) {
        // A read the link's own time limit ended is not asked again: the
        // next one would wait as long, for the same silent station.
        const bool linkTimedOut = m_clock->GetTickCount() - m_readQueued >= LinkLimitMs;
        // With 3 retries left, quick failures count 2, 1, 0 and each asks for another read; the
        // last one also falls through to the report. A timed-out read goes to 0 directly.
        m_retries = linkTimedOut ? 0 : m_retries - 1;
        if (!linkTimedOut && !StartNextRead() && !m_adapter)
            HandleJobError();
        if (m_retries > 0)
            return;
        // The station never answered while connecting: tell the user once,
        // and report the loss; the read just queued (after quick failures)
        // stays outstanding.
        if (m_connecting) {
            if (m_messageArmed && m_language) {
                // A false claim suppresses the text, but the message is disarmed either way and
                // not tried again until it is armed.
                if (!m_events || m_events->ClaimNoConnectionMessage())
                    m_language->sendOnErrorMessage(TextNoConnection);
                m_messageArmed = false;
            }
            m_connecting = false;
        }
        // Nothing outstanding after a timed-out read: the job is idle.
        if (linkTimedOut)
            m_job.state = T_SB_READ_JOB::IDLE;
        ReportError(TextRetriesExhausted);
        // Refilled, so that a further failure of the outstanding read starts a new round instead
        // of counting as a station that had answered before.
        m_retries = ConnectRetries;
        if (m_events)
            m_events->SetCommunicationFault(true);
        m_lost = true;
        return;
    }
    // The station answered before and stopped: polling ends here.
    ReportError(TextStationLost);
    if (m_events)
        m_events->SetCommunicationFault(true);
    m_lost = true;
    m_job.state = T_SB_READ_JOB::IDLE;
}

void CZV7ServiceBusDiagnose::DecodeStationStatus(const T_SB_JOB& job)
{
    CCriticalSectionLock lock(&m_lock);
    const BYTE* data = job.telegram.data;
    m_diagnosis.primaryStateByte = data[0];
    m_diagnosis.secondaryStateByte = data[1];
    // One byte carries three things: 0x4D holds state 5, the flag 0x08, and with 0x40 a bit of the
    // attention mask.
    m_diagnosis.primaryState = data[0] & StateMask;
    m_diagnosis.secondaryState = data[1] & StateMask;
    m_diagnosis.primaryClass = PrimaryClass(m_diagnosis.primaryState);
    m_diagnosis.secondaryClass = SecondaryClass(m_diagnosis.secondaryState);
    // The station sends its change id most significant byte first.
    m_diagnosis.changeId = static_cast<USHORT>((data[2] << 8) | data[3]);
    m_diagnosis.attention = ((data[0] | data[1]) & StateAttention) != 0 ? 1 : 0;
    // Joined low byte first, unlike the change id. A data[4] of 0x04 sets bit 2, which
    // UpdateSlotStates reads for slot 2.
    m_moduleErrorBits =
        static_cast<DWORD>(data[4]) | (static_cast<DWORD>(data[5]) << 8) | (static_cast<DWORD>(data[6]) << 16);
    // Skipped while a new configuration is due, as the error bits would be matched to the old
    // slots; DecodeModuleConfiguration catches up.
    if (!m_configurationNeeded)
        UpdateSlotStates();
    // An answer that arrives when the job is no longer reading must not make the record valid.
    if (m_job.state == T_SB_READ_JOB::READING) {
        m_diagnosis.invalid = 0;
        m_diagnosis.valid = 1;
    }
    // While the configuration is already needed no comparison is made, so one change raises one
    // event even if more status answers come first.
    if (!m_configurationNeeded && m_diagnosis.changeId != m_configurationChangeId) {
        m_configurationNeeded = true;
        if (m_events)
            m_events->OnChangeIDChanged();
    }
    // From a good status on no retries are left, so the next unanswered status read counts as a
    // lost station.
    m_retries = 0;
    m_connecting = false;
    // Comes after the comparison, so that forcing alone raises no change event.
    if (m_forceConfiguration) {
        m_configurationNeeded = true;
        m_forceConfiguration = false;
    }
    if (m_events)
        m_events->OnDiagnosisRead();
    // The keeper takes the two bytes low byte first and exchanges them itself.
    if (m_changeId)
        m_changeId->SetStationChangeId(static_cast<USHORT>(data[2] | (data[3] << 8)));
    if (m_events)
        m_events->SetCommunicationFault(false);
    m_lost = false;
}

void CZV7ServiceBusDiagnose::DecodeModuleConfiguration(const T_SB_JOB& job)
{
    CCriticalSectionLock lock(&m_lock);
    const unsigned int length = job.telegram.count;
    // A header that is not there counts as too many records.
    const unsigned int records =
        length < ConfigurationHeader ? ZV7_KPX_SLOT_COUNT + 1 : (length - ConfigurationHeader) / ConfigurationRecord;
    // With too many records the old configuration stays, yet the read counts as done and is not
    // repeated until the id changes or a reread is forced.
    if (records <= ZV7_KPX_SLOT_COUNT) {
        m_moduleCount = records;
        std::memcpy(m_configuration, job.telegram.data, sizeof(m_configuration));
        UpdateSlotStates();
    }
    m_configurationNeeded = false;
    // Ties the configuration to the id of the last decoded status; a different id later requests a
    // new one.
    m_configurationChangeId = m_diagnosis.changeId;
}

void CZV7ServiceBusDiagnose::UpdateSlotStates()
{
    for (unsigned int slot = 1; slot <= ZV7_KPX_SLOT_COUNT; ++slot) {
        LONG state = 0;
        // Slots and error bits count from 1, records from 0: slot 3 uses record 2, bit 3 (0x08)
        // and slotStates[2]. A slot past the records or with a zero first byte stays 0, even if
        // its error bit is set.
        if (slot - 1 < m_moduleCount && m_configuration[ConfigurationHeader + ConfigurationRecord * (slot - 1)] != 0)
            state = (m_moduleErrorBits & (1u << slot)) != 0 ? 2 : 1;
        m_diagnosis.slotStates[slot - 1] = state;
    }
}

void CZV7ServiceBusDiagnose::HandleJobError()
{
    CCriticalSectionLock lock(&m_lock);
    m_diagnosis.valid = 0;
    m_diagnosis.invalid = 1;
    // Job and record are changed before the report, so that a receiver asking back already finds
    // the failure.
    m_job.Fail();
    ReportError(TextJobFailed);
}

// Runs with the lock held, so the receiver must not wait for another thread that uses this object.
void CZV7ServiceBusDiagnose::ReportError(const wchar_t* text)
{
    if (!m_errors)
        return;
    CComBSTR message(text);
    m_errors->OnCommunicationError(message);
}
