/*
 * Stores the three object pointers unchecked and answers true from each hook without looking at
 * its arguments; GetTag alone reads state, copying m_tag out unless it gets a null pointer.
 */
#include "common/helperclass/CChildTopology.h"

CChildTopology::CChildTopology(FDTXMLMsg* document, CDTMFunctions* functions, CDtmProperties* properties)
    : m_document(document), m_functions(functions), m_properties(properties)
{
}

bool CChildTopology::ValidateAddChild(CComBSTR, LONG)
{
    return true;
}

bool CChildTopology::ValidateRemoveChild(CComBSTR, LONG)
{
    return true;
}

bool CChildTopology::OnAddChild(CComBSTR, LONG)
{
    return true;
}

bool CChildTopology::OnRemoveChild(CComBSTR, LONG)
{
    return true;
}

void CChildTopology::GetTag(CComBSTR* tag) const
{
    if (tag)
        *tag = m_tag;
}
