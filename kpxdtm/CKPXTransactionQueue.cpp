/*
 * Sends queued transaction requests one at a time from a worker thread and passes the answers on
 * to the router. Enqueue appends a request and wakes the worker; RequestThread sends it to the
 * local target or the parent and waits for the answer, an abort, a stop or the time limit. Before
 * the first request of a connection that is not local, a write and a read are queued to check the
 * identity of the station, and their answers are kept from the router. m_callLock guards the
 * worker's and the identity's state, m_queueLock the queue; where both are needed, m_callLock is
 * taken first. Stop blocks new requests until ResetStop is called.
 */
#include "kpxdtm/CKPXTransactionQueue.h"

#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/ILanguageResources.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDtmProperties.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/ProfibusManufacturer.h"
#include "platform/win/CodePage.h"
#include "platform/win/Synch.h"
#include "servicebus/ICommunicationError.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

// Compares without regard to case, because the hex digits of a GUID may be written either way. A
// null string counts as empty.
bool SameReference(const CComBSTR& a, const CComBSTR& b)
{
    const std::wstring left(a ? static_cast<const wchar_t*>(a) : L"");
    const std::wstring right(b ? static_cast<const wchar_t*>(b) : L"");
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// Compares exactly, unlike SameReference: an answer has to bring back the invoke id just as it was
// sent.
bool SameText(const CComBSTR& a, const CComBSTR& b)
{
    return std::wstring(a ? static_cast<const wchar_t*>(a) : L"") ==
           std::wstring(b ? static_cast<const wchar_t*>(b) : L"");
}

}  // namespace

CKPXTransactionQueue::CKPXTransactionQueue(CDtmProperties* properties, IFDTCommunicationEvent* router,
                                           ICommunicationError* errors, FDTXMLMsg* documents,
                                           CBrenkHWDBProxy* database, IFDTCommunication* localTarget, bool local,
                                           ILanguageResources* language, CCriticalSection* frameLock,
                                           T_KPX_COMM_TIMING timing)
    : m_router(router), m_properties(properties), m_errors(errors), m_database(database), m_documents(documents),
      m_localTarget(localTarget), m_local(local), m_language(language),
      m_frameLock(frameLock ? frameLock : &m_ownFrameLock), m_timing(timing)
{
    ResetIdentity();
}

CKPXTransactionQueue::~CKPXTransactionQueue()
{
    // The order matters: the flag and the event end the worker, the counter shows that it has left
    // its function, and only then are answers in progress waited for. That last wait is bounded by
    // AnswerDrainMs rounds of Sleep(1).
    m_stopping = true;
    m_stopEvent.Set();
    m_threadCounter.WaitForZero();
    // An answer that came in just before (the identity check may still be
    // asking the catalogue) leaves the queue before the queue goes.
    for (DWORD waited = 0; m_answering.load() > 0 && waited < AnswerDrainMs; ++waited)
        Sleep(1);
    CCriticalSectionLock lock(&m_callLock);
    ReapWorker();
}

// ------------------------------------------------------------------ queuing

