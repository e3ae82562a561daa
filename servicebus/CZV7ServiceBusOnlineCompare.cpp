/*
 * Keeps copies of two station answers and compares them with the project on request. StartNextRead
 * sends the parameter read and then the configuration read; OnServicebusResponse stores each
 * answer and calls it again, and the configuration answer ends the pair by clearing m_stale.
 * SetActive, Refresh and PrepareCopy can start such a pair, while MarkStale only notes that one is
 * due. Compare sends nothing, so a caller asks PrepareCopy first whether the copy is current.
 * StartNextRead and Invalidate take no lock themselves and expect m_lock to be held.
 */
#include "servicebus/CZV7ServiceBusOnlineCompare.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/IOnlineCompareChecks.h"

#include <cstring>

namespace {

// These codes arrive in the answers and differ from the read kinds passed to the adapter: read
// kind 0 comes back as code 4, read kind 2 as code 2.
constexpr LONG FunctionConfiguration = 2;
constexpr LONG FunctionConfigurationRead = 3;
constexpr LONG FunctionParameters = 4;
constexpr LONG FunctionOrderNumbers = 7;

}  // namespace

CZV7ServiceBusOnlineCompare::CZV7ServiceBusOnlineCompare(IOnlineCompareChecks* const* checks) : m_checks(checks) { }

CZV7ServiceBusOnlineCompare::~CZV7ServiceBusOnlineCompare() = default;

void CZV7ServiceBusOnlineCompare::SetAdapter(CServicebusAdapter* adapter)
{
    CCriticalSectionLock lock(&m_lock);
    m_adapter = adapter;
}

bool CZV7ServiceBusOnlineCompare::SetActive(bool on)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (!m_active && on) {
            // An earlier job that has not gone back to idle blocks the switch; the object stays
            // off and the caller has to try again.
            if (m_job.state != T_SB_READ_JOB::IDLE)
                return false;
            m_parametersReceived = false;
            m_configurationReceived = false;
            m_nextIsParameters = true;
            // On before the read goes out, so that an answer handed back on
            // this thread is kept; off again when the read was refused.
            m_active = true;
            if (StartNextRead())
                return true;
            m_active = false;
            return false;
        }
        // Switching off also frees the job for the next activation, and the stale mark makes that
        // activation read both answers again. Switching on while already on only sets the mark and
        // sends nothing.
        if (m_active) {
            if (!on)
                m_job.state = T_SB_READ_JOB::IDLE;
            m_stale = true;
        }
        m_active = on;
        return true;
    } catch (...) {
        return false;
    }
}

void CZV7ServiceBusOnlineCompare::Refresh()
{
    try {
        CCriticalSectionLock lock(&m_lock);
        // A refresh already under way is not asked for twice.
        if (m_stale)
            return;
        // The mark stays until the configuration answer clears it, so further calls during the
        // pair return above. While off, only the mark is set and the next activation does the
        // reading.
        m_stale = true;
        m_nextIsParameters = true;
        if (m_active)
            StartNextRead();
    } catch (...) {
    }
}

CZV7ServiceBusOnlineCompare::E_COPY CZV7ServiceBusOnlineCompare::PrepareCopy()
{
    try {
        CCriticalSectionLock lock(&m_lock);
        // A failure is reported by the comparison itself.
        if (m_job.state == T_SB_READ_JOB::FAILED)
            return E_COPY::Current;
        // Stale is tested before the received flags, because those may still be set from the
        // previous pair. With a read in flight no second one is sent.
        if (m_stale) {
            if (!m_active)
                return E_COPY::NeedsActivation;
            if (m_inFlight)
                return E_COPY::Reading;
            // A refused read fails the job: the comparison reports it.
            return StartNextRead() ? E_COPY::Reading : E_COPY::Current;
        }
        if (m_parametersReceived && m_configurationReceived)
            return E_COPY::Current;
        return m_inFlight ? E_COPY::Reading : E_COPY::NotRead;
    } catch (...) {
        return E_COPY::Current;
    }
}

void CZV7ServiceBusOnlineCompare::MarkStale()
{
    try {
        CCriticalSectionLock lock(&m_lock);
        m_stale = true;
        m_nextIsParameters = true;
    } catch (...) {
    }
}

// A stale copy sends kind 0, its answer leads to kind 2, and the answer to that clears m_stale, so
// the third call sends nothing and returns true. False means no adapter or a refused read; only
// the refused read has invalidated the copy by then.
bool CZV7ServiceBusOnlineCompare::StartNextRead()
{
    if (!m_adapter)
        return false;
    if (!m_stale)
        return true;
    const unsigned int kind = m_nextIsParameters ? ReadParameters : ReadConfiguration;
    // In flight before it goes: an answer handed back on this thread clears it.
    m_inFlight = true;
    if (m_job.Start(m_adapter, this, kind)) {
        m_nextIsParameters = !m_nextIsParameters;
        return true;
    }
    m_inFlight = false;
    Invalidate();
    return false;
}

