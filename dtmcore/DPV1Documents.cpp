/*
 * Carries DP-V1 values between plain records and FDT XML text through the FDTXMLMsg the caller
 * passes in, and keeps no state of its own. The two readers copy fields out of a parsed request,
 * while the response builder creates one document and then extends that same string with the
 * addresses.
 */
#include "dtmcore/DPV1Documents.h"

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"

namespace {

NetworkAddressElement AddressElement(const T_DPV1_CONNECT_PARAM& address)
{
    // A null MAC address goes in as empty text, so the element is not handed a null pointer.
    return NetworkAddressElement(address.api, address.scl,
                                 address.networkMACAddress ? static_cast<BSTR>(address.networkMACAddress) : L"");
}

}  // namespace

T_DPV1_CONNECT_PARAM ReadDPV1Destination(FDTXMLMsg& documents, const CComBSTR& request)
{
    T_DPV1_CONNECT_PARAM destination;
    NetworkAddressElement address;
    if (documents.ReadDestNetworkAddress(request, address)) {
        destination.present = 1;
        destination.api = address.GetApi();
        destination.scl = address.GetScl();
        destination.networkMACAddress = address.GetNetworkMACAddress();
    }
    return destination;
}

bool ReadDPV1Transaction(FDTXMLMsg& documents, const CComBSTR& request, T_DPV1_TRANSACTION& transaction)
{
    ReadRequestElement read;
    // The two request kinds are told apart by trial: the write parse runs only after the read
    // parse has failed. A read leaves data untouched, and a failure leaves the whole record
    // untouched, so pass a fresh record if kind is to be DPV1_RESPONSE_NONE afterwards.
    if (documents.ReadReadRequest(request, read)) {
        transaction.kind = DPV1_RESPONSE_READ;
        transaction.communicationReference = read.GetCommunicationReference();
        transaction.slot = read.GetSlot();
        transaction.index = read.GetIndex();
        return true;
    }
    WriteRequestElement write;
    CommunicationDataElement data;
    if (!documents.ReadWriteRequest(request, write, data))
        return false;
    transaction.kind = DPV1_RESPONSE_WRITE;
    transaction.communicationReference = write.GetCommunicationReference();
    transaction.slot = write.GetSlot();
    transaction.index = write.GetIndex();
    transaction.data = data.GetByteArray();
    return true;
}

bool BuildDPV1ConnectResponse(FDTXMLMsg& documents, BYTE api, BYTE busAddress, const CGUID& communicationReference,
                              LONG errorCode, const T_DPV1_CONNECT_PARAM& destination,
                              const T_DPV1_CONNECT_PARAM& source, CComBSTR& document)
{
    // The cast keeps the bit pattern of a negative code: -1 is passed as 0xFFFFFFFF.
    if (!documents.CreateConnectResponse(api, busAddress, communicationReference.GetString(),
                                         static_cast<ULONG>(errorCode), document))
        return false;
    // If adding an address fails, document may already hold the response created above, so use it
    // only when the result is true.
    if (destination.present && !documents.AddDestNetworkAddress(AddressElement(destination), document))
        return false;
    return !source.present || documents.AddSrcNetworkAddress(AddressElement(source), document);
}
