// The central module's one line to the HART channels of its I/O modules:
// child DTMs hand it HART telegrams (each a CHartRequest), and it carries
// them to their modules strictly one at a time, because a module's HART
// channel takes no second telegram while it works on one.
//
// The queue owns no thread. A telegram is sent on the thread that adds it
// to an idle queue; each further step runs on the thread that delivers the
// DP-V1 answer that triggers it; the next telegram starts on the thread
// that ends the one before. The queue's lock is held across the transport
// calls and the pauses between steps (a transport only queues a request or
// answers on the calling thread, which re-enters the lock), but never
// across a notice to a requester: a finished and claimed request leaves
// the queue under the lock and is handed to its requester after the
// outermost operation has left it.
//
// A finished request that no child has claimed keeps the line busy until
// the child's read claims it, its connection is aborted, or the requester
// cancels it (its own time-out), so a child that never reads cannot block
// the other children for longer than that time-out.
//
// A child may only reach a module's HART channel: Add takes slots 1-16,
// write index 0x50 + 2c and read index 0x51 + 2c of one channel c (0-7),
// and a telegram of 1 to 237 bytes (a record less the three-byte head).
#pragma once

#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "dtmcore/CHartRequest.h"
#include "dtmcore/IHartPollPause.h"
#include "platform/com/Bstr.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/IDPV1Communication.h"

class CHartRequestQueue {
public:
    static constexpr BYTE FirstSlot = 1;
    static constexpr BYTE LastSlot = 16;
    static constexpr BYTE HartChannels = 8;
    // The head a child puts before its telegram: slot, write index, read index.
    static constexpr unsigned int HeadLength = 3;
    // What is left of a record for the telegram.
    static constexpr unsigned int MaxTelegramBytes = IDPV1Communication::MaxRecordLength - HeadLength;

    // pause: the pause between steps, not owned; null for the real one.
    explicit CHartRequestQueue(IHartPollPause* pause = nullptr);
    // Deletes every request still queued; the owner stops the answers first.
    virtual ~CHartRequestQueue();
    CHartRequestQueue(const CHartRequestQueue&) = delete;
    CHartRequestQueue& operator=(const CHartRequestQueue&) = delete;

    // Takes ownership of the request and sends it at once when the line is
    // free. False for a head or telegram outside a module's HART channel
    // (the caller keeps the request, nothing is sent).
    bool Add(CHartRequest* request);
    // The child's read of the answer of its write (invokeId): true when a
    // queued request is that write's; an answer already there is handed
    // to the requester at once, else when it arrives.
    bool ClaimReply(CGUID communicationReference, CGUID invokeId);
    // Removes that request, current or queued, without a notice, and
    // starts the next one; false when none matches.
    bool Cancel(CGUID communicationReference, CGUID requestInvokeId);

    // The HART transport's answers, as IDPV1CommunicationEvent gives them;
    // true when the current request took the answer.
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data);
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode);
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error);
    // The connection is gone: every request of it is removed without a
    // notice, and the next of another connection starts. Always true.
    bool OnAbort(CGUID communicationReference);

    // From within IHartRequestResponse::OnHartResponse: hands out the
    // request that notice is about (the caller deletes it after taking its
    // result). False, with request untouched, on any other occasion.
    bool OnRequestFinished(CHartRequest** request);

    // True when the head and telegram address a module's HART channel.
    static bool IsHartHead(BYTE slot, BYTE writeIndex, BYTE readIndex, BSTR telegram);

private:
    // Holds the lock for one operation; the outermost one hands the
    // finished requests to their requesters once it has left the lock.
    class CScope {
    public:
        explicit CScope(CHartRequestQueue& queue);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CHartRequestQueue& m_queue;
    };

    // Under the lock.
    void StartNext();
    void TakeDelivered();
    void Remove(CHartRequest* request);
    // Outside the lock.
    void Deliver(std::vector<CHartRequest*>& finished);

    CHartRequest* m_current = nullptr;
    std::deque<CHartRequest*> m_requests;
    bool m_sending = false;
    CCriticalSection m_lock;

    IHartPollPause* m_pause;
    // Under the lock: nesting of the operations on the thread that holds
    // it, whether StartNext's loop runs, and the requests that left the
    // queue finished and claimed, to be handed out when the lock is left.
    unsigned int m_depth = 0;
    bool m_starting = false;
    std::vector<CHartRequest*> m_finished;
    // Requests in the hands of a requester's notice, by notified thread.
    std::vector<std::pair<std::thread::id, CHartRequest*>> m_handedOut;
};
