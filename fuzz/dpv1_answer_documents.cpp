// The answers that come down to a DP-V1 client over FDT documents: any text
// as a connect, disconnect or transaction answer makes at most one DP-V1
// event, and only when the adapter answers S_OK; the connection memory
// reads the same text as an upstream connect and disconnect answer and
// still builds a client answer whose flag follows what it read.
#include <cstdint>

#include "fuzz/support/Fixtures.h"
#include "servicebus/CDPV1ConnectionData.h"
#include "servicebus/CDPV1FDTAdapter.h"

namespace {

class CountingReceiver : public IDPV1CommunicationEvent {
public:
    bool OnConnectResponse(CGUID, LONG, LONG, CGUID, BYTE, BYTE, T_DPV1_CONNECT_PARAM, T_DPV1_CONNECT_PARAM,
                           CommunicationErrorElement) override
    {
        return ++events, true;
    }
    bool OnDisconnectResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG, CommunicationErrorElement) override
    {
        return ++events, true;
    }
    bool OnReadResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG, BSTR) override { return ++events, true; }
    bool OnWriteResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG) override { return ++events, true; }
    bool OnTransactionError(CGUID, CommunicationErrorElement) override { return ++events, true; }
    bool OnAbort(CGUID) override { return ++events, true; }
    int events = 0;
};

class RefusingCommunication : public IFDTCommunication {
public:
    HRESULT Abort(BSTR) override { return E_FAIL; }
    HRESULT ConnectRequest(IFDTCommunicationEvent*, BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_FAIL; }
    HRESULT DisconnectRequest(IFDTCommunicationEvent*, BSTR, BSTR, VARIANT_BOOL*) override { return E_FAIL; }
    HRESULT TransactionRequest(IFDTCommunicationEvent*, BSTR, BSTR, VARIANT_BOOL*) override { return E_FAIL; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CountingReceiver receiver;
    static RefusingCommunication communication;
    static CDPV1FDTAdapter adapter(&receiver, &communication, &zv7fuzz::FdtDocuments());
    const CComBSTR text(zv7fuzz::Latin1(data, size));
    const CComBSTR invoke(L"0A1B2C3D-0000-4000-8000-00000000000A");

    using Answer = HRESULT (CDPV1FDTAdapter::*)(BSTR, BSTR);
    for (Answer answer : {static_cast<Answer>(&CDPV1FDTAdapter::OnConnectResponse),
                          static_cast<Answer>(&CDPV1FDTAdapter::OnDisconnectResponse),
                          static_cast<Answer>(&CDPV1FDTAdapter::OnTransactionResponse)}) {
        const int before = receiver.events;
        const HRESULT result = (adapter.*answer)(invoke, text);
        ZV7_FUZZ_CHECK((result == S_OK) == (receiver.events == before + 1));
        ZV7_FUZZ_CHECK(receiver.events <= before + 1);
    }

    CDPV1ConnectionData memory(&zv7fuzz::FdtDocuments());
    const bool connected = memory.ParseConnectResponse(text);
    CComBSTR document;
    bool flag = !connected;
    memory.GetConnectResponse(document, flag);
    ZV7_FUZZ_CHECK(flag == connected);
    // A good connect names a reference that reads back.
    if (connected)
        ZV7_FUZZ_CHECK(!memory.GetCommunicationReference().IsNull());
    memory.ParseDisconnectResponse(text);
    return 0;
}
