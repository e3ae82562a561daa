// Decides for every FDT operation that reaches a gateway DTM whether it may
// run in the DTM's current state, and moves the DTM on once an operation has
// succeeded. One instance per DTM object; its channel objects and the
// connection management of its communication layer share it. Both gateway
// DTMs use the same tables.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/IStateTransition.h"
#include "common/helperclass/T_Pool.h"
#include "platform/win/WinTypes.h"

#include <atomic>

enum E_STATE : LONG {
    STATE_CREATED = 0,
    STATE_NEW_DATASET = 1,
    STATE_LOADED_DATASET = 2,
    STATE_ENVIRONMENT_NEW = 3,
    STATE_READY_FOR_CONFIGURATION = 4,
    STATE_RELEASED = 5,
    STATE_PREPARED_TO_DELETE = 6,
    STATE_CONFIGURED = 7,
    STATE_COMMUNICATION_SET = 8,
    STATE_GOING_ONLINE = 9,
    STATE_GOING_OFFLINE = 10,
    STATE_ONLINE = 11,
};

// The operation numbers: every gated FDT operation asks with its own number,
// the connection management reports its events with 35, 36 and 43 to 47.
namespace DtmOperation {
constexpr LONG PersistInitNew = 0;
constexpr LONG PersistLoad = 1;
constexpr LONG PersistSave = 2;
constexpr LONG Environment = 3;
constexpr LONG InitNew = 4;
constexpr LONG Config = 5;
constexpr LONG SetCommunication = 6;
constexpr LONG ReleaseCommunication = 7;
constexpr LONG PrepareToDelete = 8;
constexpr LONG PrepareToRelease = 9;
constexpr LONG SetLanguage = 10;
constexpr LONG InvokeFunctionRequest = 11;
constexpr LONG PrepareToReleaseCommunication = 12;
constexpr LONG PrivateDialogEnabled = 13;
constexpr LONG GetFunctions = 14;
constexpr LONG ActiveXInformation = 15;
constexpr LONG GetChannels = 17;
constexpr LONG GetDocumentation = 18;
constexpr LONG Diagnosis = 19;
constexpr LONG GetInformation = 20;
constexpr LONG OnlineDiagnosis = 22;
constexpr LONG OnlineParameter = 23;
constexpr LONG Parameter = 24;
constexpr LONG CommunicationEvents = 25;
constexpr LONG FdtEvents = 26;
constexpr LONG Channel = 27;
constexpr LONG OnAddChild = 29;
constexpr LONG OnRemoveChild = 30;
constexpr LONG ScanRequest = 31;
constexpr LONG ValidateAddChild = 32;
constexpr LONG ValidateRemoveChild = 33;
constexpr LONG AbortRequest = 34;
constexpr LONG ConnectRequest = IStateTransition::ConnectRequest;
constexpr LONG DisconnectRequest = IStateTransition::DisconnectRequest;
constexpr LONG TransactionRequest = 37;
constexpr LONG GetSupportedProtocols = 38;
constexpr LONG SequenceBegin = 39;
constexpr LONG SequenceEnd = 40;
constexpr LONG SequenceStart = 41;
}  // namespace DtmOperation

// The key of both tables: operation first, then state.
struct T_FUNC_STATE {
    LONG operation;
    E_STATE state;

    bool operator<(const T_FUNC_STATE& other) const
    {
        return operation != other.operation ? operation < other.operation : state < other.state;
    }
};

class CStatemachine : public IStateTransition {
public:
    static constexpr ULONG AllowedPairCount = 175;
    static constexpr ULONG TransitionCount = 21;

    // State 0 with both tables filled; they never change afterwards.
    CStatemachine();
    ~CStatemachine() override;
    CStatemachine(const CStatemachine&) = delete;
    CStatemachine& operator=(const CStatemachine&) = delete;

    // Whether the operation may run in the current state; the connection
    // events and unknown numbers are never allowed.
    bool IsAllowed(LONG operation);
    // Moves to the operation's target state from the current one, in one
    // step that no concurrent transition can interleave with; false (state
    // kept) when the table has no entry for the pair.
    bool Transition(LONG operation) override;
    E_STATE GetState() const { return m_state.load(); }

private:
    void Allow(LONG state, std::initializer_list<LONG> operations);
    void AllowRange(LONG state, LONG first, LONG last);
    void AddTransition(LONG operation, E_STATE from, E_STATE to);

    T_Pool<T_FUNC_STATE, BYTE> m_allowed;
    T_Pool<T_FUNC_STATE, E_STATE> m_transitions;
    std::atomic<E_STATE> m_state{STATE_CREATED};
    CCriticalSection m_transitionLock;
};
