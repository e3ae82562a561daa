// A DP-V1 event receiver for the benchmarks: it signals every result, and a
// benchmark waits for the one it asked for. The signal is a plain condition
// that the result call raises after it let go of the lock, so that the
// waiting benchmark wakes once and does not queue for the lock again: the
// receiver should add no more to the road than the echo's own wake-up.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "kpxdtm/CDPV1ClientSocket.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class SignallingDPV1Events : public IDPV1CommunicationEvent {
public:
    bool OnConnectResponse(CGUID, LONG, LONG errorCode, CGUID reference, BYTE, BYTE, T_DPV1_CONNECT_PARAM,
                           T_DPV1_CONNECT_PARAM, CommunicationErrorElement) override
    {
        this->reference = reference;
        Signal(errorCode == 0);
        return true;
    }
    bool OnDisconnectResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG, CommunicationErrorElement) override
    {
        Signal(ok);
        return true;
    }
    bool OnReadResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG errorCode, BSTR) override
    {
        Signal(errorCode == 0);
        return true;
    }
    bool OnWriteResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG errorCode) override
    {
        if (errorCode == 0 && readAfterWrite) {
            readAfterWrite();
            return true;
        }
        Signal(errorCode == 0);
        return true;
    }
    bool OnTransactionError(CGUID, CommunicationErrorElement) override
    {
        Signal(false);
        return true;
    }
    bool OnAbort(CGUID) override { return true; }

    // The next result (at most 30 s): whether it was a success.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const bool signalled = m_ready.wait_for(lock, std::chrono::seconds(30), [this] { return m_signalled; });
        m_signalled = false;
        return signalled && ok;
    }

    bool ok = false;
    CGUID reference;
    // Set: a written telegram's answer is read at once from the write's
    // result call, on the transport's thread, as the service-bus request
    // reads it; only the read's result is signalled then.
    std::function<void()> readAfterWrite;

private:
    void Signal(bool success)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ok = success;
            m_signalled = true;
        }
        m_ready.notify_one();
    }

    std::mutex m_lock;
    std::condition_variable m_ready;
    bool m_signalled = false;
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