HRESULT CKPXTransactionQueue::Enqueue(IFDTCommunicationEvent*, BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    try {
        if (result)
            *result = VARIANT_FALSE;
        CCriticalSectionLock call(&m_callLock);
        // Nothing would ever send it: refused, so that the requester does
        // not wait for an answer that cannot come.
        if (m_stopping || !StartWorker())
            return S_OK;
        T_ENTRY entry{CComBSTR(invokeId), CComBSTR(request)};
        {
            CCriticalSectionLock queue(&m_queueLock);
            // 0 means idle, 1 that more requests wait, 2 that the last one is on its way. A first
            // request without an identity check gives 2, and a second one behind it raises that to
            // 1. With a check the state starts at 1, because the check's two entries are already
            // queued ahead of the request.
            if (m_requestState == 0)
                m_requestState = StartIdentityCheck(entry.request) ? 1 : 2;
            else
                m_requestState = 1;
            m_queue.push_back(entry);
        }
        if (result)
            *result = VARIANT_TRUE;
        // Set after the entry is in the queue, so the woken worker finds it.
        m_workEvent.Set();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

bool CKPXTransactionQueue::NextRequest(T_ENTRY& entry)
{
    CCriticalSectionLock queue(&m_queueLock);
    if (m_queue.empty())
        return false;
    entry = m_queue.front();
    m_queue.pop_front();
    // The entry just taken was the last, so its answer may bring the state back to 0.
    if (m_queue.empty())
        m_requestState = 2;
    return true;
}

// Empties the queue in one step and leaves m_requestState alone. Abort calls this with the queue
// lock already held, so the lock must allow the same thread to enter twice.
std::vector<CKPXTransactionQueue::T_ENTRY> CKPXTransactionQueue::TakeAll()
{
    CCriticalSectionLock queue(&m_queueLock);
    std::vector<T_ENTRY> taken(m_queue.begin(), m_queue.end());
    m_queue.clear();
    return taken;
}

// ------------------------------------------------------------------- worker

bool CKPXTransactionQueue::StartWorker()
{
    // Under the call lock.
    if (m_workerRunning)
        return true;
    // A worker that ended after an exception still has its thread handle; it must be waited for
    // and closed before m_worker can start again.
    ReapWorker();
    const Corvel::Delegate1<CKPXTransactionQueue, void, void*> work(this, &CKPXTransactionQueue::WorkerThread);
    m_workerEnded.Reset();
    if (!m_worker.Start(work, nullptr)) {
        m_workerEnded.Set();
        return false;
    }
    // The new thread may already be running, but it has to take the call lock, held here by the
    // caller, before it clears the flag and lowers the counter. Neither can therefore happen ahead
    // of these two lines.
    m_workerRunning = true;
    m_threadCounter.Increment();
    return true;
}

// Joins a worker that has reported its end. The caller holds the call lock, so waiting for one
// that still counts as running would deadlock: that one needs the lock to finish.
void CKPXTransactionQueue::ReapWorker()
{
    if (!m_workerRunning && m_worker.IsRunning()) {
        m_worker.Wait();
        m_worker.Close();
    }
}

void CKPXTransactionQueue::WorkerThread(void*)
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HANDLE signals[2] = {m_workEvent.GetHandle(), m_stopEvent.GetHandle()};
    try {
        for (;;) {
            const DWORD woken = WaitForMultipleObjects(2, signals, FALSE, INFINITE);
            // When both events are set the wait reports the lower index, the work event, so the
            // flag is tested as well.
            if (woken != WAIT_OBJECT_0 || m_stopping)
                break;
            T_ENTRY entry;
            // One wake-up may stand for several entries, so the queue is emptied before the next
            // wait.
            while (!m_stopping && NextRequest(entry))
                RequestThread(entry);
        }
    } catch (...) {
        // The entry being served is dropped; the next Enqueue starts a worker.
    }
    // Balances only a successful CoInitializeEx; a failed one must not be undone.
    if (SUCCEEDED(apartment))
        CoUninitialize();
    {
        // The last use of the call lock on this thread. After it ReapWorker may wait for the
        // thread while holding that lock.
        CCriticalSectionLock call(&m_callLock);
        m_workerRunning = false;
        m_workerEnded.Set();
    }
    m_threadCounter.Decrement();
}

void CKPXTransactionQueue::RequestThread(const T_ENTRY& entry)
{
    {
        CCriticalSectionLock call(&m_callLock);
        // Set before sending, because the answer may arrive while SendUpstream is still running
        // and is recognised by this id.
        m_outstanding = entry.invokeId;
    }
    // Both events are cleared before the send. Clearing them afterwards could wipe out an answer
    // or an abort that came during the call, and the worker would wait for the full time limit.
    m_answerEvent.Reset();
    m_abortWake.Reset();
    if (!SendUpstream(entry)) {
        SendText(TextRefused);
        if (m_errors) {
            CComBSTR step(RefusedStep);
            m_errors->OnCommunicationError(step);
        }
        FailRequest(entry);
        return;
    }
    const HANDLE ends[3] = {m_abortWake.GetHandle(), m_answerEvent.GetHandle(), m_stopEvent.GetHandle()};
    const DWORD woken = WaitForMultipleObjects(3, ends, FALSE, m_timing.transactionAnswerMs);
    {
        CCriticalSectionLock call(&m_callLock);
        // From here on a late answer to this entry no longer sets m_answerEvent and cannot end the
        // wait for the next request.
        m_outstanding.Empty();
    }
    // Only the time limit leads to a failure answer here. After an abort or a stop the entry is
    // left without one.
    if (woken == WAIT_TIMEOUT) {
        SendText(TextTimeout);
        FailRequest(entry);
    }
}

// Called without the call lock, so an answer on another thread can get through during the send.
// The frame lock is taken for the parent only, not for the local target. An exception counts as a
// refusal.
bool CKPXTransactionQueue::SendUpstream(const T_ENTRY& entry)
{
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT result = E_FAIL;
    CComBSTR invoke(entry.invokeId);
    CComBSTR request(entry.request);
    try {
        if (m_local) {
            if (m_localTarget)
                result = m_localTarget->TransactionRequest(nullptr, invoke, request, &accepted);
        } else if (m_properties) {
            CCriticalSectionLock frame(m_frameLock);
            const CComPtr<IFdtCommunication> parent = m_properties->GetCommunication();
            if (parent)
                result = parent->TransactionRequest(invoke, request, &accepted);
        }
    } catch (...) {
        return false;
    }
    // Success needs both a good HRESULT and exactly VARIANT_TRUE, which is -1; an accepted value
    // of 1 would count as refused.
    return SUCCEEDED(result) && accepted == VARIANT_TRUE;
}

bool CKPXTransactionQueue::IsIdentityEntry(const CComBSTR& invokeId)
{
    CCriticalSectionLock call(&m_callLock);
    return !m_local && (SameReference(invokeId, m_identityWriteId.GetString()) ||
                        SameReference(invokeId, m_identityReadId.GetString()));
}

// Builds a negative answer from the request itself: slot, index and reference are read back out of
// the document, first as a read, then as a write. A document that is neither gets no answer.
void CKPXTransactionQueue::FailRequest(const T_ENTRY& entry)
{
    try {
        // The identity check's own requests have nobody to answer.
        if (IsIdentityEntry(entry.invokeId))
            return;
        CComBSTR answer;
        CComBSTR reference;
        ReadRequestElement read;
        WriteRequestElement write;
        CommunicationDataElement data;
        if (m_documents->ReadReadRequest(entry.request, read)) {
            reference = read.GetCommunicationReference();
            m_documents->CreateReadResponse(read.GetSlot(), read.GetIndex(), reference, FailedErrorCode,
                                            CComBSTR(FailedReadData), answer);
        } else if (m_documents->ReadWriteRequest(entry.request, write, data)) {
            reference = write.GetCommunicationReference();
            m_documents->CreateWriteResponse(write.GetSlot(), write.GetIndex(), reference, FailedErrorCode, answer);
        } else {
            return;
        }
        // Only a request of the connection the parent answered can be
        // answered; on Ethernet no reference is kept and the requester's
        // own time limit ends it.
        if (answer.IsEmpty() || !SameReference(reference, GetKeptReference()))
            return;
        CComBSTR invoke(entry.invokeId);
        if (m_router)
            m_router->OnTransactionResponse(invoke, answer);
    } catch (...) {
    }
}

void CKPXTransactionQueue::FailAll(const std::vector<T_ENTRY>& entries)
{
    for (const T_ENTRY& entry : entries)
        FailRequest(entry);
}

// ------------------------------------------------------------------ answers

HRESULT CKPXTransactionQueue::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    // Counted for the whole call, so the destructor can wait for answers in progress. The guard
    // lowers the count on each way out, exceptions included.
    ++m_answering;
    struct Answering {
        std::atomic<LONG>& count;
        ~Answering() { --count; }
    } answering{m_answering};
    try {
        // Abort keeps this event set while it clears the queue; answers arriving meanwhile are
        // dropped.
        if (m_abortEvent.Wait(0))
            return S_OK;
        const CComBSTR invoke(invokeId);
        {
            CCriticalSectionLock call(&m_callLock);
            // The worker is released before the router is called, so it can go on while the
            // receiver still handles this answer.
            if (SameText(invoke, m_outstanding))
                m_answerEvent.Set();
        }
        HRESULT result = S_OK;
        // An answer to the identity check stops here, because the router never saw its request.
        if (!OnIdentityResponse(invoke, CComBSTR(response)) && m_router)
            result = m_router->OnTransactionResponse(invokeId, response);
        {
            CCriticalSectionLock call(&m_callLock);
            CCriticalSectionLock queue(&m_queueLock);
            // After the last request the state returns to idle; with more waiting the worker is
            // woken again. For requests A and B, A's answer finds 1 and sets the event, B's finds
            // 2 and leaves 0.
            if (m_requestState == 2)
                m_requestState = 0;
            else if (m_requestState == 1)
                m_workEvent.Set();
        }
        return result;
    } catch (...) {
        return E_FAIL;
    }
}

