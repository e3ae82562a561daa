// The DTM's document object as the audit trail uses it: it builds the
// DTMAuditTrail documents of one variable event or one function event.
// True means the document text is valid and may be handed to the frame.
#pragma once

#include "platform/com/CComBSTR.h"

class IAuditTrailDocuments {
public:
    virtual ~IAuditTrailDocuments() = default;
    virtual bool CreateAuditTrailVariableEvent(CComBSTR designation, CComBSTR oldDisplay, CComBSTR newDisplay,
                                               CComBSTR& document) = 0;
    virtual bool CreateAuditTrailFunctionEvent(CComBSTR display, CComBSTR& document) = 0;
};
