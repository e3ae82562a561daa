// The audit-trail documents: one event per document, handed to the frame's
// audit trail by the DTM's access-rights and audit-trail services.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"

// Builds one event holding a variable event with two branches, changed-from and changed-to. Both
// hold the same kind of variable element, so only the branch tells the old display text from the
// new one.
bool FDTXMLMsg::CreateAuditTrailVariableEvent(CComBSTR designation, CComBSTR oldDisplay, CComBSTR newDisplay,
                                              CComBSTR& document)
{
    // Covers the whole build, as all steps extend the one document kept in this object.
    CCriticalSectionLock lock(&m_lock);
    if (!LoadEmptyDocument(FDT_KIND_DTM_AUDIT_TRAIL))
        return false;
    CComBSTR eventPath;
    CComBSTR variableEventPath;
    CComBSTR changedFromPath;
    CComBSTR changedToPath;
    AuditTrailEventElement auditTrailEvent;
    AuditTrailVariableEventElement variableEvent(designation);
    ChangedFromElement changedFrom;
    AuditTrailVariableElement oldVariable(oldDisplay);
    ChangedToElement changedTo;
    AuditTrailVariableElement newVariable(newDisplay);
    // Each step needs the path produced by an earlier one, so the order is fixed. AppendElement is
    // used for the variables, which get no children and need no path.
    if (!CreateElement(RootXPath, auditTrailEvent, eventPath) ||
        !CreateElement(eventPath, variableEvent, variableEventPath) ||
        !CreateElement(variableEventPath, changedFrom, changedFromPath) ||
        !AppendElement(changedFromPath, oldVariable) || !CreateElement(variableEventPath, changedTo, changedToPath) ||
        !AppendElement(changedToPath, newVariable))
        return false;
    // The caller's document is written only here, after all elements were added.
    return HandOutDocument(document);
}

bool FDTXMLMsg::CreateAuditTrailFunctionEvent(CComBSTR display, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadEmptyDocument(FDT_KIND_DTM_AUDIT_TRAIL))
        return false;
    CComBSTR eventPath;
    AuditTrailEventElement auditTrailEvent;
    AuditTrailFunctionEventElement functionEvent(display);
    // A function event has no old or new value, so it is a single leaf under the event.
    if (!CreateElement(RootXPath, auditTrailEvent, eventPath) || !AppendElement(eventPath, functionEvent))
        return false;
    return HandOutDocument(document);
}
