/*
 * Keeps telegrams in order of arrival and works on the front one until it is finished and claimed,
 * or removed. The operations that change the queue open a CScope, alter the state under the lock
 * and call StartNext, which moves a done request to m_finished and sends the next. The outermost
 * CScope passes m_finished to Deliver after unlocking. Deliver notes a request in m_handedOut,
 * where the requester's call to OnRequestFinished picks it up and takes over ownership.
 */
#include "dtmcore/CHartRequestQueue.h"

#include <algorithm>

#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "dtmcore/ZV7EthernetHARTData.h"

CHartRequestQueue::CScope::CScope(CHartRequestQueue& queue) : m_queue(queue)
{
    m_queue.m_lock.Lock();
    ++m_queue.m_depth;
}

CHartRequestQueue::CScope::~CScope()
{
    std::vector<CHartRequest*> finished;
    // When the transport answers inside Add, that answer's scope is at depth 2 and leaves a
    // finished request in the list; Add's own scope, at depth 1, delivers it.
    if (m_queue.m_depth == 1)
        finished.swap(m_queue.m_finished);
    --m_queue.m_depth;
    m_queue.m_lock.Unlock();
    if (!finished.empty())
        m_queue.Deliver(finished);
}

CHartRequestQueue::CHartRequestQueue(IHartPollPause* pause) : m_pause(pause) { }

CHartRequestQueue::~CHartRequestQueue()
{
    // m_current points to an entry of m_requests, so this loop covers it too.
    for (CHartRequest* request : m_requests)
        delete request;
    for (CHartRequest* request : m_finished)
        delete request;
}

bool CHartRequestQueue::IsHartHead(BYTE slot, BYTE writeIndex, BYTE readIndex, BSTR telegram)
{
    if (slot < FirstSlot || slot > LastSlot)
        return false;
    constexpr BYTE first = ZV7EthernetHARTData::FirstHartIndex;
    // With a first index of 0x50, write index 0x54 has offset 4 and so channel 2, and needs read
    // index 0x55; 0x60 would be channel 8 and is refused. The lower bound must be tested on its
    // own: 0x4E has offset -2, which is even and gives channel -1, and would pass the other tests.
    if (writeIndex < first || (writeIndex - first) % 2 != 0 || (writeIndex - first) / 2 >= HartChannels ||
        readIndex != writeIndex + 1)
        return false;
    BYTE bytes[CBSTRConverter::MaxBytes];
    BYTE count = sizeof(bytes);
    if (!CBSTRConverter().BSTRToByteArray(CComBSTR(telegram), bytes, count))
        return false;
    return count >= 1 && count <= MaxTelegramBytes;
}

bool CHartRequestQueue::Add(CHartRequest* request)
{
    CScope scope(*this);
    try {
        if (!request ||
            !IsHartHead(request->GetSlot(), request->GetWriteIndex(), request->GetReadIndex(), request->GetTelegram()))
            return false;
        request->SetPause(m_pause);
        // The last step that can fail while the caller still owns the request: if it throws, the
        // queue holds no pointer to it.
        m_requests.push_back(request);
    } catch (...) {
        return false;
    }
    // From here on the queue owns the request, whatever happens.
    try {
        StartNext();
    } catch (...) {
    }
    return true;
}

bool CHartRequestQueue::ClaimReply(CGUID communicationReference, CGUID invokeId)
{
    CScope scope(*this);
    try {
        bool claimed = false;
        // The whole queue is searched, because a child may claim its answer while the telegram
        // still waits behind others.
        for (CHartRequest* request : m_requests)
            if (request->Claim(communicationReference, invokeId)) {
                claimed = true;
                break;
            }
        // If the claimed request has already finished, it leaves the queue here, and its requester
        // can be notified before the caller sees the return value.
        StartNext();
        return claimed;
    } catch (...) {
        return false;
    }
}

bool CHartRequestQueue::Cancel(CGUID communicationReference, CGUID requestInvokeId)
{
    CScope scope(*this);
    try {
        const auto found = std::find_if(m_requests.begin(), m_requests.end(), [&](const CHartRequest* request) {
            return request->Matches(communicationReference, requestInvokeId);
        });
        if (found == m_requests.end())
            return false;
        CHartRequest* request = *found;
        // Removing the current request also frees the line for StartNext. A late answer to the
        // deleted request does not match the invoke id of the next one.
        Remove(request);
        delete request;
        StartNext();
        return true;
    } catch (...) {
        return false;
    }
}

bool CHartRequestQueue::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID /*communicationReference*/,
                                       BYTE /*slot*/, BYTE /*index*/, LONG errorCode, BSTR data)
{
    CScope scope(*this);
    try {
        if (!m_current)
            return false;
        // This call may run further steps, with their pauses, before it returns. StartNext then
        // releases the request if it is finished and claimed; an unclaimed reply stays and holds
        // the line.
        const bool taken = m_current->OnReadResponse(invokeId, responseKind, errorCode, data);
        StartNext();
        return taken;
    } catch (...) {
        return false;
    }
}

