// The readers of the DP-V1 communication documents a frame or a gateway
// DTM sends back (connect, disconnect, read and write responses, aborts,
// communication errors, network addresses): any text is read or refused,
// never crashes, and each classifier answers as its readers do, the first
// one that reads deciding.
#include <cstdint>

#include "fuzz/support/Fixtures.h"

// Runs the single-document readers on one text first and keeps five of their results as the
// expected answer, then gives the same text to the three Parse classifiers and compares. A
// classifier must succeed exactly when one of the readers for its kind of answer, or the
// communication error reader, did.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FDTXMLMsg& documents = zv7fuzz::FdtDocuments();
    const CComBSTR text(zv7fuzz::Latin1(data, size));

    ConnectResponseElement connect;
    const bool isConnect = documents.ReadConnectResponse(text, connect);
    DisconnectResponseElement disconnect;
    const bool isDisconnect = documents.ReadDisconnectResponse(text, disconnect);
    ReadResponseElement read;
    CommunicationDataElement readData;
    const bool isRead = documents.ReadReadResponse(text, read, readData);
    WriteResponseElement write;
    const bool isWrite = documents.ReadWriteResponse(text, write);
    CommunicationErrorElement error;
    const bool isError = documents.ReadCommunicationError(text, error);

    // The results from here to the write request are dropped, as no check below depends on them;
    // these readers only have to return on any text.
    AbortElement abort;
    (void)documents.ReadAbort(text, abort);
    CommunicationErrorElement anyError;
    (void)documents.ReadGenericCommunicationError(text, anyError);
    NetworkAddressElement address;
    (void)documents.ReadDestNetworkAddress(text, address);
    (void)documents.ReadSrcNetworkAddress(text, address);
    ULONG code = 0;
    (void)documents.ReadResponseErrorCode(text, code);
    ConnectRequestElement connectRequest;
    (void)documents.ReadConnectRequest(text, connectRequest);
    WriteRequestElement writeRequest;
    CommunicationDataElement writeData;
    (void)documents.ReadWriteRequest(text, writeRequest, writeData);

    LONG kind = -1;
    ConnectResponseElement connect2;
    CommunicationErrorElement error2;
    const bool connectKind = documents.ParseConnectResponse(text, kind, connect2, error2);
    ZV7_FUZZ_CHECK(connectKind == (isConnect || isError));
    // The kind is checked on refusal too. A text that reads both as a connect response and as an
    // error must count as the connect response; with neither, kind must be DPV1_ANSWER_NONE.
    ZV7_FUZZ_CHECK(kind == (isConnect ? DPV1_ANSWER_CONNECT_RESPONSE
                            : isError ? DPV1_ANSWER_COMMUNICATION_ERROR
                                      : DPV1_ANSWER_NONE));

    // Cleared so that the connect classifier's kind does not carry over. Only the return value is
    // checked here, and error2 is reused because its contents are never compared.
    kind = -1;
    DisconnectResponseElement disconnect2;
    const bool disconnectKind = documents.ParseDisconnectResponse(text, kind, disconnect2, error2);
    ZV7_FUZZ_CHECK(disconnectKind == (isDisconnect || isError));

    kind = -1;
    ReadResponseElement read2;
    CommunicationDataElement data2;
    WriteResponseElement write2;
    const bool transactionKind = documents.ParseTransactionResponse(text, kind, read2, data2, write2, error2);
    ZV7_FUZZ_CHECK(transactionKind == (isRead || isWrite || isError));
    // A read response wins even if the text also reads as a write response or an error. Without
    // one, only the return value above is checked, not which kind was chosen.
    if (isRead)
        ZV7_FUZZ_CHECK(kind == DPV1_ANSWER_READ_RESPONSE);
    return 0;
}
