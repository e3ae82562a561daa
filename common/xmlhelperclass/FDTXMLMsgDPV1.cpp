// FDTXMLMsg: the PROFIBUS DP-V1 communication documents, the telegrams of a
// DP-V1 channel between a DTM, its parent and the station.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"

namespace {

// Every received DP-V1 document is read the same way: the element, then
// its number attributes from text to bytes.
template <typename Record>
bool ReadAndConvert(FDTXMLMsg& document, const CComBSTR& xmlText, Record& record)
{
    // On false the conversion is skipped, so the caller must not take numbers from the record.
    if (!document.ReadCommunicationElement(xmlText, record, FDT_COMMUNICATION_PROFIBUS_DPV1))
        return false;
    record.ConvertReadValues();
    return true;
}

// Serves the two telegrams that carry user data, the read response and the write request. Only the
// record is converted; the data element is handed back as the reader filled it.
template <typename Record>
bool ReadWithDataAndConvert(FDTXMLMsg& document, const CComBSTR& xmlText, Record& record,
                            CommunicationDataElement& data)
{
    if (!document.ReadCommunicationElementWithData(xmlText, record, data, FDT_COMMUNICATION_PROFIBUS_DPV1))
        return false;
    record.ConvertReadValues();
    return true;
}

// A connect or disconnect is answered by its response or by an error.
template <typename Response>
bool ClassifyConnectionAnswer(FDTXMLMsg& document, bool (FDTXMLMsg::*readResponse)(CComBSTR, Response&),
                              LONG responseKind, const CComBSTR& xmlText, LONG& kind, Response& response,
                              CommunicationErrorElement& error)
{
    // Set before the attempts, so a document that is neither the response nor an error gives
    // DPV1_ANSWER_NONE and false instead of whatever the caller had in kind.
    kind = DPV1_ANSWER_NONE;
    // The response is tried first and the error only if that fails, so after a true return just
    // the record named by kind may be used. The member pointer lets connect and disconnect share
    // this order.
    if ((document.*readResponse)(xmlText, response))
        kind = responseKind;
    else if (document.ReadCommunicationError(xmlText, error))
        kind = DPV1_ANSWER_COMMUNICATION_ERROR;
    // The result is derived from kind, so a responseKind equal to DPV1_ANSWER_NONE would turn a
    // response that was read into a failure.
    return kind != DPV1_ANSWER_NONE;
}

}  // namespace

// --- builders ---

