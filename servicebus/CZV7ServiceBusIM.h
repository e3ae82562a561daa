// The identification and maintenance data of the station: for both
// central-module positions and the 16 slots the order number, serial
// number and the two revisions. Read with two service-bus reads (the
// identification list, then the order numbers) and handed out one entry
// per call: the central module's DTM gets all 18 entries in turn, an
// I/O module's DTM the entry of its own slot. The order number comes from
// the station; where the station has none, the hardware database's type
// number of the module stands in.
//
// One lock guards the state; it is held while the adapter is asked for a
// read. The owner closes the service-bus queue before the object goes.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "servicebus/CZV7ServiceBusIMConverter.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/T_SB_READ_JOB.h"
#include "dtmcore/T_IM_LIST_ENTRY.h"

class CBrenkHWDBProxy;
class CLanguageResources;
class CServicebusAdapter;

class CZV7ServiceBusIM : public IServicebusAdapterResponse {
public:
    // Results of GetIMData.
    static constexpr LONG StatusDelivered = T_SB_READ_JOB::StatusDelivered;
    static constexpr LONG StatusFailed = T_SB_READ_JOB::StatusFailed;
    static constexpr LONG StatusPending = T_SB_READ_JOB::StatusPending;
    // Adapter read kinds: the identification list (00 02) and the order numbers (00 07).
    static constexpr unsigned int ReadIdentification = 2;
    static constexpr unsigned int ReadOrderNumbers = 8;
    static constexpr unsigned int OrderNumberLength = 13;
    // An order-number record starting with this byte ends the list.
    static constexpr BYTE OrderNumberListEnd = 0xCC;
    // The text of an entry without a module or without that fact.
    static constexpr const wchar_t* Missing = L"-";

    // ownPosition: the owner's module position (0 the central module, 1 to
    // 16 an I/O module's slot), read at every GetIMData. None is owned.
    CZV7ServiceBusIM(const LONG* ownPosition, CBrenkHWDBProxy* database, CLanguageResources* language);
    virtual ~CZV7ServiceBusIM();
    CZV7ServiceBusIM(const CZV7ServiceBusIM&) = delete;
    CZV7ServiceBusIM& operator=(const CZV7ServiceBusIM&) = delete;

    void SetAdapter(CServicebusAdapter* adapter);
    // Always true. status 1: an entry delivered; 3: reading; 2: failed
    // (reported once). first: start again at entry 0 of the list held.
    bool GetIMData(bool first, T_IM_LIST_ENTRY* entry, LONG* status);
    // The stored entry; false for 18 and above.
    bool GetEntry(unsigned int index, T_IM_LIST_ENTRY* entry);

    void OnServicebusResponse(T_SB_JOB job) override;

private:
    bool StartRead();
    void Reset();
    void DecodeIdentificationList(const T_SB_JOB& job);
    void DecodeOrderNumbers(const T_SB_JOB& job);
    // Stop waiting for the order numbers: the list is handed out as it is.
    void ListReady();

    CServicebusAdapter* m_adapter = nullptr;
    T_SB_READ_JOB m_job;
    T_IM_LIST_ENTRY m_entries[ZV7_IM_ENTRY_COUNT];
    const LONG* m_ownPosition;
    CBrenkHWDBProxy* m_database;
    BYTE m_ready = 0;
    BYTE m_cursor = 0;
    BYTE m_waitingForOrderNumbers = 0;
    CCriticalSection m_lock;
    CLanguageResources* m_language;
};
