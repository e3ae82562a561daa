// One HART transaction of a child device DTM below an I/O module, from the
// child's DataExchangeRequest document to its DataExchangeResponse, through
// the module's HART adapter and coder over a loop-back DP-V1 transport that
// confirms each write and answers each read at once, against reading the
// same request document and building the same response document alone
// (counter tunnel_ratio: the transaction's time over the documents' time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/BenchTiming.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "grtdtm/CHARTAdapter.h"
#include "grtdtm/CHartCoder.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFdtCommunication.h"

namespace {

const CComBSTR& SchemaFolder()
{
    static const CComBSTR folder(std::filesystem::path(ZV7_FDT_SCHEMA_DIR).wstring().c_str());
    return folder;
}

// The station's reply to command 3 with four data bytes: module state 4,
// head, short frame 06 80, command 03, count 06, response 00, status 00.
constexpr const wchar_t* kReply = L"0401" L"068003060000" L"3F800000" L"00";
// The command 0 reply of the connect.
constexpr const wchar_t* kIdentity = L"0401" L"0680000E0000" L"FE2606050701030A00123456" L"00";

// Answers every request at once on the calling thread.
class LoopbackTransport : public IDPV1Communication {
public:
    IDPV1CommunicationEvent* coder = nullptr;
    const wchar_t* reply = kIdentity;
    CGUID reference;

    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM) override
    {
        return coder->OnConnectResponse(invokeId, 0, 0, reference, api, busAddress, {}, {},
                                        CommunicationErrorElement());
    }
    bool Disconnect(CGUID, BYTE, BYTE, CGUID) override { return true; }
    bool Read(CGUID invokeId, CGUID ref, BYTE slot, BYTE index) override
    {
        return coder->OnReadResponse(invokeId, 2, ref, slot, index, 0, CComBSTR(reply));
    }
    bool Write(CGUID invokeId, CGUID ref, BYTE slot, BYTE index, BSTR) override
    {
        return coder->OnWriteResponse(invokeId, 3, ref, slot, index, 0);
    }
    bool Abort(CGUID) override { return true; }
};

// The child device DTM: keeps the last document it was answered.
class Child final : public zv7::com::ComObject<Child, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    CComBSTR last;
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR response) override { return Keep(response); }
    HRESULT OnDisconnectResponse(BSTR, BSTR response) override { return Keep(response); }
    HRESULT OnTransactionResponse(BSTR, BSTR response) override { return Keep(response); }

private:
    HRESULT Keep(BSTR response)
    {
        last = CComBSTR(response);
        return S_OK;
    }
};

void BM_HartTransactionThroughTheTunnel(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        FDTXMLMsg documents(SchemaFolder());
        LoopbackTransport transport;
        const LONG slot = 1;
        struct Connection {
            Connection(IDPV1Communication* t, FDTXMLMsg* d, const LONG* s) : coder(t, &adapter, s, 0), adapter(d, &coder)
            {
            }
            CHartCoder coder;
            CHARTAdapter adapter;
        } connection(&transport, &documents, &slot);
        transport.coder = &connection.coder;
        CComPtr<Child> child(new Child);

        CComBSTR connect;
        documents.CreateHartConnectRequest(CComBSTR(L"TT-101"), 0, connect);
        VARIANT_BOOL accepted = 0;
        connection.adapter.ConnectRequest(child, CGUID().GetString(), CComBSTR(FDT_PROTOCOL_HART), connect, &accepted);
        if (accepted != -1 || !connection.adapter.IsConnected()) {
            state.SkipWithError("the connect did not identify the device");
            CoUninitialize();
            return;
        }
        transport.reply = kReply;
        const CComBSTR reference = connection.coder.GetCommunicationReference().GetString();
        CComBSTR request;
        documents.CreateHartDataExchangeRequest(reference, 3, CComBSTR(L""), request);
        const CComBSTR invokeId = CGUID().GetString();

        bool failed = false;
        const double tunnel = zv7bench::TimedLoop(state, [&] {
            VARIANT_BOOL taken = 0;
            connection.adapter.TransactionRequest(invokeId, request, &taken);
            failed = failed || taken != -1;
        });
        if (failed || child->last.View().find(L"DataExchangeResponse") == std::wstring_view::npos) {
            state.SkipWithError("the transaction was not answered");
            CoUninitialize();
            return;
        }

        // The same two documents alone: the request read, the response built.
        const double alone = zv7bench::MeanSeconds(
            [&] {
                DataExchangeRequestElement exchange;
                CommunicationDataElement data;
                documents.ReadHartDataExchangeRequest(request, exchange, data);
                CComBSTR response;
                documents.CreateHartDataExchangeResponse(3, reference, CComBSTR(L"3F800000"), 0, 1, 0, response);
                benchmark::DoNotOptimize(response.Length());
            },
            std::chrono::milliseconds(50));
        state.counters["documents_us"] = alone * 1e6;
        state.counters["tunnel_ratio"] = alone > 0 ? tunnel / alone : 0.0;
    }
    CoUninitialize();
}
BENCHMARK(BM_HartTransactionThroughTheTunnel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
