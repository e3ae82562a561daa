/*
 * Keeps HART channels findable while requests run and connections last. Three tables share one
 * lock: connected channels by communication reference, pending requests by invoke id, and the
 * reference each invoke id belongs to. One channel can stand in several entries at once, as a
 * connected channel also appears under its pending requests. The third table lets a connection's
 * requests be found when the connection goes. A channel let go during operation is handed to the
 * router for deletion; only the destructor deletes directly.
 */
#include "grtdtm/CGRTHartChannelPool.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/DeferredDeletion.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XmlValueCopy.h"
#include "grtdtm/CGRTHartChannel.h"

#include <set>

CGRTHartChannelPool::CGRTHartChannelPool(FDTXMLMsg* document, const CFDTMessageRouter* router)
    : m_document(document), m_router(router)
{
}

CGRTHartChannelPool::~CGRTHartChannelPool()
{
    try {
        CCriticalSectionLock lock(&m_lock);
        // A set, because one channel can have several entries: a connected channel with two
        // pending transactions is met three times but must be deleted once.
        std::set<CGRTHartChannel*> channels;
        CGRTHartChannel* channel = nullptr;
        for (ULONG i = 0; m_connected.GetAt(i, nullptr, &channel); ++i)
            channels.insert(channel);
        for (ULONG i = 0; m_pending.GetAt(i, nullptr, &channel); ++i)
            channels.insert(channel);
        // Emptied before the deletions, so that no table still points to a channel that is already
        // gone.
        m_connected.RemoveAll();
        m_pending.RemoveAll();
        m_invokeReferences.RemoveAll();
        for (CGRTHartChannel* held : channels)
            delete held;
    } catch (...) {
    }
}

// The test and the insertion share one lock, so two threads cannot both find the same invoke id
// free.
bool CGRTHartChannelPool::AddRequest(const CGUID& invokeId, CGRTHartChannel* channel)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (m_pending.Get(invokeId, nullptr))
            return false;
        return m_pending.Add(invokeId, channel);
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::FindRequest(const CGUID& invokeId, CGRTHartChannel** channel)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_pending.Get(invokeId, channel);
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::RemoveRequest(const CGUID& invokeId)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_pending.Remove(invokeId);
    } catch (...) {
        return false;
    }
}

// Belongs with AddRequest for a request on an existing connection. Without this entry,
// RemoveChannel cannot tell that the pending request hangs on the connection it drops.
bool CGRTHartChannelPool::AddInvokeReference(const CGUID& invokeId, const CGUID& communicationReference)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_invokeReferences.Add(invokeId, communicationReference);
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::RemoveInvokeReference(const CGUID& invokeId)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_invokeReferences.Remove(invokeId);
    } catch (...) {
        return false;
    }
}

// The channel is handed out as soon as the pending entry is found, but true needs both removals to
// succeed. A caller can therefore get false together with a channel; when the invoke id is unknown
// the channel is null.
bool CGRTHartChannelPool::CompleteRequest(const CGUID& invokeId, CGRTHartChannel** channel)
{
    try {
        if (channel)
            *channel = nullptr;
        CCriticalSectionLock lock(&m_lock);
        CGRTHartChannel* found = nullptr;
        if (!m_pending.Get(invokeId, &found))
            return false;
        if (channel)
            *channel = found;
        return m_pending.Remove(invokeId) && m_invokeReferences.Remove(invokeId);
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::TakeConnectedChannel(const CGUID& communicationReference, CGRTHartChannel* channel)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_connected.Add(communicationReference, channel);
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::FindChannel(const CGUID& communicationReference, CGRTHartChannel** channel)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_connected.Get(communicationReference, channel);
    } catch (...) {
        return false;
    }
}

ULONG CGRTHartChannelPool::GetConnectedCount()
{
    return m_connected.GetCount();
}

bool CGRTHartChannelPool::RemoveChannel(const CGUID& communicationReference)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        CGRTHartChannel* channel = nullptr;
        if (!m_connected.Get(communicationReference, &channel))
            return false;
        // Registered before its entries are removed: if this throws, the channel is still in the
        // tables and still belongs to the pool.
        RegisterObjectForDeletion(m_router, static_cast<IDisposableObject*>(channel));
        const bool removed = m_connected.Remove(communicationReference);
        // Every request still pending on it goes with it.
        CGUID invokeId;
        CGUID reference;
        bool next = false;
        // After a removal the walk starts again at the first entry, because the table has changed
        // under it. With three entries of which the first and third belong to the connection, it
        // drops the first, restarts, passes the second, drops the third, restarts, passes the
        // second again and ends.
        while (m_invokeReferences.GetNext(next, &invokeId, &reference)) {
            next = true;
            if (reference != communicationReference)
                continue;
            m_invokeReferences.Remove(invokeId);
            m_pending.Remove(invokeId);
            next = false;
        }
        return removed;
    } catch (...) {
        return false;
    }
}

// Removes no table entry. The caller must take the channel out of the pending table first, or the
// destructor would find it there and delete it as well. Null is ignored.
void CGRTHartChannelPool::DisposeChannel(CGRTHartChannel* channel)
{
    if (channel)
        RegisterObjectForDeletion(m_router, static_cast<IDisposableObject*>(channel));
}

// An unknown reference counts as already gone. The channel is let go whatever its Abort returns,
// but an exception on the way gives false and leaves it in the pool.
bool CGRTHartChannelPool::Abort(const CGUID& communicationReference)
{
    try {
        CGRTHartChannel* channel = nullptr;
        if (!FindChannel(communicationReference, &channel))
            return true;
        CComBSTR document;
        CreateAbortDocument(communicationReference.GetString(), document);
        channel->Abort(document);
        RemoveChannel(communicationReference);
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::OnAbort(const CGUID& communicationReference)
{
    try {
        CGRTHartChannel* channel = nullptr;
        if (!FindChannel(communicationReference, &channel))
            return false;
        const bool told = channel->OnAbort(communicationReference);
        // RemoveChannel stands first so that it runs even when the child could not be told; in the
        // other order a false would skip it and keep a dead connection.
        return RemoveChannel(communicationReference) && told;
    } catch (...) {
        return false;
    }
}

bool CGRTHartChannelPool::CreateAbortDocument(const CComBSTR& reference, CComBSTR& document)
{
    return m_document->CreateHartAbort(reference, document);
}

bool CGRTHartChannelPool::CreateDisconnectDocument(const CComBSTR& reference, CComBSTR& document)
{
    return m_document->CreateHartDisconnectRequest(reference, document);
}

// The attributes are passed in reverse: index 1 first, as text, then index 0, as a byte, followed
// by the data bytes.
bool CGRTHartChannelPool::CreateTransactionDocument(const DataExchangeRequestElement& request,
                                                    const CommunicationDataElement& data, CComBSTR& document)
{
    return m_document->CreateHartDataExchangeRequest(XmlTextValue(request.attributes[1]),
                                                     XmlByteValue(request.attributes[0]), data.GetByteArray(),
                                                     document);
}
