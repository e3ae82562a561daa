// A DP-V1 event receiver for the benchmarks: it signals every result, and a
// benchmark waits for the one it asked for.
#pragma once

#include <benchmark/benchmark.h>

#include "common/helperclass/CEventObject.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "servicebus/IDPV1CommunicationEvent.h"

class SignallingDPV1Events : public IDPV1CommunicationEvent {
public:
    bool OnConnectResponse(CGUID, LONG, LONG errorCode, CGUID reference, BYTE, BYTE, T_DPV1_CONNECT_PARAM,
                           T_DPV1_CONNECT_PARAM, CommunicationErrorElement) override
    {
        ok = errorCode == 0;
        this->reference = reference;
        done.Set();
        return true;
    }
    bool OnDisconnectResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG, CommunicationErrorElement) override
    {
        done.Set();
        return true;
    }
    bool OnReadResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG errorCode, BSTR) override
    {
        ok = errorCode == 0;
        done.Set();
        return true;
    }
    bool OnWriteResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG errorCode) override
    {
        ok = errorCode == 0;
        done.Set();
        return true;
    }
    bool OnTransactionError(CGUID, CommunicationErrorElement) override
    {
        ok = false;
        done.Set();
        return true;
    }
    bool OnAbort(CGUID) override { return true; }

    bool Wait() { return done.Wait(30000) && ok; }

    CEventObject done;
    bool ok = false;
    CGUID reference;
};

// The status telegram of the benchmarks on a connected transport: write 00 01
// to slot 0 index 8, read it back, once per iteration.
inline void RunStatusTelegrams(benchmark::State& state, CDPV1ClientSocket& transport, SignallingDPV1Events& events)
{
    const CComBSTR telegram(L"0001");
    for (auto _ : state) {
        transport.Write(CGUID(), events.reference, 0, 8, telegram);
        const bool written = events.Wait();
        transport.Read(CGUID(), events.reference, 0, 8);
        if (!written || !events.Wait()) {
            state.SkipWithError("telegram failed");
            break;
        }
    }
}
