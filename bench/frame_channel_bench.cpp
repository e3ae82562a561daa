// The station-status telegram (write 00 01 to slot 0 index 8, then read that
// index) through the frame's parent DP-V1 channel, FDT documents on both
// sides, against the same write and read on the bare TCP transport, both to
// the station simulator: what the documents, the adapter, the splitter and
// the callback add. The transport's wake-up pause is off in both cases.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "bench/SignallingDPV1Events.h"
#include "bench/BenchStation.h"
#include "common/helperclass/CEventObject.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "frame/channel/CFrameDpv1Channel.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "sim/CSimulator.h"

namespace {

// Only the wake pause changes; the other times keep the defaults of T_TIMES. Both cases use this,
// so their difference is not a matter of settings.
CDPV1ClientSocket::T_TIMES NoPause()
{
    CDPV1ClientSocket::T_TIMES times;
    times.wakeDelayMs = 0;
    return times;
}

// --- the bare transport ------------------------------------------------------------------

using SignallingEvents = SignallingDPV1Events;

void BM_StatusTelegramOnTheTransport(benchmark::State& state)
{
    BenchStation station;
    if (!station.ready) {
        state.SkipWithError("simulator");
        return;
    }
    // 127.0.0.1. The transport gets a pointer to this variable, so it is declared first and
    // outlives it, as do the station and the event receiver.
    const DWORD address = 0x7F000001;
    SignallingEvents events;
    CDPV1ClientSocket transport(&events, &address, station.Port(zv7sim::E_SIM_CHANNEL::Servicebus),
                                station.Port(zv7sim::E_SIM_CHANNEL::Hart));
    transport.SetTimes(NoPause());
    transport.Connect(CGUID(), 0, 2, T_DPV1_CONNECT_PARAM());
    // The connect's result call also stores the reference that RunStatusTelegrams sends with each
    // telegram, so no telegram may start before this wait ends.
    if (!events.Wait()) {
        state.SkipWithError("connect failed");
        return;
    }
    RunStatusTelegrams(state, transport, events);
}
BENCHMARK(BM_StatusTelegramOnTheTransport)->Unit(benchmark::kMicrosecond);

// --- through the frame's channel ------------------------------------------------------------

class SignallingCallback final
    : public zv7::com::ComObject<SignallingCallback, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    // An abort stores no answer, so a Wait in progress runs on until an answer comes or its 30 s
    // are over.
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR response) override { return Take(response); }
    HRESULT OnDisconnectResponse(BSTR, BSTR response) override { return Take(response); }
    HRESULT OnTransactionResponse(BSTR, BSTR response) override { return Take(response); }

    // The answer document; empty when none came in time.
    std::wstring Wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The flag keeps an answer that arrives before the wait begins. There is room for one
        // answer only, a second would overwrite it, so each request's answer is fetched before the
        // next request goes out.
        if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return arrived; }))
            return {};
        // Without this reset the next Wait would return at once with the old document.
        arrived = false;
        return answer;
    }

private:
    HRESULT Take(BSTR response)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            answer.assign(response, ::SysStringLen(response));
            arrived = true;
        }
        // Raised after the lock is released, so that the woken thread does not block on it.
        changed.notify_all();
        return S_OK;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::wstring answer;
    bool arrived = false;
};

void BM_StatusTelegramThroughTheFramesChannel(benchmark::State& state)
{
    BenchStation station;
    if (!station.ready) {
        state.SkipWithError("simulator");
        return;
    }
    zv7::frame::FrameChannelSettings settings;
    // The empty wide literal joins the macro's narrow one at compile time and makes the whole path
    // wide; the macro must therefore be a string literal.
    settings.schemaFolder = L"" ZV7_FDT_SCHEMA_DIR;
    const LONG sbPort = station.Port(zv7sim::E_SIM_CHANNEL::Servicebus);
    const LONG hartPort = station.Port(zv7sim::E_SIM_CHANNEL::Hart);
    // Address and transport share one owner, because the transport holds a pointer to the address.
    // The pair destroys its second member first, so the transport goes before the address.
    auto link = std::make_shared<std::pair<DWORD, std::unique_ptr<CDPV1ClientSocket>>>();
    link->first = 0x7F000001;
    std::string error;
    // The transport needs its event receiver when it is constructed, and Create supplies that
    // receiver, hence a factory instead of a finished transport.
    auto channel = zv7::frame::CFrameDpv1Channel::Create(
        settings,
        [&](IDPV1CommunicationEvent* receiver) {
            link->second = std::make_unique<CDPV1ClientSocket>(receiver, &link->first, sbPort, hartPort);
            link->second->SetTimes(NoPause());
            return zv7::frame::FrameChannelTransport{link, link->second.get()};
        },
        error);
    if (!channel) {
        state.SkipWithError(error.c_str());
        return;
    }
    FDTXMLMsg documents(CComBSTR(ZV7_FDT_SCHEMA_DIR));
    CComPtr<SignallingCallback> callback(new SignallingCallback);
    CComBSTR connect, protocol(FDT_PROTOCOL_PROFIBUS_DPV1);
    documents.CreateConnectRequest(0, 2, connect);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    channel->ConnectRequest(callback, CGUID().GetString(), protocol, connect, &accepted);
    ConnectResponseElement response;
    // A refused request is caught first, which spares the 30 s wait for an answer.
    if (accepted != VARIANT_TRUE || !documents.ReadConnectResponse(CComBSTR(callback->Wait().c_str()), response)) {
        state.SkipWithError("connect failed");
        return;
    }
    const CComBSTR reference = response.GetCommunicationReference();
    CComBSTR write, read;
    // Both requests are built once, outside the loop, so the caller's own document building is not
    // measured.
    documents.CreateWriteRequest(0, 8, reference, CComBSTR(L"0001"), write);
    documents.CreateReadRequest(0, 8, reference, read);
    for (auto _ : state) {
        channel->TransactionRequest(CGUID().GetString(), write, &accepted);
        // A timeout gives an empty text and fails the search just as a different document does.
        const bool written = accepted == VARIANT_TRUE && callback->Wait().find(L"WriteResponse") != std::wstring::npos;
        channel->TransactionRequest(CGUID().GetString(), read, &accepted);
        // After a failed write the read's answer is not waited for.
        if (!written || accepted != VARIANT_TRUE || callback->Wait().find(L"ReadResponse") == std::wstring::npos) {
            state.SkipWithError("telegram failed");
            break;
        }
    }
    channel->Close();
}
BENCHMARK(BM_StatusTelegramThroughTheFramesChannel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
