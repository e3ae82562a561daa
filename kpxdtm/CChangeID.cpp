/*
 * Hands out the change id in two steps: GetNewChangeId remembers the current id, makes the next
 * one and marks it pending, and Commit then keeps it or restores the remembered one. Until that
 * Commit, a second GetNewChangeId fails. IsChanged weighs the current id against the diagnosis
 * record and the value last given to SetStationChangeId. The ids and the pending flag are shared
 * between threads and touched only under m_lock.
 */
#include "kpxdtm/CChangeID.h"

#include "dtmcore/StreamIO.h"
#include "kpxdtm/IKPXDiagnosisSource.h"

namespace {

constexpr SHORT Yes = -1;
constexpr SHORT No = 0;
constexpr LONG StatusDelivered = 1;
constexpr LONG StatusReading = 3;

}  // namespace

CChangeID::CChangeID(IKPXDiagnosisSource* diagnosis) : m_diagnosis(diagnosis) { }

CChangeID::~CChangeID() = default;

HRESULT CChangeID::Commit(SHORT accept)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_pending)
        return E_FAIL;
    if (accept == Yes) {
        m_committed = m_current;
    } else {
        // A refused id is made again next time: from 1 the new id is 3, the refusal restores 1,
        // and the next call gives 3 once more.
        m_current = m_previous;
        m_committed = m_previous;
    }
    m_pending = false;
    return S_OK;
}

HRESULT CChangeID::GetNewChangeId(SHORT force, USHORT* id)
{
    if (!id)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pending)
        return E_FAIL;
    // Saved before the step below overwrites it. An odd id grows by 2, an even one by 1: 1 gives
    // 3, 4 gives 5, and 65535 wraps to 1.
    m_previous = m_current;
    // Every id made is odd, so that 0 and the even ids never reach the station.
    if (force == Yes || m_current == m_committed)
        m_current = static_cast<USHORT>(m_current + ((m_current & 1) ? 2 : 1));
    m_pending = true;
    *id = Exchange(m_current);
    return S_OK;
}

HRESULT CChangeID::IsChanged(SHORT* consistent, SHORT* reading)
{
    if (!consistent || !reading)
        return E_POINTER;
    T_KPX_DIAGNOSIS diagnosis;
    LONG status = 0;
    // Asked before this object's lock is taken (lock order above).
    if (!m_diagnosis || !m_diagnosis->GetDiagnosis(&diagnosis, &status)) {
        *consistent = No;
        return S_OK;
    }
    // A record with cyclic 0 counts as consistent whatever its status or id.
    if (diagnosis.cyclic == 0) {
        *consistent = Yes;
        *reading = No;
        return S_OK;
    }
    if (status == StatusDelivered && diagnosis.valid == 1) {
        // With m_current 3, a reported 3 or 768 matches. While an id is pending, every report
        // does.
        std::lock_guard<std::mutex> hold(m_lock);
        // Both byte orders: a project saved while the id was kept the other
        // way round still matches its station.
        const bool equal = diagnosis.changeId == m_current || Exchange(diagnosis.changeId) == m_current ||
                           m_station == m_current || m_pending;
        *consistent = equal ? Yes : No;
        *reading = No;
        return S_OK;
    }
    if (status == StatusReading) {
        *consistent = No;
        *reading = Yes;
        return S_OK;
    }
    *consistent = No;
    return S_OK;
}

void CChangeID::SetStationChangeId(USHORT value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_station = Exchange(value);
}

void CChangeID::SetChangeId(USHORT value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_current = m_committed = m_previous = Exchange(value);
}

bool CChangeID::GetChangeId(USHORT* out) const
{
    if (!out)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    *out = Exchange(m_current);
    return true;
}

void CChangeID::AdoptStationChangeId()
{
    T_KPX_DIAGNOSIS diagnosis;
    LONG status = 0;
    if (!m_diagnosis || !m_diagnosis->GetDiagnosis(&diagnosis, &status))
        return;
    if (status != StatusDelivered || diagnosis.cyclic != 1 || diagnosis.valid != 1)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    // The record's number as the station sent it: a download after this
    // writes back the bytes the station reported.
    m_current = m_committed = m_previous = diagnosis.changeId;
}

bool CChangeID::Save(IStream* stream) const
{
    // Copied under the lock, so that the stream is written without holding it.
    USHORT current = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        current = m_current;
    }
    const BYTE bytes[StreamBytes] = {static_cast<BYTE>(current), static_cast<BYTE>(current >> 8)};
    return WriteExactly(stream, bytes, StreamBytes);
}

bool CChangeID::Load(IStream* stream)
{
    BYTE bytes[StreamBytes] = {};
    if (!ReadExactly(stream, bytes, StreamBytes))
        return false;
    // Locked only once both bytes are in, so a slow stream blocks no other caller. Bytes 3 and 1
    // give 259.
    std::lock_guard<std::mutex> hold(m_lock);
    m_current = m_committed = static_cast<USHORT>(bytes[0] | bytes[1] << 8);
    return true;
}
