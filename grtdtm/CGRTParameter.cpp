#include "grtdtm/CGRTParameter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "grtdtm/ParentCall.h"

CGRTParameter::CGRTParameter(CGRTCommunication* const* communication) : m_communication(communication) { }

CGRTParameter::~CGRTParameter()
{
    m_changeIdLink.reset();
    m_diagnosisLink.reset();
    m_parentHandler.reset();
    m_parentOnlineAccess.Revoke();
    m_parentProperties.Revoke();
}

void CGRTParameter::SetEnvironment(FDTXMLMsg* xmlMsg, CDtmProperties*)
{
    m_xmlMsg = xmlMsg;
}

bool CGRTParameter::IsBound()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_changeIdLink && m_diagnosisLink && m_parentHandler;
}

std::shared_ptr<CChangeIDProxy> CGRTParameter::GetChangeIdLink()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_changeIdLink;
}

std::shared_ptr<CZV7ServiceBusDiagnoseProxy> CGRTParameter::GetDiagnosisLink()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_diagnosisLink;
}

std::shared_ptr<CKPXParentHandler> CGRTParameter::GetParentHandler()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_parentHandler;
}

CComBSTR CGRTParameter::GetParentSystemTag()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_parentSystemTag;
}

void CGRTParameter::GetFrameTopology(CDtmProperties* properties, CComPtr<IFrameTopology>* topology)
{
    *topology = nullptr;
    if (!properties)
        return;
    CComPtr<IFrameContainer> container = properties->GetContainer();
    if (container)
        container->QueryInterface(&(*topology));
}

bool CGRTParameter::ResolveParentSystemTag(CDtmProperties* properties)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_bindLock);
        if (m_parentResolved)
            return true;
        CComPtr<IFrameTopology> topology;
        GetFrameTopology(properties, std::addressof(topology));
        if (!topology) {
            m_parentResolved = true;
            return false;
        }
        CComBSTR list;
        if (topology->GetParentNodes(properties->GetSystemTag(), &list) != S_OK)
            return false;
        bool found = false;
        if (m_xmlMsg) {
            CComBSTR tag;
            found = m_xmlMsg->ReadPrimaryParentSystemTag(list, tag);
            if (!found)
                found = m_xmlMsg->ReadSystemTagList(list, 0, tag);
            if (found)
                m_parentSystemTag = tag;
        }
        m_parentResolved = true;
        return found;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::ConnectToParent(CDtmProperties* properties)
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    if (IsBound())
        return true;
    bool result = false;
    try {
        result = ResolveParentSystemTag(properties);
        if (!result)
            return false;
        CComPtr<IFrameTopology> topology;
        GetFrameTopology(properties, std::addressof(topology));
        CComPtr<IUnknown> parent;
        if (!topology || topology->GetDtmForSystemTag(m_parentSystemTag, &parent) != S_OK || !parent)
            return result;

        if (m_parentOnlineAccess.Register(parent)) {
            m_changeIdLink = std::make_shared<CChangeIDProxy>(m_parentOnlineAccess);
            m_diagnosisLink = std::make_shared<CZV7ServiceBusDiagnoseProxy>(m_parentOnlineAccess);
        } else {
            result = false;
        }
        if (m_parentProperties.Register(parent))
            m_parentHandler = std::make_shared<CKPXParentHandler>(m_parentOnlineAccess, m_parentProperties, &m_slot);
        else
            result = false;
        return result;
    } catch (...) {
        return result;
    }
}

bool CGRTParameter::StartParentCyclicRead()
{
    return CallParent(m_parentOnlineAccess, [](IBRENK_PrivateOnlineAccess* p) { return p->startCyclicRead(); }) ==
           S_OK;
}

void CGRTParameter::StopParentCyclicRead()
{
    CallParent(m_parentOnlineAccess, [](IBRENK_PrivateOnlineAccess* p) { return p->stopCyclicRead(); });
}

bool CGRTParameter::ResetJobs()
{
    // The module's value collections join the data set with its station
    // values; until then there is no job to end.
    return true;
}

HRESULT CGRTParameter::RegisterOnlineClient(BSTR key)
{
    if (!key)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->RegisterOnlineClient(key) : E_FAIL;
}

HRESULT CGRTParameter::UnregisterOnlineClient(BSTR key)
{
    if (!key)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->UnregisterOnlineClient(key) : E_FAIL;
}

HRESULT CGRTParameter::Commit(SHORT accept)
{
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->Commit(accept) : E_FAIL;
}

HRESULT CGRTParameter::GetNewChangeId(SHORT force, USHORT* id)
{
    if (!id)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->GetNewChangeId(force, id) : E_FAIL;
}

HRESULT CGRTParameter::IsChanged(SHORT* consistent, SHORT* reading)
{
    if (!consistent)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->IsChanged(consistent, reading) : E_FAIL;
}
