// The central module's channel reads every request document its child DTMs
// send: any text makes at most one call of the channel, and that only when
// the request was taken; an invoke id or reference that is no GUID throws
// the GUID class's error and nothing else.
#include <cstdint>

#include "fuzz/support/Fixtures.h"
#include "kpxdtm/CComFDTDPV1Adapter.h"

namespace {

class CountingChannel : public IComDPV1Communication {
public:
    bool Connect(IFdtCommunicationEvents*, CGUID, BYTE, BYTE, T_DPV1_CONNECT_PARAM) override { return ++calls, true; }
    bool Disconnect(CGUID, BYTE, BYTE, CGUID) override { return ++calls, true; }
    bool Read(CGUID, CGUID, BYTE, BYTE) override { return ++calls, true; }
    bool Write(CGUID, CGUID, BYTE, BYTE, BSTR) override { return ++calls, true; }
    bool Abort(CGUID) override { return ++calls, true; }
    int calls = 0;
};

// One request: the flag goes up exactly when the channel was called.
template <typename Request>
void Check(CountingChannel& channel, Request request)
{
    const int before = channel.calls;
    VARIANT_BOOL accepted = VARIANT_TRUE;
    try {
        ZV7_FUZZ_CHECK(request(&accepted) == S_OK);
    } catch (LONG code) {
        ZV7_FUZZ_CHECK(code == E_INVALIDARG);
        ZV7_FUZZ_CHECK(channel.calls == before);
        return;
    }
    ZV7_FUZZ_CHECK((accepted == VARIANT_TRUE) == (channel.calls == before + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CountingChannel channel;
    static CComFDTDPV1Adapter adapter(&zv7fuzz::FdtDocuments(), &channel);
    const CComBSTR text(zv7fuzz::Latin1(data, size));
    const CComBSTR invoke(L"0A1B2C3D-0000-4000-8000-00000000000B");

    Check(channel,
          [&](VARIANT_BOOL* accepted) { return adapter.ConnectRequest(nullptr, invoke, nullptr, text, accepted); });
    Check(channel, [&](VARIANT_BOOL* accepted) { return adapter.DisconnectRequest(invoke, text, accepted); });
    Check(channel, [&](VARIANT_BOOL* accepted) { return adapter.TransactionRequest(invoke, text, accepted); });
    // An abort calls the channel only with a reference that is a GUID.
    const int before = channel.calls;
    const HRESULT aborted = adapter.AbortRequest(text);
    ZV7_FUZZ_CHECK((aborted == S_OK) == (channel.calls == before + 1));
    ZV7_FUZZ_CHECK(channel.calls <= before + 1);
    return 0;
}
