/*
 * Gates operations with two tables filled once in the constructor: the pairs of operation and
 * state that may run, and the pairs that lead on to a new state. IsAllowed reads the first table
 * and Transition the second; neither consults the other, so permission alone moves nothing. The
 * events 43 to 47 stand only in the second table.
 */
#include "dtmcore/CStatemachine.h"

#include "common/helperclass/CCriticalSectionLock.h"

CStatemachine::CStatemachine()
{
    Allow(0, {0, 1});
    Allow(1, {3});
    Allow(2, {3});
    Allow(3, {4, 9, 15, 20, 28});
    Allow(4, {5, 10, 14, 15, 17, 20, 26, 27, 28, 29, 30, 32, 33});
    // 5, released: nothing runs any more.
    Allow(6, {9});
    Allow(7, {2, 6, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 26, 27, 28, 29, 30, 32, 33, 38, 42});
    // With communication set, 8 and 9 are missing: the DTM has to return to state 7 through
    // operation 7 before it can be deleted or released.
    Allow(8, {2, 7});
    AllowRange(8, 10, 20);
    AllowRange(8, 22, 42);
    // Going online, online and going offline: no language change, release or
    // deletion while the upstream connection is in use; going offline also
    // refuses the online reading and the scan.
    for (LONG state : {9, 11}) {
        Allow(state, {2});
        AllowRange(state, 11, 20);
        AllowRange(state, 22, 42);
    }
    Allow(10, {2});
    AllowRange(10, 11, 20);
    AllowRange(10, 24, 30);
    AllowRange(10, 32, 42);

    AddTransition(DtmOperation::PersistInitNew, STATE_CREATED, STATE_NEW_DATASET);
    AddTransition(DtmOperation::PersistLoad, STATE_CREATED, STATE_LOADED_DATASET);
    AddTransition(DtmOperation::Environment, STATE_NEW_DATASET, STATE_ENVIRONMENT_NEW);
    AddTransition(DtmOperation::Environment, STATE_LOADED_DATASET, STATE_READY_FOR_CONFIGURATION);
    AddTransition(DtmOperation::InitNew, STATE_ENVIRONMENT_NEW, STATE_READY_FOR_CONFIGURATION);
    AddTransition(DtmOperation::Config, STATE_READY_FOR_CONFIGURATION, STATE_CONFIGURED);
    AddTransition(DtmOperation::SetCommunication, STATE_CONFIGURED, STATE_COMMUNICATION_SET);
    AddTransition(DtmOperation::ReleaseCommunication, STATE_COMMUNICATION_SET, STATE_CONFIGURED);
    AddTransition(DtmOperation::PrepareToDelete, STATE_CONFIGURED, STATE_PREPARED_TO_DELETE);
    // State 4 has no entry for 9 in either table, so a DTM that has reached it must first be
    // configured with operation 5.
    AddTransition(DtmOperation::PrepareToRelease, STATE_ENVIRONMENT_NEW, STATE_RELEASED);
    AddTransition(DtmOperation::PrepareToRelease, STATE_PREPARED_TO_DELETE, STATE_RELEASED);
    AddTransition(DtmOperation::PrepareToRelease, STATE_CONFIGURED, STATE_RELEASED);
    AddTransition(ConnectRequest, STATE_COMMUNICATION_SET, STATE_GOING_ONLINE);
    AddTransition(DisconnectRequest, STATE_ONLINE, STATE_GOING_OFFLINE);
    AddTransition(Connected, STATE_GOING_ONLINE, STATE_ONLINE);
    // A failed attempt returns to where it began: ConnectRequest goes from 8 to 9 and this entry
    // back to 8, while a failed disconnect goes from 10 back to 11.
    AddTransition(ConnectFailed, STATE_GOING_ONLINE, STATE_COMMUNICATION_SET);
    AddTransition(Disconnected, STATE_GOING_OFFLINE, STATE_COMMUNICATION_SET);
    AddTransition(DisconnectFailed, STATE_GOING_OFFLINE, STATE_ONLINE);
    AddTransition(ConnectionLost, STATE_GOING_ONLINE, STATE_COMMUNICATION_SET);
    AddTransition(ConnectionLost, STATE_GOING_OFFLINE, STATE_COMMUNICATION_SET);
    AddTransition(ConnectionLost, STATE_ONLINE, STATE_COMMUNICATION_SET);
}

CStatemachine::~CStatemachine() = default;

void CStatemachine::Allow(LONG state, std::initializer_list<LONG> operations)
{
    for (LONG operation : operations)
        m_allowed.Add(T_FUNC_STATE{operation, static_cast<E_STATE>(state)}, 1);
}

void CStatemachine::AllowRange(LONG state, LONG first, LONG last)
{
    for (LONG operation = first; operation <= last; ++operation)
        m_allowed.Add(T_FUNC_STATE{operation, static_cast<E_STATE>(state)}, 1);
}

void CStatemachine::AddTransition(LONG operation, E_STATE from, E_STATE to)
{
    m_transitions.Add(T_FUNC_STATE{operation, from}, to);
}

bool CStatemachine::IsAllowed(LONG operation)
{
    // The null result pointer makes this a plain test for the key; the stored 1 carries no meaning
    // here.
    return m_allowed.Get(T_FUNC_STATE{operation, m_state.load()}, nullptr);
}

bool CStatemachine::Transition(LONG operation)
{
    // Lookup and store must rest on the same state: without the lock two threads could both find
    // an entry for state 11, and the later store would overwrite the earlier one.
    CCriticalSectionLock lock(&m_transitionLock);
    E_STATE next = STATE_CREATED;
    if (!m_transitions.Get(T_FUNC_STATE{operation, m_state.load()}, &next))
        return false;
    m_state = next;
    return true;
}