// Drops both answers at once, since a comparison needs the pair, and records the failure, which
// Compare reports as offline. The stale mark lets a later read replace them.
void CZV7ServiceBusOnlineCompare::Invalidate()
{
    m_parametersReceived = false;
    m_configurationReceived = false;
    m_job.Fail();
    m_stale = true;
}

void CZV7ServiceBusOnlineCompare::OnServicebusResponse(T_SB_JOB job)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        m_inFlight = false;
        if (job.status == T_SB_JOB::StatusGood) {
            // Switched off while the read was on its way: the answer is dropped and the job is
            // free again for SetActive.
            if (!m_active) {
                m_job.state = T_SB_READ_JOB::IDLE;
                return;
            }
            const ULONG length = job.telegram.count;
            switch (job.functionCode) {
            case FunctionParameters:
                std::memcpy(m_parameters, job.telegram.data, sizeof(m_parameters));
                m_parameterLength = length;
                m_parametersReceived = true;
                break;
            case FunctionConfiguration:
                std::memcpy(m_configuration, job.telegram.data, sizeof(m_configuration));
                m_configurationLength = length;
                m_configurationReceived = true;
                m_stale = false;
                break;
            case FunctionOrderNumbers: break;
            default: Invalidate(); break;
            }
            // A refused read has already called Invalidate inside StartNextRead; only a missing
            // adapter leaves that to be done here.
            if (m_job.state != T_SB_READ_JOB::FAILED && !StartNextRead() && !m_adapter)
                Invalidate();
            return;
        }
        if (job.status == T_SB_JOB::StatusNoAnswer) {
            if (job.functionCode == FunctionConfigurationRead) {
                if (!StartNextRead() && !m_adapter)
                    Invalidate();
            } else {
                // No answer: the pair stops here, the copy as it was.
                m_job.state = T_SB_READ_JOB::IDLE;
            }
            return;
        }
        // The station's error code.
        Invalidate();
    } catch (...) {
    }
}

bool CZV7ServiceBusOnlineCompare::CompareModuleParameters(LONG* textId)
{
    return Compare(E_COMPARE::Parameters, 0, textId);
}

bool CZV7ServiceBusOnlineCompare::CompareSlotParameters(LONG slot, LONG* textId)
{
    return Compare(E_COMPARE::Slot, slot, textId);
}

bool CZV7ServiceBusOnlineCompare::CompareConfiguration(LONG* textId)
{
    return Compare(E_COMPARE::Configuration, 0, textId);
}

bool CZV7ServiceBusOnlineCompare::Compare(E_COMPARE kind, LONG slot, LONG* textId)
{
    // The checks write into a copy of the caller's text id, which goes back
    // whole: a check that leaves it alone leaves it as the caller had it.
    LONG text = textId ? *textId : 0;
    bool written = false;
    bool result = false;
    try {
        CCriticalSectionLock lock(&m_lock);
        // Tested first because Invalidate also clears both received flags: the next branch would
        // swallow the failure without a text.
        if (m_job.TakeFailure()) {
            text = TextOffline;
            written = true;
        } else if (!m_parametersReceived || !m_configurationReceived) {
            // Nothing to compare yet: no verdict, no text.
        } else if (kind == E_COMPARE::Slot && (slot < FirstSlot || slot > LastSlot)) {
            text = TextIndexError;
            written = true;
        } else if (IOnlineCompareChecks* checks = m_checks ? *m_checks : nullptr) {
            written = true;
            switch (kind) {
            case E_COMPARE::Parameters:
                // The support check runs first and a false result skips the comparison, so its
                // text is the one returned.
                result = checks->CheckExtendedParameterSupport(m_configuration, m_configurationLength, &text) &&
                         checks->CompareModuleParameters(m_configuration, m_configurationLength, m_parameters,
                                                         m_parameterLength, &text);
                break;
            case E_COMPARE::Slot:
                result = checks->CheckSlotExtendedSupport(slot, m_configuration, m_configurationLength, &text) &&
                         checks->CompareSlotParameters(slot, m_configuration, m_configurationLength, m_parameters,
                                                       m_parameterLength, &text);
                break;
            case E_COMPARE::Configuration:
                result = checks->CheckExtendedParameterSupport(m_configuration, m_configurationLength, &text) &&
                         checks->CheckModulesMatchProject(m_configuration, m_configurationLength, &text);
                break;
            }
        }
    } catch (...) {
        result = false;
        text = TextOffline;
        written = true;
    }
    if (written && textId)
        *textId = text;
    return result;
}