bool FDTXMLMsg::CreateConnectRequest(BYTE api, BYTE busAddress, CComBSTR& xmlText)
{
    ConnectRequestElement request(api, busAddress);
    // The protocol argument selects the document type. Abort and error records are also used for
    // HART, where the same call is made with FDT_COMMUNICATION_HART.
    return BuildCommunicationDocument(request, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// Nests the elements in list order: the request holds the destination container, which holds the
// address. ReadDestNetworkAddress finds the address by that same nesting. The two api values are
// independent: api goes into the request, addressApi into the address.
bool FDTXMLMsg::CreateConnectRequestWithAddress(BYTE api, BYTE busAddress, BYTE addressApi, BYTE scl,
                                                CComBSTR networkMACAddress, CComBSTR& xmlText)
{
    ConnectRequestElement request(api, busAddress);
    DestNetworkAddressElement destination;
    // The raw pointer belongs to the by-value parameter, which lives until the method returns, so
    // the text outlasts the build.
    NetworkAddressElement address(addressApi, scl, networkMACAddress.m_str);
    return BuildNestedDocument(FDT_KIND_PROFIBUS_DPV1_COMMUNICATION, {request, destination, address}, xmlText);
}

// Takes no network addresses. A caller that needs them builds the response first and then passes
// the resulting text to AddDestNetworkAddress or AddSrcNetworkAddress.
bool FDTXMLMsg::CreateConnectResponse(BYTE api, BYTE busAddress, CComBSTR communicationReference, ULONG errorNumber,
                                      CComBSTR& xmlText)
{
    ConnectResponseElement response(api, busAddress, communicationReference.m_str, FormatErrorCode(errorNumber));
    return BuildCommunicationDocument(response, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// Here xmlText is input as well as output: it must already hold a connect response. The container
// is the only difference from AddSrcNetworkAddress, and it decides which reader finds the address
// again.
bool FDTXMLMsg::AddDestNetworkAddress(NetworkAddressElement address, CComBSTR& xmlText)
{
    DestNetworkAddressElement container;
    return AddToConnectResponse(container, address, xmlText);
}

bool FDTXMLMsg::AddSrcNetworkAddress(NetworkAddressElement address, CComBSTR& xmlText)
{
    SrcNetworkAddressElement container;
    return AddToConnectResponse(container, address, xmlText);
}

// From here on the telegrams carry a communication reference. The connect request has none,
// because the reference first appears in the connect response.
bool FDTXMLMsg::CreateDisconnectRequest(BYTE api, BYTE busAddress, CComBSTR communicationReference, CComBSTR& xmlText)
{
    DisconnectRequestElement request(api, busAddress, communicationReference.m_str);
    return BuildCommunicationDocument(request, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

bool FDTXMLMsg::CreateDisconnectResponse(BYTE api, BYTE busAddress, CComBSTR communicationReference, ULONG errorNumber,
                                         CComBSTR& xmlText)
{
    DisconnectResponseElement response(api, busAddress, communicationReference.m_str, FormatErrorCode(errorNumber));
    return BuildCommunicationDocument(response, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

bool FDTXMLMsg::CreateReadRequest(BYTE slot, BYTE index, CComBSTR communicationReference, CComBSTR& xmlText)
{
    ReadRequestElement request(slot, index, communicationReference.m_str);
    return BuildCommunicationDocument(request, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// The data is passed on whatever errorNumber is; no branch drops it for an error, so a caller
// reporting a failure decides itself what data to supply.
bool FDTXMLMsg::CreateReadResponse(BYTE slot, BYTE index, CComBSTR communicationReference, ULONG errorNumber,
                                   CComBSTR data, CComBSTR& xmlText)
{
    ReadResponseElement response(slot, index, communicationReference.m_str, FormatErrorCode(errorNumber));
    CommunicationDataElement communicationData(data.m_str);
    // Unlike BuildCommunicationDocument, this call takes no protocol. HART exchanges do not use
    // it; they place their data through CreateHartExchange.
    return BuildCommunicationDocumentWithData(response, communicationData, xmlText);
}

// Data travels with the request for a write and with the response for a read, so ReadWriteRequest
// and ReadReadResponse are the readers that take a data element.
bool FDTXMLMsg::CreateWriteRequest(BYTE slot, BYTE index, CComBSTR communicationReference, CComBSTR data,
                                   CComBSTR& xmlText)
{
    WriteRequestElement request(slot, index, communicationReference.m_str);
    CommunicationDataElement communicationData(data.m_str);
    return BuildCommunicationDocumentWithData(request, communicationData, xmlText);
}

bool FDTXMLMsg::CreateWriteResponse(BYTE slot, BYTE index, CComBSTR communicationReference, ULONG errorNumber,
                                    CComBSTR& xmlText)
{
    WriteResponseElement response(slot, index, communicationReference.m_str, FormatErrorCode(errorNumber));
    return BuildCommunicationDocument(response, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

bool FDTXMLMsg::CreateAbort(CComBSTR communicationReference, CComBSTR& xmlText)
{
    AbortElement abort(communicationReference.m_str);
    return BuildCommunicationDocument(abort, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// The two numbers are treated differently: errorKind goes into the record as a number, while
// errorNumber is first turned into text by FormatErrorCode, as in the responses.
bool FDTXMLMsg::CreateCommunicationError(LONG errorKind, CComBSTR tag, ULONG errorNumber, CComBSTR descriptor,
                                         CComBSTR& xmlText)
{
    CommunicationErrorElement error(errorKind, tag.m_str, FormatErrorCode(errorNumber), descriptor.m_str);
    return BuildCommunicationDocument(error, xmlText, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// --- readers ---

bool FDTXMLMsg::ReadConnectRequest(CComBSTR xmlText, ConnectRequestElement& request)
{
    // The record's type is what tells the shared helper which element to look for, so passing
    // another record type reads another telegram.
    return ReadAndConvert(*this, xmlText, request);
}

bool FDTXMLMsg::ReadConnectResponse(CComBSTR xmlText, ConnectResponseElement& response)
{
    return ReadAndConvert(*this, xmlText, response);
}

bool FDTXMLMsg::ReadDisconnectRequest(CComBSTR xmlText, DisconnectRequestElement& request)
{
    return ReadAndConvert(*this, xmlText, request);
}

bool FDTXMLMsg::ReadDisconnectResponse(CComBSTR xmlText, DisconnectResponseElement& response)
{
    return ReadAndConvert(*this, xmlText, response);
}

bool FDTXMLMsg::ReadReadRequest(CComBSTR xmlText, ReadRequestElement& request)
{
    return ReadAndConvert(*this, xmlText, request);
}

bool FDTXMLMsg::ReadReadResponse(CComBSTR xmlText, ReadResponseElement& response, CommunicationDataElement& data)
{
    return ReadWithDataAndConvert(*this, xmlText, response, data);
}

bool FDTXMLMsg::ReadWriteRequest(CComBSTR xmlText, WriteRequestElement& request, CommunicationDataElement& data)
{
    return ReadWithDataAndConvert(*this, xmlText, request, data);
}

bool FDTXMLMsg::ReadWriteResponse(CComBSTR xmlText, WriteResponseElement& response)
{
    return ReadAndConvert(*this, xmlText, response);
}

// Skips ConvertReadValues, since an abort is built from a text reference alone and has no number
// to convert.
bool FDTXMLMsg::ReadAbort(CComBSTR xmlText, AbortElement& abort)
{
    return ReadCommunicationElement(xmlText, abort, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// Also read without conversion, so the attributes stay in the form the reader delivers; a caller
// that needs a number has to convert it.
bool FDTXMLMsg::ReadCommunicationError(CComBSTR xmlText, CommunicationErrorElement& error)
{
    return ReadCommunicationElement(xmlText, error, FDT_COMMUNICATION_PROFIBUS_DPV1);
}

// Fallback for an error that uses the general data types instead of the DP-V1 ones. It loads the
// text under another document kind and searches the fdt namespace at any depth.
bool FDTXMLMsg::ReadGenericCommunicationError(CComBSTR xmlText, CommunicationErrorElement& error)
{
    // LoadDocument and ReadElement work on the document held by this object, so the lock must span
    // both; otherwise another thread could load its own text in between.
    CCriticalSectionLock lock(&m_lock);
    // The false switches validation off here, where the HART readers pass the
    // validateReceivedDocuments option.
    return LoadDocument(FDT_KIND_DATA_TYPES, xmlText, false) &&
           ReadElement(CComBSTR(L"//fdt:CommunicationError"), error);
}

// Source and destination both use a NetworkAddress child, so the parent step in the path tells
// them apart. The path does not name the telegram, so it also matches a request from
// CreateConnectRequestWithAddress.
bool FDTXMLMsg::ReadDestNetworkAddress(CComBSTR xmlText, NetworkAddressElement& address)
{
    return ReadNetworkAddress(xmlText, CComBSTR(L"//def:destNetworkAddress/def:NetworkAddress"), address);
}

bool FDTXMLMsg::ReadSrcNetworkAddress(CComBSTR xmlText, NetworkAddressElement& address)
{
    return ReadNetworkAddress(xmlText, CComBSTR(L"//def:srcNetworkAddress/def:NetworkAddress"), address);
}

// --- classifiers ---

bool FDTXMLMsg::ParseConnectResponse(CComBSTR xmlText, LONG& kind, ConnectResponseElement& response,
                                     CommunicationErrorElement& error)
{
    return ClassifyConnectionAnswer(*this, &FDTXMLMsg::ReadConnectResponse, DPV1_ANSWER_CONNECT_RESPONSE, xmlText, kind,
                                    response, error);
}

bool FDTXMLMsg::ParseDisconnectResponse(CComBSTR xmlText, LONG& kind, DisconnectResponseElement& response,
                                        CommunicationErrorElement& error)
{
    return ClassifyConnectionAnswer(*this, &FDTXMLMsg::ReadDisconnectResponse, DPV1_ANSWER_DISCONNECT_RESPONSE, xmlText,
                                    kind, response, error);
}

// True means the answer was recognised, not that the transaction worked: a read response with an
// error code still gives DPV1_ANSWER_READ_RESPONSE, and the caller must look at that code.
bool FDTXMLMsg::ParseTransactionResponse(CComBSTR xmlText, LONG& kind, ReadResponseElement& readResponse,
                                         CommunicationDataElement& data, WriteResponseElement& writeResponse,
                                         CommunicationErrorElement& error)
{
    kind = DPV1_ANSWER_NONE;
    // The attempts stop at the first match. For a general fdt error the read response, write
    // response and DP-V1 error all fail, then the generic reader succeeds and kind becomes
    // DPV1_ANSWER_COMMUNICATION_ERROR. Connect and disconnect answers have no such generic step.
    if (ReadReadResponse(xmlText, readResponse, data))
        kind = DPV1_ANSWER_READ_RESPONSE;
    else if (ReadWriteResponse(xmlText, writeResponse))
        kind = DPV1_ANSWER_WRITE_RESPONSE;
    else if (ReadCommunicationError(xmlText, error) || ReadGenericCommunicationError(xmlText, error))
        kind = DPV1_ANSWER_COMMUNICATION_ERROR;
    return kind != DPV1_ANSWER_NONE;
}
