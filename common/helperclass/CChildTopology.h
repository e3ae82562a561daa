// The hooks through which a channel of the DTM asks whether a child DTM may
// be added below it or removed, and tells that it was. The base accepts
// everything; the central module and the I/O module derive their own rules.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

// Objects of the DTM object core that the base keeps for its derived classes.
class CDTMFunctions;
class CDtmProperties;
class FDTXMLMsg;

class CChildTopology {
public:
    CChildTopology(FDTXMLMsg* document, CDTMFunctions* functions, CDtmProperties* properties);
    virtual ~CChildTopology() = default;
    CChildTopology(const CChildTopology&) = delete;
    CChildTopology& operator=(const CChildTopology&) = delete;

    virtual bool ValidateAddChild(CComBSTR childSystemTag, LONG channel);
    virtual bool ValidateRemoveChild(CComBSTR childSystemTag, LONG channel);
    // The channel ignores the answers of the two notifications.
    virtual bool OnAddChild(CComBSTR childSystemTag, LONG channel);
    virtual bool OnRemoveChild(CComBSTR childSystemTag, LONG channel);
    // Around building the DTM's parameter document: fetch every child DTM
    // from the frame's topology, and hand them back afterwards.
    virtual void ForEachChildFetch() { }
    virtual void ForEachChildNotify() { }

    // A copy of the text a derived class keeps (empty unless it sets one).
    void GetTag(CComBSTR* tag) const;

protected:
    FDTXMLMsg* m_document;
    CDTMFunctions* m_functions;
    CDtmProperties* m_properties;
    CComBSTR m_tag;
};
