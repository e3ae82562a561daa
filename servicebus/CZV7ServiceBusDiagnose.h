// The station's diagnosis while the central module's DTM is online: the
// states of the primary and secondary central module, the station's change
// id and the states of the 16 slots. Polls the station one read after the
// other (each answer starts the next), at most one read per ReadIntervalMs:
// a read due sooner is held and sent by a pacing thread of the object's own
// when its time has come, so that the polling leaves the station's bus to
// the transfers in between. Re-reads the module configuration whenever the
// change id moves. The central module's data set owns it, switches the
// polling on and off, reads the record and receives its events: change id
// moved, diagnosis read, station lost, and communication errors, on the
// service bus's answer thread or the pacing thread.
//
// One lock guards the state; it is held while the adapter is asked for a
// read and while the data set's events run, and the data set may call back
// into the object from them on the same thread. Lock order: this object,
// then the online compare (through the data set), then the service-bus queue.
// The owner closes the queue (every read answered) before the object goes;
// a held read is dropped with the object.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/CThread.h"
#include "servicebus/IServicebusClock.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/T_SB_READ_JOB.h"
#include "servicebus/IZV7ServiceBusDiagnose.h"
#include "dtmcore/T_KPX_DIAGNOSIS.h"

class CLanguageResources;
class CServicebusAdapter;
class IChangeIDEvents;
class ICommunicationError;
class IStationChangeId;

class CZV7ServiceBusDiagnose : public IServicebusAdapterResponse, public IZV7ServiceBusDiagnose {
public:
    // Results of GetDiagnosis.
    static constexpr LONG StatusDelivered = T_SB_READ_JOB::StatusDelivered;
    static constexpr LONG StatusFailed = T_SB_READ_JOB::StatusFailed;
    static constexpr LONG StatusPending = T_SB_READ_JOB::StatusPending;
    // Failed answers in a row while the connection is being made before the
    // station counts as lost.
    static constexpr unsigned int ConnectRetries = 10;
    // A failed read that was outstanding this long ran into one of the
    // link's own limits (4 s to connect, 20 s to receive): the link has
    // waited for the station already, and the station counts as lost at
    // once instead of after the retries.
    static constexpr DWORD LinkLimitMs = 4000;
    // The polling's reads leave at least this far apart.
    static constexpr DWORD ReadIntervalMs = 100;
    // "no connection to KPX", shown once per connection attempt.
    static constexpr LONG TextNoConnection = 179;
    // Adapter read kinds: the station status (00 01) and the module configuration (00 03).
    static constexpr unsigned int ReadStatus = 1;
    static constexpr unsigned int ReadConfiguration = 3;
    // Bytes of the status answer: two state bytes, change id, three error bytes.
    static constexpr unsigned int StatusLength = 7;
    // The configuration answer: a header, then one record per slot.
    static constexpr unsigned int ConfigurationHeader = 12;
    static constexpr unsigned int ConfigurationRecord = 6;
    static constexpr unsigned int ConfigurationLength = ConfigurationHeader + ZV7_KPX_SLOT_COUNT * ConfigurationRecord;

    // The texts of the communication errors it reports.
    static constexpr const wchar_t* TextRetriesExhausted = L"CZV7ServiceBusDiagnose::OnServicebusResponse 1";
    static constexpr const wchar_t* TextStationLost = L"CZV7ServiceBusDiagnose::OnServicebusResponse 2";
    static constexpr const wchar_t* TextJobFailed = L"CZV7ServiceBusDiagnose::handleStatemachineOnError";

    // None is owned; all belong to the data set and outlive the object.
    // clock: the time the reads are paced by; null for the real one.
    CZV7ServiceBusDiagnose(IChangeIDEvents* events, ICommunicationError* errors, IStationChangeId* changeId,
                           CLanguageResources* language, IServicebusClock* clock = nullptr);
    // Ends the pacing thread; a read it holds is not sent.
    virtual ~CZV7ServiceBusDiagnose();
    CZV7ServiceBusDiagnose(const CZV7ServiceBusDiagnose&) = delete;
    CZV7ServiceBusDiagnose& operator=(const CZV7ServiceBusDiagnose&) = delete;

    // The communication object's adapter; reset also allows the
    // connection-loss message to be shown again.
    void SetAdapter(CServicebusAdapter* adapter, bool reset);
    // Switches the polling; false when the switch was not taken (no
    // adapter, a refused read, or a job still outstanding).
    bool SetCyclicRead(bool on);
    // Always true. status 1: record copied; 2: the last job failed
    // (reported once); 3: polling runs and no diagnosis is there yet.
    bool GetDiagnosis(T_KPX_DIAGNOSIS* record, LONG* status);
    // 1 while polling runs and no current diagnosis is held.
    bool IsDiagnosisPending(BYTE* pending);

    HRESULT TestCentralModuleState(SHORT kind, VARIANT_BOOL* result) override;
    HRESULT TestSlotStates(VARIANT_BOOL* result) override;
    HRESULT TestCentralModuleFault(VARIANT_BOOL* result) override;
    HRESULT TestCentralModuleFlag(VARIANT_BOOL* result) override;

    void OnServicebusResponse(T_SB_JOB job) override;

    // Class of a central module by its state (bits 0-2 of its state byte):
    // 0 none, 1 in order, 2 fault.
    static LONG PrimaryClass(LONG state);
    static LONG SecondaryClass(LONG state);

private:
    // True when a read was queued, or held for the pacing thread. A refused
    // read has been handled already.
    bool StartNextRead();
    // The next read, sent now; as StartNextRead.
    bool SendNextRead();
    // Holds the next read until ReadIntervalMs after the last one; false
    // when the pacing thread cannot start.
    bool HoldRead();
    void PacerThread(void* unused);
    void DecodeStationStatus(const T_SB_JOB& job);
    void DecodeModuleConfiguration(const T_SB_JOB& job);
    void UpdateSlotStates();
    void HandleJobError();
    void ReportError(const wchar_t* text);
    void FailedAnswer(const T_SB_JOB& job);
    bool IsValid() const { return m_diagnosis.valid == 1; }

    CServicebusAdapter* m_adapter = nullptr;
    bool m_cyclic = false;
    bool m_nextReadIsStatus = true;
    T_SB_READ_JOB m_job;
    T_KPX_DIAGNOSIS m_diagnosis;
    DWORD m_moduleErrorBits = 0;
    bool m_configurationNeeded = false;
    bool m_forceConfiguration = false;
    USHORT m_configurationChangeId = 0;
    IChangeIDEvents* m_events;
    BYTE m_configuration[ConfigurationLength] = {};
    ULONG m_moduleCount = 0;
    CCriticalSection m_lock;
    unsigned int m_retries = 0;
    // When the outstanding read was queued; whether any was.
    DWORD m_readQueued = 0;
    bool m_anyRead = false;
    // A read waits for its time; the pacing thread sends it.
    bool m_readHeld = false;
    bool m_pacerStop = false;
    CEventObject m_pacerWake;
    CThread m_pacer;
    IServicebusClock* m_clock;
    bool m_connecting = true;
    ICommunicationError* m_errors;
    bool m_lost = false;
    IStationChangeId* m_changeId;
    bool m_messageArmed = true;
    CLanguageResources* m_language;
};
