/*
 * Holds a channel's name and protocol for the data set and guards changes to the name.
 * SetChannelParameter goes through Rename, which needs the planning engineer's level and the
 * data-set lock, stores the text with SetName and then requests a save. SetName checks neither, so
 * derived classes can use it without a lock. The protocol is stored as a number and becomes a GUID
 * on request.
 */
#include "dtmcore/CFDTChannelParameter.h"

#include "dtmcore/CDataSetFunctions.h"
#include "platform/fdt/IFdtCommunication.h"

CFDTChannelParameter::CFDTChannelParameter(LONG channelNumber, CDataSetFunctions* functions)
    : m_channelNumber(channelNumber), m_functions(functions)
{
}

CFDTChannelParameter::~CFDTChannelParameter() = default;

bool CFDTChannelParameter::SetChannelParameter(CComBSTR tag)
{
    return Rename(tag);
}

void CFDTChannelParameter::GetChannelText(CComBSTR* name) const
{
    if (name)
        *name = m_name.c_str();
}

void CFDTChannelParameter::SetName(const wchar_t* name)
{
    const std::wstring text(name ? name : L"");
    // Counted in wchar_t units: a name of 300 keeps its first 259, a shorter one stays whole.
    m_name = text.substr(0, NameLength);
}

bool CFDTChannelParameter::Rename(BSTR name)
{
    if (!m_functions)
        return false;
    // A data set that holds the lock already (a page is open) renames under
    // it: a second grant would replace the page's lock id, whose unlock the
    // frame would then refuse.
    if (m_functions->IsLocked()) {
        if (!m_functions->HasUserLevel(CDataSetFunctions::PlanningEngineer))
            return false;
        SetName(name);
        m_functions->SaveRequest();
        return true;
    }
    BYTE request = 1;
    const CGUID lockId = m_functions->LockDataSet(CDataSetFunctions::PlanningEngineer, &request);
    // A grant needs both: request still 1 and a lock id that is not null. On refusal the name is
    // untouched.
    if (request != 1 || lockId.IsNull())
        return false;
    SetName(name);
    m_functions->SaveRequest();
    m_functions->UnlockDataSet(lockId);
    return true;
}

void CFDTChannelParameter::GetProtocol(LONG* kind, LONG* detail) const
{
    if (kind)
        *kind = m_protocolKind;
    if (detail)
        *detail = m_protocolDetail;
}

void CFDTChannelParameter::SetProtocol(LONG kind, LONG detail)
{
    m_protocolKind = kind;
    m_protocolDetail = detail;
}

void CFDTChannelParameter::GetProtocolId(CGUID* protocolId) const
{
    if (!protocolId)
        return;
    switch (m_protocolKind) {
    case ProtocolProfibusDPV1: *protocolId = CGUID(FDT_PROTOCOL_PROFIBUS_DPV1); break;
    case ProtocolHart: *protocolId = CGUID(FDT_PROTOCOL_HART); break;
    case ProtocolStationBus: *protocolId = CGUID(L"3B0709A4-037D-4d97-AA7F-29145B95CEC2"); break;
    case ProtocolProfibusDPV0: *protocolId = CGUID(L"036D1497-387B-11D4-86E1-00E0987270B9"); break;
    // Also the answer for kind 0, which a channel has until SetProtocol is called.
    default: *protocolId = CGUID(); break;
    }
}
