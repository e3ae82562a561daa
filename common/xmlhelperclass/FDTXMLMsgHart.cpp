// FDTXMLMsg: the HART communication documents that a HART device DTM
// exchanges with the I/O module's HART channel.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// A byte attribute read as text, converted and handed out as a number.
LONG ConvertedByte(XmlAttribute& attribute)
{
    // Converts the caller's attribute in place, and must come before the byte is fetched: text
    // "72" becomes the byte 72 and is returned as the LONG 72. A VT_UI1 limits the value to 0 to
    // 255.
    attribute.ConvertTo(VT_UI1);
    return XmlByteValue(attribute);
}

}  // namespace

// --- builders ---

bool FDTXMLMsg::CreateHartConnectRequest(CComBSTR tag, BYTE shortAddress, CComBSTR& xmlText)
{
    HartConnectRequestElement request(tag.m_str);
    ShortAddressElement address(shortAddress);
    // The short address becomes a child of the request, and ReadHartConnectRequest fails if it
    // cannot find one.
    return BuildNestedDocument(FDT_KIND_HART_COMMUNICATION, {request, address}, xmlText);
}

// Both addresses are children of the response, side by side. BuildNestedDocument puts each element
// inside the one before it, so the tree is built by hand here.
bool FDTXMLMsg::CreateHartDocumentFromElements(HartConnectResponseElement response, ShortAddressElement shortAddress,
                                               LongAddressElement longAddress, CComBSTR& xmlText)
{
    // Held from the empty document to the hand-out, because the elements are added to a document
    // that belongs to this object.
    CCriticalSectionLock lock(&m_lock);
    if (!LoadEmptyDocument(FDT_KIND_HART_COMMUNICATION))
        return false;
    CComBSTR responseXPath;
    CComBSTR longXPath;
    CComBSTR shortXPath;
    // CreateElement reports the path of the new element in its last argument. The response must
    // therefore come first, as responseXPath is the parent of both addresses; the long address is
    // placed before the short one.
    if (!CreateElement(CComBSTR(RootXPath), response, responseXPath) ||
        !CreateElement(responseXPath, longAddress, longXPath) ||
        !CreateElement(responseXPath, shortAddress, shortXPath))
        return false;
    // Reached only when all three elements exist, so a failed step never touches xmlText.
    return HandOutDocument(xmlText);
}

bool FDTXMLMsg::CreateHartDisconnectRequest(CComBSTR communicationReference, CComBSTR& xmlText)
{
    HartDisconnectRequestElement request(communicationReference.m_str);
    return BuildCommunicationDocument(request, xmlText, FDT_COMMUNICATION_HART);
}

bool FDTXMLMsg::CreateHartDisconnectResponse(CComBSTR communicationReference, CComBSTR& xmlText)
{
    HartDisconnectResponseElement response(communicationReference.m_str);
    return BuildCommunicationDocument(response, xmlText, FDT_COMMUNICATION_HART);
}

// Shared start of the data exchange request and response. It takes no lock itself: the caller must
// hold m_lock, and keep it until HandOutDocument, since the unfinished document stays in this
// object. The returned exchangeXPath is where further children are attached.
bool FDTXMLMsg::CreateHartExchange(XmlElementView exchange, const CComBSTR& data, CComBSTR& exchangeXPath)
{
    if (!LoadEmptyDocument(FDT_KIND_HART_COMMUNICATION) || !CreateElement(CComBSTR(RootXPath), exchange, exchangeXPath))
        return false;
    // Without data no data element is written and the exchange still counts as built.
    // ReadHartDataExchangeRequest accepts such a document.
    if (data.IsEmpty())
        return true;
    CommunicationDataElement communicationData(data.m_str);
    CComBSTR dataXPath;
    return CreateElement(exchangeXPath, communicationData, dataXPath);
}

