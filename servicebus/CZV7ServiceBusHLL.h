// The HART live list of the station, read with one service-bus read and
// handed out slot by slot: each answer goes out once per slot, and the
// first request for a slot already handed out starts the next read. The
// central module's data set owns it and serves the live-list page and the
// documentation from it.
//
// One lock guards the state; it is held while the adapter is asked for the
// read. The owner closes the service-bus queue before the object goes.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "servicebus/CZV7ServiceBusHLLConverter.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/T_SB_READ_JOB.h"

class CServicebusAdapter;

class CZV7ServiceBusHLL : public IServicebusAdapterResponse {
public:
    // Results of GetHLL.
    static constexpr LONG StatusDelivered = T_SB_READ_JOB::StatusDelivered;
    static constexpr LONG StatusFailed = T_SB_READ_JOB::StatusFailed;
    static constexpr LONG StatusPending = T_SB_READ_JOB::StatusPending;
    // Adapter read kind of the live list (00 06).
    static constexpr unsigned int ReadLiveList = 7;

    CZV7ServiceBusHLL();
    virtual ~CZV7ServiceBusHLL();
    CZV7ServiceBusHLL(const CZV7ServiceBusHLL&) = delete;
    CZV7ServiceBusHLL& operator=(const CZV7ServiceBusHLL&) = delete;

    void SetAdapter(CServicebusAdapter* adapter);
    // Always true. slot 0..15; status 1 record delivered (and used up),
    // 3 a read runs or was just started, 2 failed (reported once) or a
    // slot out of range.
    bool GetHLL(unsigned int slot, T_IF_HLL_DATA* record, LONG* status);
    // The stored record as it is; false for a slot above 15.
    bool GetSlotRecord(unsigned int slot, T_IF_HLL_DATA* record);

    void OnServicebusResponse(T_SB_JOB job) override;

private:
    bool StartRead();
    void Reset();

    CServicebusAdapter* m_adapter = nullptr;
    T_SB_READ_JOB m_job;
    T_IF_HLL_DATA m_slots[ZV7_KPX_SLOT_COUNT] = {};
    CCriticalSection m_lock;
};