LONG CKPXTransactionQueue::OnConnectResponse(BSTR response)
{
    try {
        // What is still queued fails before the new reference is stored. FailRequest answers only
        // requests that match the kept reference, so the other order would leave those of the
        // previous connection unanswered.
        FailAll(TakeAll());
        ConnectResponseElement answer;
        if (m_documents->ReadConnectResponse(CComBSTR(response), answer)) {
            CCriticalSectionLock call(&m_callLock);
            m_communicationReference = answer.GetCommunicationReference();
        }
    } catch (...) {
    }
    return 0;
}

LONG CKPXTransactionQueue::Abort()
{
    std::vector<T_ENTRY> failed;
    {
        CCriticalSectionLock call(&m_callLock);
        m_abortEvent.Set();
        // Ends the wait in RequestThread. It is left set here, unlike m_abortEvent, so a worker
        // that is still inside the send finds it when it starts to wait.
        m_abortWake.Set();
        // The next connection gets its own identity check.
        ResetIdentity();
        CCriticalSectionLock queue(&m_queueLock);
        m_requestState = 0;
        failed = TakeAll();
    }
    // Answered after the locks are left: receivers queue their next
    // request from inside the answer.
    FailAll(failed);
    m_abortEvent.Reset();
    return 0;
}

// Until a check has passed, a connection that is not local counts as failed; a local one is not
// checked and does not.
void CKPXTransactionQueue::ResetIdentity()
{
    CCriticalSectionLock call(&m_callLock);
    m_identityPending = !m_local;
    m_identityInFlight = false;
    m_identityFailed = !m_local;
}

