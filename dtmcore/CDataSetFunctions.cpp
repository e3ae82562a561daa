/*
 * Holds the user read from the frame's document and the id of the data set lock obtained from the
 * frame, where a null GUID means no lock. SetEnvironment has to come first, since reading the user
 * needs the XML object and the frame calls need the properties. One critical section guards this
 * state; it must be re-entrant, because HasUserLevel and LockDataSet call GetUserLevel while
 * holding it.
 */
#include "dtmcore/CDataSetFunctions.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

#include <cwchar>

CDataSetFunctions::CDataSetFunctions() : m_lockId(NullGuid()) { }

CDataSetFunctions::~CDataSetFunctions() = default;

CGUID CDataSetFunctions::NullGuid()
{
    CGUID id;
    id.SetNull();
    return id;
}

void CDataSetFunctions::SetEnvironment(FDTXMLMsg* xmlMsg, IDtmFrameProperties* properties)
{
    CCriticalSectionLock lock(&m_lock);
    m_xmlMsg = xmlMsg;
    m_properties = properties;
}

bool CDataSetFunctions::SetUserInformation(CComBSTR document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!m_xmlMsg)
        return false;
    // Read into a copy, so that a document that does not read leaves the user as it was.
    FDTUserInformation information;
    if (!m_xmlMsg->ReadUserInformation(document, information))
        return false;
    m_userInformation = information;
    return true;
}

LONG CDataSetFunctions::ParseUserLevel(const wchar_t* text)
{
    if (!text)
        return Observer;
    // The comparison is exact, so "Operator" with a capital matches nothing and falls through to
    // Observer, as does any unknown text.
    if (std::wcscmp(text, L"operator") == 0)
        return Operator;
    if (std::wcscmp(text, L"maintenance") == 0)
        return Maintenance;
    if (std::wcscmp(text, L"planningEngineer") == 0)
        return PlanningEngineer;
    return Observer;
}

LONG CDataSetFunctions::GetUserLevel()
{
    CCriticalSectionLock lock(&m_lock);
    // Relies on the level being the third attribute of the user information; a value that is not a
    // string counts as Observer.
    const VARIANT& level = m_userInformation.attributes[2].value;
    return level.vt == VT_BSTR ? ParseUserLevel(level.bstrVal) : Observer;
}

bool CDataSetFunctions::HasUserLevel(LONG level)
{
    CCriticalSectionLock lock(&m_lock);
    return GetUserLevel() >= level;
}

CGUID CDataSetFunctions::LockDataSet(LONG requiredLevel, BYTE* request)
{
    CCriticalSectionLock lock(&m_lock);
    // Only a request of 1 is taken up. It is then set to 0 and returns to 1 only with a granted
    // lock, so a user level that is too low leaves 0 and a null id; other request values stay as
    // they came.
    if (!request || *request != 1)
        return NullGuid();
    *request = 0;
    if (GetUserLevel() < requiredLevel || !m_properties)
        return NullGuid();
    // Held across the frame's call, so that a lock and an unlock never interleave.
    CComPtr<IFrameContainer> container = m_properties->GetContainer();
    if (!container)
        return NullGuid();
    VARIANT_BOOL granted = VARIANT_FALSE;
    if (container->LockDataSet(m_properties->GetSystemTag(), &granted) != S_OK || granted != VARIANT_TRUE)
        return NullGuid();
    CGUID lockId;
    if (!lockId.Generate())
        return NullGuid();
    m_lockId = lockId;
    *request = 1;
    return lockId;
}

bool CDataSetFunctions::UnlockDataSet(CGUID lockId)
{
    CCriticalSectionLock lock(&m_lock);
    // The IsNull test matters when nothing is locked: a null id would then equal m_lockId and
    // reach the frame.
    if (lockId != m_lockId || m_lockId.IsNull() || !m_properties)
        return false;
    CComPtr<IFrameContainer> container = m_properties->GetContainer();
    if (!container)
        return false;
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    if (container->UnlockDataSet(m_properties->GetSystemTag(), &unlocked) != S_OK || unlocked == VARIANT_FALSE)
        return false;
    // The id is forgotten only once the frame has confirmed, so after a refusal the owner can try
    // again with the same id.
    m_lockId = NullGuid();
    return true;
}

bool CDataSetFunctions::IsLockOwner(CGUID lockId)
{
    CCriticalSectionLock lock(&m_lock);
    return lockId == m_lockId;
}

bool CDataSetFunctions::IsLocked()
{
    CCriticalSectionLock lock(&m_lock);
    return !m_lockId.IsNull();
}

bool CDataSetFunctions::SaveRequest()
{
    try {
        IDtmFrameProperties* properties = nullptr;
        {
            // Only the pointer is read under the lock, so other threads are not held up while the
            // frame saves; the properties object must therefore outlive this call.
            CCriticalSectionLock lock(&m_lock);
            properties = m_properties;
        }
        if (!properties)
            return false;
        CComPtr<IFrameContainer> container = properties->GetContainer();
        if (!container)
            return false;
        CComPtr<IFrameEvents> events;
        if (FAILED(container->QueryInterface(IID_IFrameEvents, reinterpret_cast<void**>(&events))) || !events)
            return false;
        const CComBSTR systemTag = properties->GetSystemTag();
        VARIANT_BOOL granted = VARIANT_FALSE;
        if (container->SaveRequest(systemTag, &granted) != S_OK || granted != VARIANT_TRUE)
            return false;
        // Reached only after the save was granted, so a false result from here does not mean that
        // the frame refused to save.
        return events->OnParameterChanged(systemTag, CComBSTR(L"")) == S_OK;
    } catch (...) {
        return false;
    }
}