bool FDTXMLMsg::CreateHartDataExchangeRequest(CComBSTR communicationReference, BYTE commandNumber, CComBSTR data,
                                              CComBSTR& xmlText)
{
    CCriticalSectionLock lock(&m_lock);
    DataExchangeRequestElement request(commandNumber, communicationReference.m_str);
    CComBSTR requestXPath;
    return CreateHartExchange(request, data, requestXPath) && HandOutDocument(xmlText);
}

// Builds the response with its optional data first, then the status, and inside the status one
// element for responseByte.
bool FDTXMLMsg::CreateHartDataExchangeResponse(BYTE commandNumber, CComBSTR communicationReference, CComBSTR data,
                                               BYTE deviceStatus, LONG commandResponseFlag, BYTE responseByte,
                                               CComBSTR& xmlText)
{
    CCriticalSectionLock lock(&m_lock);
    DataExchangeResponseElement response(commandNumber, communicationReference.m_str);
    HartStatusElement status(deviceStatus);
    // Both candidates are made from the same byte, but only one of them enters the document.
    CommandResponseElement commandResponse(responseByte);
    CommunicationStatusElement communicationStatus(responseByte);
    CComBSTR responseXPath;
    CComBSTR statusXPath;
    CComBSTR valueXPath;
    if (!CreateHartExchange(response, data, responseXPath) || !CreateElement(responseXPath, status, statusXPath))
        return false;
    // The flag says what responseByte means. With a byte of 5, a flag of 1 writes a command
    // response of 5 and a flag of 0 writes a communication status of 5.
    const bool created = commandResponseFlag != 0 ? CreateElement(statusXPath, commandResponse, valueXPath)
                                                  : CreateElement(statusXPath, communicationStatus, valueXPath);
    return created && HandOutDocument(xmlText);
}

bool FDTXMLMsg::CreateHartAbort(CComBSTR communicationReference, CComBSTR& xmlText)
{
    AbortElement abort(communicationReference.m_str);
    return BuildCommunicationDocument(abort, xmlText, FDT_COMMUNICATION_HART);
}

bool FDTXMLMsg::CreateHartCommunicationError(LONG errorKind, CComBSTR tag, CComBSTR& xmlText)
{
    CommunicationErrorElement error(errorKind, tag.m_str, L"", L"");
    return BuildCommunicationDocument(error, xmlText, FDT_COMMUNICATION_HART);
}

// Takes a finished record, so the caller controls all its attributes, whereas
// CreateHartCommunicationError accepts only the kind and the tag.
bool FDTXMLMsg::CreateHartCommunicationErrorDocument(CommunicationErrorElement error, CComBSTR& xmlText)
{
    return BuildCommunicationDocument(error, xmlText, FDT_COMMUNICATION_HART);
}

// --- readers ---

bool FDTXMLMsg::ReadHartConnectRequest(CComBSTR xmlText, HartConnectRequestElement& request,
                                       ShortAddressElement& shortAddress)
{
    // The same text is read once per element and both must be present. If the second read fails,
    // request may already be filled, so its content counts only on true.
    if (!ReadCommunicationElement(xmlText, request, FDT_COMMUNICATION_HART) ||
        !ReadCommunicationElement(xmlText, shortAddress, FDT_COMMUNICATION_HART))
        return false;
    // Only the address is a number; the request is built from a text tag and needs no conversion.
    shortAddress.ConvertReadValues();
    return true;
}

// Returns the long address only; a short address in the response is not handed out.
bool FDTXMLMsg::ReadHartConnectResponse(CComBSTR xmlText, HartConnectResponseElement& response,
                                        LongAddressElement& longAddress)
{
    CCriticalSectionLock lock(&m_lock);
    // Kept in a variable because it serves twice: to find the response, and as the parent path
    // that ties the long address to it.
    const CComBSTR responseXPath = SearchPath(response);
    if (!LoadDocument(FDT_KIND_HART_COMMUNICATION, xmlText, m_options.validateReceivedDocuments) ||
        !ReadElement(responseXPath, response))
        return false;
    // The indexes rely on the attribute order in HartConnectResponseElement. Reordering that
    // record without changing these two lines would convert the wrong attributes. Attribute 0 is
    // left as text.
    response.attributes[1].ConvertTo(VT_UI1);  // preambleCount
    response.attributes[2].ConvertTo(VT_BOOL);  // primaryMaster
    // A response without LongAddress still counts: the record keeps the
    // address it was made with.
    ReadElement(ChildPath(responseXPath, longAddress), longAddress);
    // Runs whether or not an address was found, so the caller gets bytes in both cases.
    for (XmlAttribute& attribute : longAddress.attributes)
        attribute.ConvertTo(VT_UI1);
    return true;
}