bool CKPXTransactionQueue::IdentityFailed()
{
    CCriticalSectionLock call(&m_callLock);
    return m_identityFailed;
}

void CKPXTransactionQueue::Stop()
{
    bool running = false;
    {
        CCriticalSectionLock call(&m_callLock);
        m_stopping = true;
        m_stopEvent.Set();
        running = m_workerRunning;
    }
    // Waited for without the call lock, which the worker needs to report its end. The worker must
    // not call Stop itself, since it would wait for its own end.
    if (running)
        m_workerEnded.Wait(INFINITE);
    CCriticalSectionLock call(&m_callLock);
    ReapWorker();
}

void CKPXTransactionQueue::ResetStop()
{
    CCriticalSectionLock call(&m_callLock);
    m_stopping = false;
    m_stopEvent.Reset();
}

// Returns a copy made under the lock, so the caller can compare it after the lock is left.
CComBSTR CKPXTransactionQueue::GetKeptReference()
{
    CCriticalSectionLock call(&m_callLock);
    return m_communicationReference;
}

// Exceptions end here, so a failed message does not keep the worker from going on to answer the
// request.
void CKPXTransactionQueue::SendText(LONG textId)
{
    try {
        if (m_language)
            m_language->sendOnErrorMessage(textId);
    } catch (...) {
    }
}

// --------------------------------------------------------------- identity

