/*
 * Finds the children of the I/O module and changes their bus addresses by exchanging whole
 * parameter documents with them. A search walks from channel reference to channel path to the
 * system tags below it, then borrows each child from the topology, reads its document and gives it
 * back. A change goes the other way: the entry's stored system tag leads to the child again, whose
 * current document is fetched, altered, handed over and read back. One document object serves both
 * paths, and the pool of entries is what a search leaves for the later calls by key.
 */
#include "childaddr/CChildDtmList.h"

#include "childaddr/WendalLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XmlValueText.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFrameContainer.h"

namespace wendal {

namespace {

constexpr const wchar_t* kWholeDocument = L"FDT";

// No error is reported here: a null container, a container without the interface or a failing call
// leave the folder empty, and the document object built from it has to object.
CComBSTR SchemaFolderOf(IUnknown* container)
{
    CComBSTR folder;
    CComPtr<IFrameContainer> frame;
    if (container != nullptr && SUCCEEDED(container->QueryInterface(&frame)) && frame)
        frame->GetXmlSchemaPath(&folder);
    return folder;
}

// The interface goes back to the caller beside the document, so that a change can be handed to the
// same object that supplied the text. The document is emptied first, so no earlier text survives a
// failure.
HRESULT GetChildParameters(IUnknown* child, CComPtr<IDtmParameter>& parameter, CComBSTR& document)
{
    document.Empty();
    if (child == nullptr || FAILED(child->QueryInterface(&parameter)) || !parameter)
        return E_NOINTERFACE;
    return parameter->GetParameters(CComBSTR(kWholeDocument).m_str, &document);
}

}  // namespace

CChildDtmList::CChildDtmList(IUnknown* container, const CComBSTR& systemTag) : m_systemTag(systemTag)
{
    // The proxy comes first because it throws for a null container or a missing topology; the
    // schema folder is then asked only of a container that passed.
    m_topology = std::make_unique<CChildTopologyProxy>(container);
    m_document = std::make_unique<FDTXMLMsg>(SchemaFolderOf(container), FDTXMLMsg::AddressControlOptions());
}

// Defined here because the header only declares FDTXMLMsg, and the unique_ptr needs the complete
// type to delete it.
CChildDtmList::~CChildDtmList() = default;

bool CChildDtmList::detectChildDtms(const CComBSTR& moduleParameters)
{
    try {
        Logger().LogWide(L"CChildDtmList::detectChildDtms Called");
        Logger().LogXml(CComBSTR(L""), CComBSTR(L"paramDoc"), moduleParameters, true);
        // Emptied before the first read, so keys restart at 0. When the search breaks off with an
        // exception, the children found up to then stay listed.
        m_entries.RemoveAll();
        CComBSTR idref;
        for (int mode = XmlChannelReferenceList::First; m_document->ReadChannelReference(moduleParameters, mode, idref);
             mode = XmlChannelReferenceList::Next) {
            // The topology wants the full path of the channel: system tag "A" and reference "B"
            // give "A/B". A channel that is not answered with S_OK is passed over and does not
            // make the search fail.
            CComBSTR channelPath(m_systemTag);
            channelPath += L"/";
            channelPath += idref;
            Logger().LogFormatA("CChildDtmList::detectChildDtms path=%s", channelPath.m_str);
            CComBSTR childNodes;
            if (m_topology->GetChildNodes(m_systemTag, channelPath, childNodes) == S_OK)
                readChildList(childNodes);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CChildDtmList::readChildList(const CComBSTR& childNodes)
{
    Logger().LogWide(childNodes.m_str);
    Logger().LogXml(CComBSTR(L""), CComBSTR(L"childList"), childNodes, true);
    // The tags first: reading a child uses the same document object.
    std::vector<CComBSTR> systemTags;
    CComBSTR systemTag;
    for (int mode = XmlSystemTagList::First; m_document->ReadSystemTagList(childNodes, mode, systemTag);
         mode = XmlSystemTagList::Next)
        systemTags.push_back(systemTag);
    bool added = false;
    for (const CComBSTR& tag : systemTags) {
        CComPtr<IUnknown> child;
        if (m_topology->GetDtmForSystemTag(tag, child) != S_OK || !child)
            continue;
        CChildDtmEntry entry;
        if (readChildParameters(child, entry)) {
            entry.systemTag = tag;
            // The count serves as the next key, so a child that cannot be read leaves no gap: if
            // the second of three fails, the keys are 0 and 1. Add stands left of the || so that
            // it still runs once added is true.
            added = m_entries.Add(m_entries.GetCount(), entry) || added;
        }
        // Our reference has to go before the frame is told to release the DTM. This also happens
        // for a child that was not listed.
        child.Release();
        VARIANT_BOOL released = VARIANT_FALSE;
        m_topology->ReleaseDtmForSystemTag(tag, released);
    }
    return added;
}

bool CChildDtmList::readChildParameters(IUnknown* child, CChildDtmEntry& entry)
{
    CComPtr<IDtmParameter> parameter;
    CComBSTR document;
    if (GetChildParameters(child, parameter, document) != S_OK)
        return false;
    Logger().LogXml(CComBSTR(L"getDtmParameter"), CComBSTR(L"Childpara"), document, true);
    return readChildDocument(document, entry);
}

bool CChildDtmList::readFFAddress(const CComBSTR& document, BYTE& address, CComBSTR& tag)
{
    CComBSTR deviceId;
    ULONG link = 0;
    ULONG nodeAddress = 0;
    if (!m_document->ReadFFH1Addresses(document, deviceId, tag, link, nodeAddress))
        return false;
    // The pool and the page work with one byte, so only the low eight bits are kept: 0xF7 stays
    // 247.
    address = static_cast<BYTE>(nodeAddress & 0xFFu);
    return true;
}

bool CChildDtmList::readChildDocument(const CComBSTR& document, CChildDtmEntry& entry)
{
    entry.tag.Empty();
    entry.writable = false;
    CComBSTR tag;
    BYTE address = 0;
    bool read = readFFAddress(document, address, tag);
    if (read) {
        entry.address = address;
        entry.tag = tag;
        entry.writable = true;
    } else {
        // read and found differ on purpose: a document with a tag but no address gives read
        // without found, and the child is listed with writable false.
        bool found = false;
        read = m_document->ReadBusAddress(document, address, tag, found);
        if (found) {
            entry.address = address;
            entry.writable = true;
        }
        if (read)
            entry.tag = tag;
    }
    if (!read)
        return false;
    VersionInformationElement version;
    if (!m_document->ReadParameterElement(document, version))
        return false;
    entry.device = version.GetName();
    entry.vendor = version.GetVendor();
    entry.version = version.GetVersion();
    entry.date = XmlTextValue(version.attributes[3]);
    return true;
}

// The key is local and starts at 0 in each call, so the position of the walk lies in the pool and
// there is one walk at a time.
bool CChildDtmList::getEntry(bool next, CChildDtmEntry& entry)
{
    ULONG key = 0;
    return m_entries.GetNext(next, key, entry);
}

ULONG CChildDtmList::getCount() const
{
    return m_entries.GetCount();
}

// The entry changes only after the child confirmed the address. An unknown key ends the call
// before any child is contacted.
bool CChildDtmList::setChildAddress(ULONG key, BYTE address)
{
    CChildDtmEntry entry;
    if (!m_entries.Get(key, entry) || !writeChildAddress(entry.systemTag, address))
        return false;
    entry.address = address;
    return m_entries.Set(key, entry);
}

bool CChildDtmList::changeAddress(const CComBSTR& document, BYTE address, CComBSTR& changed)
{
    // The address is changed where it was read from: a document whose FF
    // management lacks its link is no FF document, whatever node it holds.
    changed = document;
    // The address and tag read here are thrown away; only whether the read succeeds matters, as it
    // picks the setter.
    BYTE unused = 0;
    CComBSTR tag;
    if (readFFAddress(document, unused, tag))
        return m_document->SetFFH1ThisNode(address, changed);
    return m_document->SetBusAddress(address, changed);
}

bool CChildDtmList::writeChildAddress(const CComBSTR& childSystemTag, BYTE address)
{
    CComPtr<IUnknown> child;
    m_topology->GetDtmForSystemTag(childSystemTag, child);
    if (!child)
        return false;
    bool confirmed = false;
    CComPtr<IDtmParameter> parameter;
    CComBSTR document;
    CComBSTR changed;
    if (GetChildParameters(child, parameter, document) == S_OK && changeAddress(document, address, changed)) {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        if (parameter->SetParameters(CComBSTR(kWholeDocument).m_str, changed.m_str, &accepted) == S_OK &&
            accepted == VARIANT_TRUE) {
            // Acceptance alone is not trusted, so the child is asked again. The return value can
            // be ignored: reread starts unwritable, and writable is set as soon as an address is
            // read, even if the version information is then missing.
            CChildDtmEntry reread;
            readChildParameters(child, reread);
            confirmed = reread.writable && reread.address == address;
        }
    }
    // Both pointers would otherwise live to the end of the function, past the release by the
    // frame.
    parameter.Release();
    child.Release();
    VARIANT_BOOL released = VARIANT_FALSE;
    m_topology->ReleaseDtmForSystemTag(childSystemTag, released);
    return confirmed;
}

}  // namespace wendal
