/*
 * Serves the live list from stored records that one read refills together. GetHLL works as a poll:
 * it hands out a slot's record while that is valid, otherwise starts a read and answers pending
 * until OnServicebusResponse has stored the new list or failed the job. Both take m_lock before
 * they touch the job or the records.
 */
#include "servicebus/CZV7ServiceBusHLL.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "servicebus/CServicebusAdapter.h"

namespace {

// The code an answer carries, not the read kind: the list is asked for with ReadLiveList, 7, and
// comes back as 6.
constexpr LONG FunctionLiveList = 6;

}  // namespace

CZV7ServiceBusHLL::CZV7ServiceBusHLL() = default;

CZV7ServiceBusHLL::~CZV7ServiceBusHLL() = default;

void CZV7ServiceBusHLL::SetAdapter(CServicebusAdapter* adapter)
{
    CCriticalSectionLock lock(&m_lock);
    m_adapter = adapter;
}

bool CZV7ServiceBusHLL::GetHLL(unsigned int slot, T_IF_HLL_DATA* record, LONG* status)
{
    LONG result = StatusFailed;
    try {
        CCriticalSectionLock lock(&m_lock);
        if (m_job.TakeFailure()) {
        } else if (slot >= ZV7_KPX_SLOT_COUNT) {
            m_job.state = T_SB_READ_JOB::IDLE;
        } else {
            // Cleared first, so that a caller answered with pending or failed below does not take
            // its record's old contents for a delivery.
            if (record)
                record->valid = 0;
            if (m_slots[slot].valid == 1) {
                if (record)
                    *record = m_slots[slot];
                // Only this slot is used up; the others can still be delivered while the next read
                // runs, until its answer overwrites them.
                m_slots[slot].valid = 0;
                result = StatusDelivered;
            } else if (m_job.state == T_SB_READ_JOB::IDLE) {
                if (StartRead()) {
                    result = StatusPending;
                } else {
                    // This call reports the refused start itself, so the job goes back to idle and
                    // the next call can try again.
                    m_job.state = T_SB_READ_JOB::IDLE;
                    result = StatusFailed;
                }
            } else {
                result = StatusPending;
            }
        }
    } catch (...) {
        result = StatusFailed;
    }
    if (status)
        *status = result;
    return true;
}

bool CZV7ServiceBusHLL::GetSlotRecord(unsigned int slot, T_IF_HLL_DATA* record)
{
    if (slot >= ZV7_KPX_SLOT_COUNT || !record)
        return false;
    CCriticalSectionLock lock(&m_lock);
    *record = m_slots[slot];
    return true;
}

bool CZV7ServiceBusHLL::StartRead()
{
    if (!m_adapter)
        return false;
    if (m_job.Start(m_adapter, this, ReadLiveList))
        return true;
    Reset();
    return false;
}

void CZV7ServiceBusHLL::OnServicebusResponse(T_SB_JOB job)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (job.status != T_SB_JOB::StatusGood) {
            Reset();
            return;
        }
        if (job.functionCode != FunctionLiveList) {
            Reset();
            m_job.state = T_SB_READ_JOB::IDLE;
            return;
        }
        // Decoded into a zeroed local list, so the stored records change only once the whole
        // answer has been converted.
        T_IF_HLL_DATA slots[ZV7_KPX_SLOT_COUNT] = {};
        if (!CZV7ServiceBusHLLConverter().Convert(job, slots)) {
            // A list cut short is a failed read, as no answer would be.
            Reset();
            return;
        }
        for (unsigned int index = 0; index < ZV7_KPX_SLOT_COUNT; ++index)
            m_slots[index] = slots[index];
        m_job.state = T_SB_READ_JOB::IDLE;
    } catch (...) {
    }
}

void CZV7ServiceBusHLL::Reset()
{
    for (T_IF_HLL_DATA& slot : m_slots)
        slot.valid = 0;
    m_job.Fail();
}
