// The online compare of the central module's DTM: keeps a copy of two
// station answers, the module parameter blocks and the station's
// identification list, reads them again when the station's change id
// moves, and runs the data set's comparisons on them. It decides whether
// the copy is current and whether a comparison can run at all, and names
// a station that does not answer ("Device is offline").
//
// One lock guards the state; it is held while the adapter is asked for a
// read and while the checks run. Refresh comes from the service bus's
// answer thread while the diagnosis holds its own lock; nothing here takes
// the diagnosis' lock. The owner closes the service-bus queue before the
// object goes.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/T_SB_READ_JOB.h"
#include "servicebus/T_SB_TELEGRAM.h"

class CServicebusAdapter;
class IOnlineCompareChecks;

class CZV7ServiceBusOnlineCompare : public IServicebusAdapterResponse {
public:
    // Adapter read kinds: the parameter blocks (00 04) and the identification list (00 02).
    static constexpr unsigned int ReadParameters = 0;
    static constexpr unsigned int ReadConfiguration = 2;
    // Bytes of the two answers the checks look at: the central module's 10
    // parameter bytes and 14 per slot; the identification list's 22-byte
    // head and 11 bytes per slot.
    static constexpr ULONG ParameterLength = 10 + 16 * 14;
    static constexpr ULONG ConfigurationLength = 22 + 16 * 11;
    // Text ids the object gives itself: "Device is offline" and "Index error".
    static constexpr LONG TextOffline = 324;
    static constexpr LONG TextIndexError = 325;
    static constexpr LONG FirstSlot = 1;
    static constexpr LONG LastSlot = 16;

    // checks: the data set's pointer to its online parameter object, read
    // at every comparison (not owned).
    explicit CZV7ServiceBusOnlineCompare(IOnlineCompareChecks* const* checks);
    virtual ~CZV7ServiceBusOnlineCompare();
    CZV7ServiceBusOnlineCompare(const CZV7ServiceBusOnlineCompare&) = delete;
    CZV7ServiceBusOnlineCompare& operator=(const CZV7ServiceBusOnlineCompare&) = delete;

    void SetAdapter(CServicebusAdapter* adapter);
    // On: reads the answers again when the copy is stale; false when that
    // read was refused or a job is still outstanding. Any switch while on
    // marks the copy stale.
    bool SetActive(bool on);
    // The station's change id moved: the copy is read again, once.
    void Refresh();

    // What the comparisons can go on: a current copy of both answers (or a
    // failure to report), a read under way, a copy that must be read again
    // while the object is off, or nothing read at all.
    enum class E_COPY {
        Current,
        Reading,
        NeedsActivation,
        NotRead
    };
    // Before a comparison: a stale copy is read again (the read is started
    // here while the object is on) and reported as being read.
    E_COPY PrepareCopy();
    // The station was written or read whole: the next comparison reads it again.
    void MarkStale();

    // Each true when the station matches the project; false with a text id,
    // or false without one (textId untouched) while an answer is missing,
    // also while the object is off: nothing read is never compared.
    bool CompareModuleParameters(LONG* textId);
    bool CompareSlotParameters(LONG slot, LONG* textId);
    bool CompareConfiguration(LONG* textId);

    void OnServicebusResponse(T_SB_JOB job) override;

private:
    enum E_JOB : LONG {
        JOB_IDLE = 0,
        JOB_READING = 1,
        JOB_FAILED = 2
    };
    enum class E_COMPARE {
        Parameters,
        Slot,
        Configuration
    };

    bool StartNextRead();
    void Invalidate();
    bool Compare(E_COMPARE kind, LONG slot, LONG* textId);

    CServicebusAdapter* m_adapter = nullptr;
    bool m_active = false;
    bool m_nextIsParameters = true;
    T_SB_READ_JOB m_job;
    bool m_parametersReceived = false;
    bool m_configurationReceived = false;
    // Whole answers are kept; the checks read no further than their lengths.
    BYTE m_parameters[T_SB_TELEGRAM::DataCapacity] = {};
    ULONG m_parameterLength = 0;
    BYTE m_configuration[T_SB_TELEGRAM::DataCapacity] = {};
    ULONG m_configurationLength = 0;
    IOnlineCompareChecks* const* m_checks;
    bool m_stale = false;
    // A read was handed to the adapter and its answer has not come yet.
    bool m_inFlight = false;
    CCriticalSection m_lock;
};
