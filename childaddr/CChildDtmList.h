// The device DTMs that the frame's topology places below the channels of
// the I/O module: found through the channel references of the module's
// parameter document, read from each child's parameter document (bus
// address, tag, version information), and given a new bus address by
// handing the child its document changed and reading it back.
//
// A child's document holds its address in one of two ways: an FF H1
// management description under a user-defined bus (the node address), or a
// master-slave bus address or slave address. A child with neither but with
// a tag is listed without an address and cannot be given one.
#pragma once

#include <memory>

#include "childaddr/CChildDtmEntry.h"
#include "childaddr/CChildTopologyProxy.h"
#include "common/helperclass/T_Pool.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class FDTXMLMsg;

namespace wendal {

class CChildDtmList {
public:
    // Throws the HRESULT E_POINTER for a null container, the container's
    // answer when it has no topology, and the document layer's error when
    // the container's schema folder is missing or lacks a required schema.
    CChildDtmList(IUnknown* container, const CComBSTR& systemTag);
    virtual ~CChildDtmList();
    CChildDtmList(const CChildDtmList&) = delete;
    CChildDtmList& operator=(const CChildDtmList&) = delete;

    // Rebuilds the entries from the module's parameter document; the keys
    // are 0, 1, 2, ... in the order the children were found. False only when
    // the search broke off.
    bool detectChildDtms(const CComBSTR& moduleParameters);
    // next false restarts at the first entry; false when none is left.
    bool getEntry(bool next, CChildDtmEntry& entry);
    ULONG getCount() const;
    // Hands the child of that entry its document with the new address and
    // keeps the address when the child shows it afterwards.
    bool setChildAddress(ULONG key, BYTE address);

    // What a child's parameter document tells: address, tag and version
    // information. False when it holds neither an address nor a tag, or no
    // version information (such a child is not listed).
    bool readChildDocument(const CComBSTR& document, CChildDtmEntry& entry);

private:
    bool readChildList(const CComBSTR& childNodes);
    bool readChildParameters(IUnknown* child, CChildDtmEntry& entry);
    // Only FF H1 management with node address and link counts as FF.
    bool readFFAddress(const CComBSTR& document, BYTE& address, CComBSTR& tag);
    bool writeChildAddress(const CComBSTR& childSystemTag, BYTE address);
    bool changeAddress(const CComBSTR& document, BYTE address, CComBSTR& changed);

    CComBSTR m_systemTag;
    std::unique_ptr<CChildTopologyProxy> m_topology;
    T_Pool<ULONG, CChildDtmEntry> m_entries;
    std::unique_ptr<FDTXMLMsg> m_document;
};

}  // namespace wendal
