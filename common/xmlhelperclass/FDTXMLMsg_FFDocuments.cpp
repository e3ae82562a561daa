// The FF channel parameter and FF H1 communication documents. Apart from
// the abort, the caller constructs the records; these operations only nest
// them in the document's fixed shapes and find them again by their tags.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include <initializer_list>

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XPathEnhancer.h"

namespace {

// The FF H1 communication kind of the common communication builder.
constexpr LONG kFFH1Communication = 2;

}  // namespace

// The channel type with its child is written before the channel with its own, although the
// parameters name the channel first. Both pairs hang directly below the root as siblings.
bool FDTXMLMsg::CreateFFChannel(XmlElementView channel, XmlElementView channelType, XmlElementView channelTypeChild,
                                XmlElementView channelChild, CComBSTR& document)
{
    // The lock spans loading, filling and handing out, because these steps work on the one
    // document the object holds; another call in between would replace it.
    CCriticalSectionLock lock(&m_lock);
    CComBSTR channelTypePath;
    CComBSTR channelPath;
    return LoadEmptyDocument(FDT_KIND_FF_CHANNEL_PARAMETER) && CreateElement(RootXPath, channelType, channelTypePath) &&
           AppendElement(channelTypePath, channelTypeChild) && CreateElement(RootXPath, channel, channelPath) &&
           AppendElement(channelPath, channelChild) && HandOutDocument(document);
}

// Writes a single record directly below the root, for messages without nested elements.
bool FDTXMLMsg::CreateFFH1Element(XmlElementView element, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadEmptyDocument(FDT_KIND_FF_H1_COMMUNICATION) && AppendElement(RootXPath, element) &&
           HandOutDocument(document);
}

// The same operation with the arguments the other way round. The lock is taken in the form called
// here.
bool FDTXMLMsg::CreateFFH1Element(CComBSTR& document, XmlElementView element)
{
    return CreateFFH1Element(element, document);
}

// CreateElement hands back the path of the new parent, which AppendElement then needs to place the
// child inside it.
bool FDTXMLMsg::CreateFFH1Pair(XmlElementView parent, XmlElementView child, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    CComBSTR parentPath;
    return LoadEmptyDocument(FDT_KIND_FF_H1_COMMUNICATION) && CreateElement(RootXPath, parent, parentPath) &&
           AppendElement(parentPath, child) && HandOutDocument(document);
}

// Both children are appended to the same parent path, so they become siblings in the order first,
// second. For three nested levels use CreateFFH1Chain instead.
bool FDTXMLMsg::CreateFFH1Fork(XmlElementView parent, XmlElementView first, XmlElementView second, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    CComBSTR parentPath;
    return LoadEmptyDocument(FDT_KIND_FF_H1_COMMUNICATION) && CreateElement(RootXPath, parent, parentPath) &&
           AppendElement(parentPath, first) && AppendElement(parentPath, second) && HandOutDocument(document);
}

// Nests three records, bottom inside middle inside top. The path of top is not needed afterwards,
// unlike in CreateFFH1ChainWithData.
bool FDTXMLMsg::CreateFFH1Chain(XmlElementView top, XmlElementView middle, XmlElementView bottom, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    CComBSTR topPath;
    return LoadEmptyDocument(FDT_KIND_FF_H1_COMMUNICATION) && InsertChain(top, middle, bottom, topPath) &&
           HandOutDocument(document);
}

bool FDTXMLMsg::CreateFFH1Chain(XmlElementView top, XmlElementView middle, XmlElementView bottom, BYTE /*flag*/,
                                XmlElementView /*extra*/, CComBSTR& document)
{
    // This form takes the flag and the extra record of the form with data
    // but writes neither, as its callers expect.
    return CreateFFH1Chain(top, middle, bottom, document);
}

bool FDTXMLMsg::CreateFFH1Chain(CComBSTR& document, XmlElementView top, XmlElementView middle, XmlElementView bottom)
{
    return CreateFFH1Chain(top, middle, bottom, document);
}

// The extra record and the data go below top, beside middle, and not at the end of the chain. With
// flag 1 the children of top are middle, extra, data; with any other value, such as 0 or 2, they
// are middle, data.
bool FDTXMLMsg::CreateFFH1ChainWithData(XmlElementView top, XmlElementView middle, XmlElementView bottom, BYTE flag,
                                        XmlElementView extra, CommunicationDataElement data, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    CComBSTR topPath;
    if (!LoadEmptyDocument(FDT_KIND_FF_H1_COMMUNICATION) || !InsertChain(top, middle, bottom, topPath))
        return false;
    // A flag other than 1 ends the condition before AppendElement runs, so leaving out the extra
    // record is not an error.
    if (flag == 1 && !AppendElement(topPath, extra))
        return false;
    return AppendElement(topPath, data) && HandOutDocument(document);
}