bool CKPXTransactionQueue::StartIdentityCheck(const CComBSTR& request)
{
    if (m_local || !m_identityPending)
        return false;
    // Cleared before the document is read, so there is one attempt per reset, even if the request
    // turns out to be unreadable.
    m_identityPending = false;
    m_identityInFlight = true;
    CComBSTR reference;
    WriteRequestElement write;
    CommunicationDataElement data;
    ReadRequestElement read;
    // The check runs on the connection of the request that triggered it, whose reference may stand
    // in a write or a read document.
    if (m_documents->ReadWriteRequest(request, write, data))
        reference = write.GetCommunicationReference();
    else if (m_documents->ReadReadRequest(request, read))
        reference = read.GetCommunicationReference();
    else {
        m_identityInFlight = false;
        return false;
    }
    // Fresh ids let IsIdentityEntry tell the check's answers from those of queued requests.
    m_identityReadId.Generate();
    m_identityWriteId.Generate();
    CComBSTR writeDocument;
    CComBSTR readDocument;
    if (!m_documents->CreateWriteRequest(IdentSlot, IdentIndex, reference, CComBSTR(IdentCall), writeDocument) ||
        !m_documents->CreateReadRequest(IdentSlot, IdentIndex, reference, readDocument)) {
        m_identityInFlight = false;
        return false;
    }
    // The write must go ahead of the read, whose answer is the one that gets evaluated.
    m_queue.push_back(T_ENTRY{m_identityWriteId.GetString(), writeDocument});
    m_queue.push_back(T_ENTRY{m_identityReadId.GetString(), readDocument});
    return true;
}

// Returns true when the answer belongs to the check and must not reach the router. The write's
// answer, and one that arrives after a reset, are taken without being evaluated.
bool CKPXTransactionQueue::OnIdentityResponse(const CComBSTR& invokeId, const CComBSTR& response)
{
    {
        CCriticalSectionLock call(&m_callLock);
        if (!IsIdentityEntry(invokeId))
            return false;
        const bool read = SameReference(invokeId, m_identityReadId.GetString());
        if (!m_identityInFlight || !read)
            return true;
        // Counts as failed while the check runs, because the lock is left during the catalogue
        // search.
        m_identityFailed = true;
    }
    bool failed = true;
    ReadResponseElement answer;
    CommunicationDataElement data;
    // 255 is the largest size the BYTE length can hold; with 256 it would wrap to 0.
    BYTE bytes[255] = {};
    BYTE length = sizeof(bytes);
    if (m_documents->ReadReadResponse(response, answer, data) &&
        CBSTRConverter().BSTRToByteArray(data.GetByteArray(), bytes, length)) {
        failed = !CheckIdentity(bytes, length);
    }
    {
        CCriticalSectionLock call(&m_callLock);
        m_identityInFlight = false;
        m_identityFailed = failed;
    }
    // The check only reports: the requests go out either way.
    if (failed)
        SendText(TextNoCentralModule);
    return true;
}

// True when the manufacturer matches and the order number is found among the catalogue's entries.
// No database means false.
bool CKPXTransactionQueue::CheckIdentity(const BYTE* bytes, unsigned int length)
{
    // IdentMinimumLength must reach past the last order number byte, since the reads below do not
    // check the length again.
    if (length < IdentMinimumLength)
        return false;
    // High byte first: 0x01 followed by 0x2A gives 0x012A, which is 298.
    const unsigned int maker = (static_cast<unsigned int>(bytes[IdentManufacturerOffset]) << 8) |
                               bytes[IdentManufacturerOffset + 1];
    if (maker != ZV7_PROFIBUS_MANUFACTURER_ID)
        return false;
    std::string order;
    // Blanks are dropped wherever they stand, not just at the end: "AB 12 " becomes "AB12".
    for (unsigned int i = IdentOrderOffset; i < IdentOrderOffset + IdentOrderLength; ++i)
        if (bytes[i] != ' ')
            order += static_cast<char>(bytes[i]);
    if (!m_database)
        return false;
    const E_IF_BRENK_LANGUAGE_INDEX language = static_cast<E_IF_BRENK_LANGUAGE_INDEX>(
        m_language ? m_language->GetLanguage() : ILanguageResources::English);
    // The catalogue has no search by order number here, so its entries are fetched one by one
    // until one matches or the call returns false.
    for (ULONG position = 0;; ++position) {
        // The call gets the address of a copy, so it cannot change the loop's own position.
        ULONG asked = position;
        T_ZV7_MODULINFO module;
        if (!m_database->getModulInformation(E_IF_KPX_PB, language, &asked, &module))
            return false;
        const CComBSTR& type = module.sTypNumber;
        if (zv7::win::WideToAnsi(type ? static_cast<const wchar_t*>(type) : L"") == order)
            return true;
    }
}