bool CHartRequestQueue::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID /*communicationReference*/,
                                        BYTE /*slot*/, BYTE /*index*/, LONG errorCode)
{
    CScope scope(*this);
    try {
        if (!m_current)
            return false;
        const bool taken = m_current->OnWriteResponse(invokeId, responseKind, errorCode);
        StartNext();
        return taken;
    } catch (...) {
        return false;
    }
}

bool CHartRequestQueue::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    CScope scope(*this);
    try {
        if (!m_current)
            return false;
        const bool taken = m_current->OnTransactionError(invokeId, error);
        StartNext();
        return taken;
    } catch (...) {
        return false;
    }
}

bool CHartRequestQueue::OnAbort(CGUID communicationReference)
{
    CScope scope(*this);
    try {
        if (m_current)
            m_current->MatchAbort(communicationReference);
        // Collected first, because Remove erases from m_requests and would invalidate the
        // iterators of a loop over it.
        std::vector<CHartRequest*> gone;
        for (CHartRequest* request : m_requests)
            if (request->GetCommunicationReference() == communicationReference)
                gone.push_back(request);
        for (CHartRequest* request : gone) {
            Remove(request);
            delete request;
        }
        StartNext();
    } catch (...) {
    }
    return true;
}

bool CHartRequestQueue::OnRequestFinished(CHartRequest** request)
{
    CScope scope(*this);
    try {
        if (!request)
            return false;
        const std::thread::id self = std::this_thread::get_id();
        // Searched from the newest entry, since a notice may start an operation that delivers
        // another request on the same thread; the innermost notice must get its own request.
        for (auto entry = m_handedOut.rbegin(); entry != m_handedOut.rend(); ++entry)
            if (entry->first == self) {
                *request = entry->second;
                // A reverse iterator's base lies one element further on, so it is advanced first
                // to make the base point at this entry.
                m_handedOut.erase(std::next(entry).base());
                return true;
            }
        return false;
    } catch (...) {
        return false;
    }
}

// Takes the request out of the queue without deleting it; the caller owns it afterwards.
void CHartRequestQueue::Remove(CHartRequest* request)
{
    if (request == m_current) {
        m_current = nullptr;
        m_sending = false;
    }
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), request), m_requests.end());
}

void CHartRequestQueue::TakeDelivered()
{
    if (!m_current || !m_current->IsFinished() || !m_current->IsClaimed())
        return;
    CHartRequest* request = m_current;
    // Space is reserved before the request leaves m_requests, so that push_back cannot throw while
    // no list holds the pointer.
    m_finished.reserve(m_finished.size() + 1);
    Remove(request);
    m_finished.push_back(request);
}

void CHartRequestQueue::StartNext()
{
    // A request's transport may answer on this thread while it is being
    // sent; the loop below then takes up what that answer finished.
    if (m_starting)
        return;
    m_starting = true;
    // Clears the flag on a return and on an exception alike; left set, it would stop the queue for
    // good.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_starting};
    for (;;) {
        TakeDelivered();
        // m_sending stays set until Remove takes the current request, so a finished but unclaimed
        // one still blocks here. A refused write is finished and claimed at once, and the next
        // turn of the loop goes on to the following telegram.
        if (m_sending || m_requests.empty())
            return;
        m_current = m_requests.front();
        m_sending = true;
        m_current->Send();
    }
}

void CHartRequestQueue::Deliver(std::vector<CHartRequest*>& finished)
{
    const std::thread::id self = std::this_thread::get_id();
    for (CHartRequest* request : finished) {
        bool handedOut = false;
        try {
            IHartRequestResponse* requester = request->GetRequester();
            if (requester) {
                {
                    CCriticalSectionLock lock(&m_lock);
                    // Entered before the notice, because the requester looks for it from within
                    // OnHartResponse.
                    m_handedOut.emplace_back(self, request);
                    handedOut = true;
                }
                requester->OnHartResponse();
            }
        } catch (...) {
        }
        // A requester that did not take its request leaves it to the queue.
        CCriticalSectionLock lock(&m_lock);
        if (!handedOut) {
            delete request;
            continue;
        }
        const auto entry = std::find(m_handedOut.begin(), m_handedOut.end(), std::make_pair(self, request));
        // An entry still present means that the requester did not take the request, even if it
        // threw. A missing entry means that the requester now owns it, and it must not be deleted
        // here.
        if (entry != m_handedOut.end()) {
            m_handedOut.erase(entry);
            delete request;
        }
    }
}