// Works on the document already loaded, so the caller must hold the lock and have called
// LoadEmptyDocument first. topPath is handed out for further children of top; the path of middle
// is dropped, since nothing more is added there.
bool FDTXMLMsg::InsertChain(XmlElementView top, XmlElementView middle, XmlElementView bottom, CComBSTR& topPath)
{
    CComBSTR middlePath;
    return CreateElement(RootXPath, top, topPath) && CreateElement(topPath, middle, middlePath) &&
           AppendElement(middlePath, bottom);
}

// The abort has a single value, so the record is made here and goes through the builder shared
// with the other communication kinds, which is told by the number which kind to write.
bool FDTXMLMsg::CreateFFH1Abort(CComBSTR communicationReference, CComBSTR& document)
{
    FFAbortElement abort(communicationReference);
    return BuildCommunicationDocument(abort, document, kFFH1Communication);
}

// The conversions run after ReadFFPath has released the lock. They touch the caller's record and
// no longer the document.
bool FDTXMLMsg::ReadFFChannel(CComBSTR document, XmlElementView channel)
{
    if (!ReadFFPath(FDT_KIND_FF_CHANNEL_PARAMETER, document, {channel}))
        return false;
    // The positions count from 0, so these are the third, fourth and sixth attributes, turned into
    // unsigned 32-bit numbers. A record with four attributes has just its third and fourth
    // converted.
    for (std::size_t index : {2u, 3u, 5u}) {
        if (index < channel.attributes.size())
            channel.attributes[index].ConvertTo(VT_UI4);
    }
    return true;
}

// The caller picks the conversion through types, as the same operation serves records with
// different attributes. On a failed read no attribute is converted.
bool FDTXMLMsg::ReadFFH1Element(CComBSTR document, XmlElementView element, FFH1ElementTypes types)
{
    if (!ReadFFPath(FDT_KIND_FF_H1_COMMUNICATION, document, {element}))
        return false;
    // Positions beyond the end of the record are skipped, so a shorter record is accepted.
    auto convert = [&](std::size_t index, VARTYPE type) {
        if (index < element.attributes.size())
            element.attributes[index].ConvertTo(type);
    };
    // The names of the choices count attributes from one, the positions from zero: the second and
    // fourth attributes are positions 1 and 3. Texts leaves the values as they were read.
    switch (types) {
    case FFH1ElementTypes::SecondAndThirdInt16:
        convert(1, VT_I2);
        convert(2, VT_I2);
        break;
    case FFH1ElementTypes::SecondFlagFourthByte:
        convert(1, VT_BOOL);
        convert(3, VT_UI1);
        break;
    case FFH1ElementTypes::Texts: break;
    }
    return true;
}

// The child is looked up below the path of the parent, so an element with the same tag elsewhere
// is not taken. No values are converted.
bool FDTXMLMsg::ReadFFH1Pair(CComBSTR document, XmlElementView parent, XmlElementView child)
{
    return ReadFFPath(FDT_KIND_FF_H1_COMMUNICATION, document, {parent, child});
}

// Addresses each element by tag and index, starting at the document root, where ReadFFH1Pair looks
// for the parent at any depth. The values stay as read.
bool FDTXMLMsg::ReadFFH1PairByPosition(CComBSTR document, XmlElementView parent, XmlElementView child)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_FF_H1_COMMUNICATION, document, true))
        return false;
    CComBSTR parentPath;
    XPathEnhancer parentBuilder(RootXPath, parent.header.tag);
    parentBuilder.addIndex(0);
    parentBuilder.GetXPath(parentPath);
    CComBSTR childPath;
    // Built on parentPath, so the parent's GetXPath has to run first.
    XPathEnhancer childBuilder(parentPath, child.header.tag);
    childBuilder.addIndex(0);
    childBuilder.GetXPath(childPath);
    return ReadElement(parentPath, parent) && ReadElement(childPath, child);
}

bool FDTXMLMsg::ReadFFH1Chain(CComBSTR document, XmlElementView top, XmlElementView middle, XmlElementView bottom)
{
    if (!ReadFFPath(FDT_KIND_FF_H1_COMMUNICATION, document, {top, middle, bottom}))
        return false;
    // Applies to the attributes of bottom by position: two signed 32-bit numbers, then an unsigned
    // 16-bit one. The values of top and middle stay as read.
    const VARTYPE types[] = {VT_I4, VT_I4, VT_UI2};
    for (std::size_t index = 0; index < 3 && index < bottom.attributes.size(); ++index)
        bottom.attributes[index].ConvertTo(types[index]);
    return true;
}

// Loads the document and fills the records from the outermost inwards. At the first record not
// found it returns false; those before it have already been filled, so callers must not use any of
// them without checking the result.
bool FDTXMLMsg::ReadFFPath(E_FDT_DOCUMENT_KIND kind, const CComBSTR& document,
                           std::initializer_list<XmlElementView> records)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(kind, document, true))
        return false;
    // //X, then //X/Y, then //X/Y/Z: each record below the path of the one
    // before, the first found in document order.
    CComBSTR path(L"/");
    for (XmlElementView record : records) {
        path = ChildPath(path, record);
        if (!ReadElement(path, record))
            return false;
    }
    return true;
}
