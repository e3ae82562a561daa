/*
 * Passes every request for a slot's child data straight to the child handler, adding no checks of
 * its own, so the results and status values are the handler's.
 */
#include "kpxdtm/CKPXChildRecords.h"

// Takes the addresses of the data set's pointers, not their current values, so those fields must
// outlive this object.
CKPXChildRecords::CKPXChildRecords(FDTXMLMsg* const* xmlMsg, CDtmProperties* const* properties)
    : m_handler(xmlMsg, properties, nullptr)
{
}

CKPXChildRecords::~CKPXChildRecords() = default;

bool CKPXChildRecords::GetChildSignalListEntry(BYTE slot, SHORT first, T_SIGNAL_LIST_ENTRY* entry)
{
    return m_handler.GetChildSignalListEntry(slot, first, entry);
}

bool CKPXChildRecords::SetChildSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry)
{
    return m_handler.SetChildSignalListEntry(entry);
}

void CKPXChildRecords::RequestChildSave(const T_SIGNAL_LIST_ENTRY& entry)
{
    m_handler.RequestChildSave(entry);
}

bool CKPXChildRecords::GetChildModuleInfo(BYTE slot, T_MODUL_RECORD* info, LONG* status)
{
    return m_handler.GetChildModuleInfo(slot, info, status);
}

bool CKPXChildRecords::GetChildLabelTexts(BYTE slot, T_MODUL_LABEL* label, LONG* status)
{
    return m_handler.GetChildLabelTexts(slot, label, status);
}