namespace {

// The communication reference of a HART disconnect request or response.
template <typename Record>
bool ReadReference(FDTXMLMsg& document, const CComBSTR& xmlText, CComBSTR& communicationReference)
{
    // Record appears in no parameter, so callers must name it explicitly; it alone decides whether
    // a request or a response is accepted.
    Record record(L"");
    if (!document.ReadCommunicationElement(xmlText, record, FDT_COMMUNICATION_HART))
        return false;
    // Assigned only after a successful read, so on false the caller's reference is unchanged.
    communicationReference = record.GetCommunicationReference();
    return true;
}

}  // namespace

bool FDTXMLMsg::ReadHartDisconnectRequest(CComBSTR xmlText, CComBSTR& communicationReference)
{
    return ReadReference<HartDisconnectRequestElement>(*this, xmlText, communicationReference);
}

bool FDTXMLMsg::ReadHartDisconnectResponse(CComBSTR xmlText, CComBSTR& communicationReference)
{
    return ReadReference<HartDisconnectResponseElement>(*this, xmlText, communicationReference);
}

bool FDTXMLMsg::ReadHartDataExchangeRequest(CComBSTR xmlText, DataExchangeRequestElement& request,
                                            CommunicationDataElement& data)
{
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR requestXPath = SearchPath(request);
    if (!LoadDocument(FDT_KIND_HART_COMMUNICATION, xmlText, m_options.validateReceivedDocuments) ||
        !ReadElement(requestXPath, request))
        return false;
    // A request without data is a command without request bytes.
    ReadElement(ChildPath(requestXPath, data), data);
    // Only the request's own attributes are converted; the data element is returned as read.
    request.ConvertReadValues();
    return true;
}

// Hands out plain numbers instead of records. The exchange element and its status are required,
// while the response byte and the data are optional.
bool FDTXMLMsg::ReadHartDataExchangeResponse(CComBSTR xmlText, LONG& commandNumber, CommunicationDataElement& data,
                                             LONG& deviceStatus, LONG& responseByte)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_HART_COMMUNICATION, xmlText, m_options.validateReceivedDocuments))
        return false;
    DataExchangeResponseElement response;
    if (!ReadElement(SearchPath(response), response))
        return false;
    // Written before the status is looked up, so commandNumber can already have changed when the
    // method returns false.
    commandNumber = ConvertedByte(response.attributes[0]);
    HartStatusElement status(0);
    if (!ReadElement(SearchPath(status), status))
        return false;
    deviceStatus = ConvertedByte(status.attributes[0]);
    // The communication status wins: when the device was not reached, its
    // command response means nothing.
    CommunicationStatusElement communicationStatus(0);
    // If neither element is found, responseByte keeps the caller's value and the method still
    // returns true, so the caller should set it beforehand. With a communication status of 130 and
    // a command response of 0, it becomes 130. Nothing returned tells which of the two it came
    // from.
    CommandResponseElement commandResponse(0);
    if (ReadElement(SearchPath(communicationStatus), communicationStatus))
        responseByte = ConvertedByte(communicationStatus.attributes[0]);
    else if (ReadElement(SearchPath(commandResponse), commandResponse))
        responseByte = ConvertedByte(commandResponse.attributes[0]);
    // The result is not checked, so a response without data is still a success.
    ReadElement(SearchPath(data), data);
    return true;
}

bool FDTXMLMsg::ReadHartAbort(CComBSTR xmlText, AbortElement& abort)
{
    return ReadCommunicationElement(xmlText, abort, FDT_COMMUNICATION_HART);
}
