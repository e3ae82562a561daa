// The station job of one value collection: reads a module's data over the
// service bus and decodes it into the collection's values, once or
// cyclically, and writes changed values back: it reads the module's current
// data first, puts the new values into it and writes the block (parameters,
// signal outputs) or the single signal. One telegram of the job is in
// flight at a time; the collection drives it step by step and the answers
// come from the adapter on whatever thread ends the request.
//
// Its state and flags are guarded by its own lock, which is never held
// while it calls the adapter: an answer may come on another thread, or on
// the calling thread, before the adapter returns. Lock order: the
// collection's lock, this lock, then the pools' locks.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/T_Pool.h"
#include "platform/win/WinTypes.h"
#include "servicebus/CZV7ServiceBusValue.h"
#include "servicebus/IChangeID.h"
#include "servicebus/IServicebusAdapterResponse.h"

class CServicebusAdapter;

enum E_SB_JOB_STATE : LONG {
    E_SB_JOB_IDLE = 0,
    E_SB_JOB_READING = 1,
    E_SB_JOB_READ_FOR_WRITE = 2,
    E_SB_JOB_WRITE_READY = 3,
    E_SB_JOB_WRITING = 4,
};

// A collection's values by their database handle, in the database's order.
using T_ZV7_VALUE_POOL = T_Pool<LONG, CZV7ServiceBusValue>;

class CZV7ServiceBusStateMachine final : public IServicebusAdapterResponse {
public:
    // Collection kinds.
    static constexpr LONG KindParameters = 0;
    static constexpr LONG KindDiagnoses = 1;
    static constexpr LONG KindSignals = 4;
    // Head (the new change id) and the station's parameter image: the
    // central module's block, then one block per slot.
    static constexpr unsigned int WriteBufferLength = 236;
    static constexpr unsigned int ChangeIdLength = 2;
    static constexpr unsigned int CentralParameterLength = 10;
    static constexpr unsigned int SlotParameterLength = 14;
    static constexpr unsigned int SlotCount = 16;
    static constexpr unsigned int ParameterImageLength = CentralParameterLength + SlotCount * SlotParameterLength;
    // Adapter read kinds: the parameter image, a module's data.
    static constexpr unsigned int ReadParameterImage = 0;
    static constexpr unsigned int ReadModuleData = 4;
    // Adapter write kinds: the parameter image, a module's output block, one signal.
    static constexpr unsigned int WriteParameterImage = 0;
    static constexpr unsigned int WriteModuleBlock = 5;
    static constexpr unsigned int WriteSignal = 6;
    // Function codes of the answers.
    static constexpr LONG AnswerStationStatus = 1;
    static constexpr LONG AnswerParameterImage = 4;
    static constexpr LONG AnswerModuleData = 5;
    static constexpr LONG AnswerWriteFirst = 17;
    static constexpr LONG AnswerWriteLast = 19;
    // Per-signal formats carry the signal number; these count it from 8 on.
    static constexpr BYTE SignalNumberBase = 8;

    // values: the collection's pool, not owned; changeId: not owned.
    CZV7ServiceBusStateMachine(LONG kind, IChangeID* changeId, T_ZV7_VALUE_POOL* values, bool signalLevel);
    ~CZV7ServiceBusStateMachine();
    CZV7ServiceBusStateMachine(const CZV7ServiceBusStateMachine&) = delete;
    CZV7ServiceBusStateMachine& operator=(const CZV7ServiceBusStateMachine&) = delete;

    // The adapter (not owned) and the module slot whose parameter block the
    // parameter job uses (0 the central module, 1-16 the I/O modules).
    void SetAdapter(CServicebusAdapter* adapter, BYTE slot);

    // Idle: sends the read (for the values, or with read false the read of
    // the current data before a write). Ready to write and sendWrite: sends
    // the write. False without an adapter (the job then has failed) and for
    // a write the adapter refuses (the job stays ready to write).
    bool Start(bool read, bool sendWrite);
    bool Stop();
    bool Reset();

    bool IsRestart();
    void SetRestart(bool restart);
    bool HasValues();
    void SetHasValues(bool hasValues);
    bool HasFailed();
    void SetFailed(bool failed);
    E_SB_JOB_STATE GetState();
    void SetState(E_SB_JOB_STATE state);
    bool IsRepeat();
    void SetRepeat(bool repeat);
    bool IsWriteConfirmed();
    void SetWriteConfirmed(bool confirmed);
    void SetSignal(BYTE signal);
    // A copy of the value carrying its new record, written with the next
    // write (replaces one queued before under the same handle); nothing is
    // queued while a write is in flight or just confirmed.
    bool QueueWrite(const CZV7ServiceBusValue& value);
    ULONG GetPendingCount() const { return m_pending.GetCount(); }

    void OnServicebusResponse(T_SB_JOB job) override;

private:
    // Where a value's bytes lie in an answer.
    struct T_AREA {
        ULONG offset;
        ULONG length;
    };
    // How a module of one format takes a signal write.
    struct T_SIGNAL_WRITE {
        int writeLength;
        // Current output bytes copied to the buffer's start: first data byte, count.
        ULONG copyFrom;
        ULONG copyCount;
        // false: at the value's own offset; true: at byte 0 with the signal number.
        bool atStart;
        ULONG encodeLength;
        BYTE signalOffset;
        unsigned int writeKind;
    };

    // Under the lock: sets the state for the read; false when the kind has no read.
    bool SendRead(CServicebusAdapter* adapter);
    // Under the lock: fills the write buffer; false when the job cannot
    // write (it then may have failed).
    bool PrepareWrite(unsigned int& kind, BYTE& signal);
    void Fail();
    void StopLocked();
    void HandleReadAnswer(T_SB_JOB& job);
    void HandleWriteAnswer();
    bool ParameterBlock(BYTE slot, ULONG& start, ULONG& length) const;
    static bool SignalArea(BYTE format, ULONG dataLength, T_AREA& area);
    bool DiagnosisArea(BYTE format, T_SB_JOB& job, T_AREA& area) const;
    static const T_SIGNAL_WRITE* SignalWriteOf(BYTE format);
    void DecodeInto(const BYTE* data, ULONG length);

    CServicebusAdapter* m_adapter = nullptr;
    BYTE m_slot = 0;
    LONG m_kind;
    bool m_restart = true;
    bool m_hasValues = false;
    bool m_failed = false;
    bool m_repeat = false;
    bool m_writeConfirmed = false;
    BYTE m_signal = 0;
    T_ZV7_VALUE_POOL m_pending;
    BYTE m_writeBuffer[WriteBufferLength] = {};
    BYTE m_formatCode = 0;
    LONG m_writeLength = 0;
    IChangeID* m_changeId;
    T_ZV7_VALUE_POOL* m_values;
    E_SB_JOB_STATE m_state = E_SB_JOB_IDLE;
    bool m_signalLevel;

    CCriticalSection m_lock;
    // Counts every change of the state from outside a send (answers, Stop,
    // Reset), so a send that the adapter refused undoes its state change
    // only when nothing else happened meanwhile.
    unsigned long m_generation = 0;
};
