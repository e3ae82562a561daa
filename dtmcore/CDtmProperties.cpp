/*
 * Keeps the frame's container and the parent channel as cookies of the global interface table,
 * never as raw pointers, since a COM pointer may be used only in its own apartment. GetContainer
 * and GetCommunication trade a cookie for a reference of the calling thread; a revoke swaps the
 * cookie for 0. The two free functions go through these getters to reach the frame's events.
 */
#include "dtmcore/CDtmProperties.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CGIT.h"

CDtmProperties::CDtmProperties(IUnknown* container, CComBSTR systemTag) : m_systemTag(systemTag)
{
    m_containerCookie = Park(container, IID_IFrameContainer);
}

CDtmProperties::~CDtmProperties()
{
    RevokeCommunication();
    RevokeContainer();
}

DWORD CDtmProperties::Park(IUnknown* object, const IID& iid)
{
    // A missing interface reaches the table as null, which refuses it.
    CComPtr<IUnknown> wanted;
    if (object) {
        const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&wanted));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw CComError(hr);
    }
    return CGIT::GetInstance()->RegisterInterface(wanted, iid);
}

void CDtmProperties::SetCommunication(IUnknown* communication)
{
    const DWORD cookie = Park(communication, IID_IFdtCommunication);
    // The new channel is parked first, so when Park throws, the old cookie is still in place. The
    // exchange hands an old cookie to one caller, so two threads cannot both revoke it.
    CGIT::GetInstance()->RevokeInterface(m_communicationCookie.exchange(cookie));
}

void CDtmProperties::RevokeCommunication()
{
    CGIT::GetInstance()->RevokeInterface(m_communicationCookie.exchange(0));
}

void CDtmProperties::RevokeContainer()
{
    CGIT::GetInstance()->RevokeInterface(m_containerCookie.exchange(0));
}

CComBSTR CDtmProperties::GetSystemTag()
{
    return m_systemTag;
}

CComPtr<IFrameContainer> CDtmProperties::GetContainer()
{
    CComPtr<IFrameContainer> container;
    // The table hands back a plain IUnknown; the second query gives the typed pointer a reference
    // of its own, and a failed one leaves it null.
    CComPtr<IUnknown> object = CGIT::GetInstance()->GetInterface(m_containerCookie.load(), IID_IFrameContainer);
    if (object)
        object->QueryInterface(IID_IFrameContainer, reinterpret_cast<void**>(&container));
    return container;
}

CComPtr<IFdtCommunication> CDtmProperties::GetCommunication()
{
    CComPtr<IFdtCommunication> communication;
    CComPtr<IUnknown> object = CGIT::GetInstance()->GetInterface(m_communicationCookie.load(), IID_IFdtCommunication);
    if (object)
        object->QueryInterface(IID_IFdtCommunication, reinterpret_cast<void**>(&communication));
    return communication;
}

CComPtr<IFrameEvents> FrameEventsOf(CDtmProperties* properties)
{
    CComPtr<IFrameEvents> events;
    if (!properties)
        return events;
    if (CComPtr<IFrameContainer> container = properties->GetContainer())
        container->QueryInterface(IID_IFrameEvents, reinterpret_cast<void**>(&events));
    return events;
}

bool RequestFramePrint(CDtmProperties* properties, FDTXMLMsg* xml, LONG functionId)
{
    if (!properties || !xml)
        return false;
    CComBSTR call;
    if (!xml->CreateFunctionCall(functionId, call))
        return false;
    CComPtr<IFrameEvents> events = FrameEventsOf(properties);
    // Compared with S_OK because S_FALSE would pass a SUCCEEDED test although the frame did not
    // take the call.
    return events && events->OnPrint(properties->GetSystemTag(), call) == S_OK;
}
