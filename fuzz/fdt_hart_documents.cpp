// The readers of the HART communication documents (connect, disconnect
// and data-exchange requests and responses, aborts): any text is read or
// refused, never crashes nor reads past what it holds.
#include <cstdint>

#include "fuzz/support/Fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FDTXMLMsg& documents = zv7fuzz::FdtDocuments();
    const CComBSTR text(zv7fuzz::Latin1(data, size));

    HartConnectRequestElement connectRequest;
    ShortAddressElement shortAddress;
    (void)documents.ReadHartConnectRequest(text, connectRequest, shortAddress);
    HartConnectResponseElement connectResponse(L"", 0, 0, L"");
    LongAddressElement longAddress(0, 0, 0, 0, 0);
    (void)documents.ReadHartConnectResponse(text, connectResponse, longAddress);
    CComBSTR reference;
    (void)documents.ReadHartDisconnectRequest(text, reference);
    (void)documents.ReadHartDisconnectResponse(text, reference);
    DataExchangeRequestElement exchangeRequest;
    CommunicationDataElement requestData;
    (void)documents.ReadHartDataExchangeRequest(text, exchangeRequest, requestData);
    AbortElement abort;
    (void)documents.ReadHartAbort(text, abort);

    LONG command = -1;
    CommunicationDataElement responseData;
    LONG deviceStatus = -1;
    LONG responseByte = -1;
    (void)documents.ReadHartDataExchangeResponse(text, command, responseData, deviceStatus, responseByte);
    return 0;
}
