// The DP-V1 document adapter reads every request a DTM's FDT side sends
// towards a transport: any text makes at most one transport call, and that
// only when the request was taken; a reference that is no GUID throws the
// GUID class's error and nothing else.
#include <cstdint>

#include "dtmcore/CFDTDPV1Adapter.h"
#include "fuzz/support/Fixtures.h"

namespace {

class CountingTransport : public IDPV1Communication {
public:
    bool Connect(CGUID, BYTE, BYTE, T_DPV1_CONNECT_PARAM) override { return ++calls, true; }
    bool Disconnect(CGUID, BYTE, BYTE, CGUID) override { return ++calls, true; }
    bool Read(CGUID, CGUID, BYTE, BYTE) override { return ++calls, true; }
    bool Write(CGUID, CGUID, BYTE, BYTE, BSTR) override { return ++calls, true; }
    bool Abort(CGUID) override { return ++calls, true; }
    int calls = 0;
};

class SilentSink : public IFDTCommunicationEvent {
public:
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnAbort(BSTR) override { return S_OK; }
};

// One request: the flag goes up exactly when the transport was called.
template <typename Request>
void Check(CountingTransport& transport, Request request)
{
    const int before = transport.calls;
    VARIANT_BOOL accepted = VARIANT_TRUE;
    try {
        ZV7_FUZZ_CHECK(request(&accepted) == S_OK);
    } catch (LONG code) {
        ZV7_FUZZ_CHECK(code == E_INVALIDARG);
        ZV7_FUZZ_CHECK(transport.calls == before);
        return;
    }
    ZV7_FUZZ_CHECK((accepted == VARIANT_TRUE) == (transport.calls == before + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CountingTransport transport;
    static SilentSink sink;
    static CFDTDPV1Adapter adapter(&zv7fuzz::FdtDocuments(), &sink, &transport);
    const CComBSTR text(zv7fuzz::Latin1(data, size));
    const CComBSTR invoke(L"0A1B2C3D-0000-4000-8000-00000000000A");

    Check(transport,
          [&](VARIANT_BOOL* accepted) { return adapter.ConnectRequest(nullptr, invoke, nullptr, text, accepted); });
    Check(transport,
          [&](VARIANT_BOOL* accepted) { return adapter.DisconnectRequest(nullptr, invoke, text, accepted); });
    Check(transport,
          [&](VARIANT_BOOL* accepted) { return adapter.TransactionRequest(nullptr, invoke, text, accepted); });
    const int before = transport.calls;
    const HRESULT aborted = adapter.Abort(text);
    ZV7_FUZZ_CHECK((aborted == S_OK) == (transport.calls == before + 1));
    return 0;
}
