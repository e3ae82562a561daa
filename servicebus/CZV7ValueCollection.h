// All values of one kind of one module (its parameters, signals or
// diagnoses, or the parameters or diagnoses of one signal), as station
// values. The collection fills itself from the hardware database, hands the
// values out one by one with their names, tool tips, choice texts and icons,
// reads them from the station and writes changed values back through its
// station job, encodes them into and decodes them from a raw data block and
// keeps them in the data set's stream. Both gateway DTMs' data sets own
// such collections.
//
// Values are copied in and out of the pool; no pointer to a pool value
// leaves the collection. The collection's lock guards its cursors and keeps
// the steps of one caller together; the job's answers write into the pool
// on the service bus's thread meanwhile, a whole value at a time. Its
// owner closes the service-bus queue (every request answered) before the
// collection goes, as the job is the adapter's answer sink.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/ILanguageResources.h"
#include "dtmcore/IZV7ValueList.h"
#include "hwdb/BrenkHWDBTypes.h"
#include "platform/com/Stream.h"
#include "servicebus/CZV7ServiceBusStateMachine.h"
#include "servicebus/CZV7ServiceBusValue.h"
#include "servicebus/IChangeID.h"

#include <atomic>
#include <vector>

class CBrenkHWDBProxy;
class CServicebusAdapter;

class CZV7ValueCollection : public IZV7ValueList {
public:
    static constexpr int KindParameters = CZV7ServiceBusStateMachine::KindParameters;
    static constexpr int KindDiagnoses = CZV7ServiceBusStateMachine::KindDiagnoses;
    static constexpr int KindSignals = CZV7ServiceBusStateMachine::KindSignals;

    // Step results of reads and writes.
    static constexpr int StatusDelivered = 1;
    static constexpr int StatusFailed = 2;
    static constexpr int StatusBusy = 3;
    static constexpr int StatusNoMore = 4;

    static constexpr ULONG StreamVersion = 512;
    static constexpr ULONG StreamVersionAnsi = 256;

    // proxy and changeId: not owned. signalLevel: the values of one signal
    // (kind 0: its parameters, kind 1: its diagnoses).
    CZV7ValueCollection(CBrenkHWDBProxy* proxy, int kind, bool signalLevel, IChangeID* changeId);
    virtual ~CZV7ValueCollection();
    CZV7ValueCollection(const CZV7ValueCollection&) = delete;
    CZV7ValueCollection& operator=(const CZV7ValueCollection&) = delete;

    // The DTM's language resources (not owned): the language of the
    // database's texts and of the values' range texts. Without them English.
    void SetLanguageResources(ILanguageResources* language);
    // The communication object's adapter and the module's slot (0: the
    // central module), before each online step.
    void SetAdapter(CServicebusAdapter* adapter, BYTE slot);
    // Refills the values from the database: id is the module id, or the
    // signal id of a signal-level collection. False only for an unknown kind.
    bool LoadDescriptions(int id);
    void ResetJob();

    // One step of reading: online through the job (status 3 until the first
    // answer), offline from the pool; first starts again at the first value;
    // repeat keeps the job reading cyclically.
    bool ReadValues(bool online, bool first, bool repeat, T_ZV7_VALUE* out, int* status);
    bool GetValue(LONG handle, T_ZV7_VALUE* out);
    // With texts and icon; false past the end or when the choice text is missing.
    bool GetValueAt(ULONG position, T_ZV7_VALUE* out);
    bool GetNextValue(bool first, LONG* handle, T_ZV7_VALUE* out);
    // The first visible value among the handles: status 1, else 4.
    bool GetFirstVisibleValue(const std::vector<LONG>& handles, T_ZV7_VALUE* out, int* status);
    int GetValueCount() override;
    int Size();

    // One step of writing one changed value: offline into the pool, online
    // through the job (send false queues it for a later step with send true).
    bool WriteValue(bool online, bool send, const T_ZV7_VALUE& record, int* status);
    bool SetValue(LONG handle, const T_ZV7_VALUE& record);
    // Adds the other's values; stops with false at a handle already present.
    bool CopyValuesFrom(CZV7ValueCollection* other);

    bool EncodeValues(int length, BYTE* buffer);
    bool DecodeValues(int length, const BYTE* data);

    bool Save(IStream* stream, bool clearDirty);
    // After LoadDescriptions; all or nothing: a stream that does not match
    // the described values changes none of them.
    bool Load(IStream* stream);

    bool GetValue(LONG handle, T_ZV7_VALUE& out) override { return GetValue(handle, &out); }
    bool GetValueAt(ULONG position, T_ZV7_VALUE& out) override { return GetValueAt(position, &out); }

    // Values waiting in the job for the station's confirmation.
    ULONG GetPendingWriteCount() const { return m_job.GetPendingCount(); }

private:
    E_IF_BRENK_LANGUAGE_INDEX Language() const;
    void NextVisibleValue(T_ZV7_VALUE* out, int* status);
    bool CompleteRecord(T_ZV7_VALUE& record, bool& visible, bool& storeBack);
    bool ValueToChoice(T_ZV7_VALUE& record);
    bool Merge(const T_ZV7_VALUE& written, T_ZV7_VALUE& stored);
    // The stored value with the written record merged in; false when the
    // handle is unknown or the merge fails.
    bool MergedValue(const T_ZV7_VALUE& written, CZV7ServiceBusValue& value);
    bool ApplyToPool(const T_ZV7_VALUE& written);
    bool QueueRecord(const T_ZV7_VALUE& written);
    int InsecureFlag(bool online, int status) const;
    bool QueryDescription(int id, ULONG position, T_ZV7_VALUE* record);

    CBrenkHWDBProxy* m_proxy;
    T_ZV7_VALUE_POOL m_values;
    LONG m_readEnumeration = 0;
    CZV7ServiceBusStateMachine m_job;
    BYTE m_signalLevel;
    ULONG m_position = 0;
    int m_kind;
    // Where the next read step continues.
    ULONG m_readPosition = 0;
    // Read by callers that take no lock.
    std::atomic<ILanguageResources*> m_language{nullptr};
    CCriticalSection m_lock;
};
