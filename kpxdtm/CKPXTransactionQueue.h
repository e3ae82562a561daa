// The central module's transactions to the station, strictly one at a time:
// every read or write the communication object sends upstream is queued
// here, and one worker sends the queued requests in order, each time
// waiting until its answer came back, the connection was aborted, or the
// answer wait ran out. On Ethernet the requests go to a local target (the
// document-to-DP-V1 adapter in front of the TCP transport); on PROFIBUS to
// the parent DTM's channel that the frame assigned, and there the first
// request after a (re)start is preceded by a check that the device at the
// other end is a central module of the station (its I&M0 record).
//
// Answers go to the message router, never back to the queuer. A failed
// entry (no answer in time, refused, aborted) is answered with an error
// document only when it names the connection the parent's connect answer
// gave; such answers, like every answer, are handed on after the queue's
// locks are left.
//
// Lock order: call lock, then queue lock.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/CThread.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/IFDTCommunication.h"
#include "common/helperclass/IFDTCommunicationEvent.h"
#include "kpxdtm/T_KPX_COMM_TIMING.h"
#include "platform/com/CComBSTR.h"

#include <atomic>
#include <deque>
#include <vector>

class CBrenkHWDBProxy;
class CDtmProperties;
class FDTXMLMsg;
class ICommunicationError;
class ILanguageResources;

class CKPXTransactionQueue {
public:
    // Texts sent to the frame as error messages.
    static constexpr LONG TextTimeout = 221;
    static constexpr LONG TextRefused = 353;
    static constexpr LONG TextNoCentralModule = 355;
    // Error code and data of the answer to a failed entry.
    static constexpr ULONG FailedErrorCode = 5;
    static constexpr const wchar_t* FailedReadData = L"FF";
    // The I&M0 call written before the identification record is read.
    static constexpr BYTE IdentSlot = 0;
    static constexpr BYTE IdentIndex = 255;
    static constexpr const wchar_t* IdentCall = L"0800FDE8";
    // The I&M0 answer: 4-byte call header, 10-byte record header, the
    // manufacturer id (most significant byte first), the order number.
    static constexpr unsigned int IdentManufacturerOffset = 14;
    static constexpr unsigned int IdentOrderOffset = 16;
    static constexpr unsigned int IdentOrderLength = 20;
    static constexpr unsigned int IdentMinimumLength = IdentOrderOffset + IdentOrderLength;
    // The longest the destructor waits for answers still being handed on.
    static constexpr DWORD AnswerDrainMs = 10000;
    // The step the data set is told of when the parent refuses a request.
    static constexpr const wchar_t* RefusedStep = L"CKPXTransactionQueue::RequestThread TransactionRequest result";

    // Nothing is owned. router: the message router's answer side. local:
    // send to localTarget (Ethernet); otherwise to the properties' parent
    // channel under frameLock, and check the identity first. frameLock may
    // be null: the queue then serialises its frame calls with a lock of its own.
    CKPXTransactionQueue(CDtmProperties* properties, IFDTCommunicationEvent* router, ICommunicationError* errors,
                         FDTXMLMsg* documents, CBrenkHWDBProxy* database, IFDTCommunication* localTarget, bool local,
                         ILanguageResources* language, CCriticalSection* frameLock = nullptr,
                         T_KPX_COMM_TIMING timing = T_KPX_COMM_TIMING());
    // Ends a running worker and waits for it.
    virtual ~CKPXTransactionQueue();
    CKPXTransactionQueue(const CKPXTransactionQueue&) = delete;
    CKPXTransactionQueue& operator=(const CKPXTransactionQueue&) = delete;

    // S_OK with result -1 when queued; S_OK with result 0 when no worker can
    // serve it (stopped, or it cannot start); E_FAIL on an exception. The
    // sink is not used: answers go to the router.
    HRESULT Enqueue(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request, VARIANT_BOOL* result);
    // An answer from upstream: the queue's own identity answers end here,
    // every other goes to the router (whose result is returned). Ignored
    // (S_OK) while an abort runs.
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response);
    // The parent's connect answer (PROFIBUS): the entries still queued are
    // failed under the old connection, then the answer's reference is kept.
    LONG OnConnectResponse(BSTR response);
    // Fails every queued entry and ends the waiting one at once; answers
    // arriving meanwhile are ignored. The identity is to be checked again.
    LONG Abort();
    void ResetIdentity();
    // Ends the worker and waits for it; nothing is sent until ResetStop.
    void Stop();
    void ResetStop();

    // Whether the last identity check found no central module.
    bool IdentityFailed();

private:
    struct T_ENTRY {
        CComBSTR invokeId;
        CComBSTR request;
    };

    bool StartWorker();
    void ReapWorker();
    void WorkerThread(void* unused);
    bool NextRequest(T_ENTRY& entry);
    void RequestThread(const T_ENTRY& entry);
    bool SendUpstream(const T_ENTRY& entry);
    bool IsIdentityEntry(const CComBSTR& invokeId);
    void FailRequest(const T_ENTRY& entry);
    void FailAll(const std::vector<T_ENTRY>& entries);
    std::vector<T_ENTRY> TakeAll();
    // Under the call and queue locks.
    bool StartIdentityCheck(const CComBSTR& request);
    // True when the answer was the queue's own.
    bool OnIdentityResponse(const CComBSTR& invokeId, const CComBSTR& response);
    bool CheckIdentity(const BYTE* bytes, unsigned int length);
    CComBSTR GetKeptReference();
    void SendText(LONG textId);

    std::atomic<bool> m_stopping{false};
    CEventObject m_stopEvent{true, false};
    // Set while Abort runs: answers are dropped.
    CEventObject m_abortEvent{true, false};
    // Wakes a waiting request when an abort runs; reset before each send.
    CEventObject m_abortWake;
    CEventObject m_workEvent;
    CEventObject m_answerEvent;
    IFDTCommunicationEvent* m_router;
    CDtmProperties* m_properties;
    std::deque<T_ENTRY> m_queue;
    CCriticalSection m_queueLock;
    CCriticalSection m_callLock;
    // Under the queue lock.
    LONG m_requestState = 0;
    ICommunicationError* m_errors;
    CBrenkHWDBProxy* m_database;
    FDTXMLMsg* m_documents;
    CGUID m_identityReadId;
    CGUID m_identityWriteId;
    bool m_identityPending = false;
    bool m_identityInFlight = false;
    bool m_identityFailed = false;
    CThreadCounter m_threadCounter;
    IFDTCommunication* m_localTarget;
    const bool m_local;
    CComBSTR m_communicationReference;
    ILanguageResources* m_language;
    CCriticalSection m_ownFrameLock;
    CCriticalSection* m_frameLock;
    const T_KPX_COMM_TIMING m_timing;
    // The invoke id of the request on the way, under the call lock; an
    // answer under another id (a late one) does not end its wait.
    CComBSTR m_outstanding;
    CThread m_worker;
    bool m_workerRunning = false;
    // Answers being handed on right now.
    std::atomic<LONG> m_answering{0};
    CEventObject m_workerEnded{true, true};
};
