// Child DTMs below the central module's channel as the tests play them: a
// recording FDT communication event interface per child, the request
// documents a child sends, and the central module itself on Ethernet to
// the demonstration station of the simulator in process, with its channel.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/helperclass/CGUID.h"
#include "kpxdtm/CKPXChannelCommunication.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/tests/support/RoadDoubles.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

namespace kpx_channel_test {

using dpv1_test::Documents;
using dpv1_test::Narrow;
using kpx_road_test::Lines;

inline std::string Text(const CGUID& id)
{
    return Narrow(id.GetString());
}

// "connected <reference>", "disconnected <reference>" or "error <name> <descriptor>".
inline std::string DescribeConnection(BSTR document, bool connect)
{
    LONG kind = 5;
    ConnectResponseElement connected;
    DisconnectResponseElement disconnected;
    CommunicationErrorElement error;
    const bool read = connect ? Documents().ParseConnectResponse(CComBSTR(document), kind, connected, error)
                              : Documents().ParseDisconnectResponse(CComBSTR(document), kind, disconnected, error);
    if (!read)
        return "unreadable";
    if (kind == 4)
        return "error " + Narrow(CommunicationErrorElement::CommunicationErrorText(error.GetCommunicationError())) +
               " " + Narrow(error.GetDescriptor());
    return connect ? "connected " + Narrow(connected.GetCommunicationReference())
                   : "disconnected " + Narrow(disconnected.GetCommunicationReference());
}

// One child's event interface: every answer as "<invoke id> <answer>",
// an abort as "abort <reference>".
class RecordingChild final
    : public zv7::com::ComObject<RecordingChild, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    HRESULT OnAbort(BSTR reference) override
    {
        lines.Add("abort " + Narrow(reference));
        return S_OK;
    }
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override
    {
        lines.Add(Narrow(invokeId) + " " + DescribeConnection(response, true));
        return S_OK;
    }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override
    {
        lines.Add(Narrow(invokeId) + " " + DescribeConnection(response, false));
        return S_OK;
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        lines.Add(Narrow(invokeId) + " " + kpx_road_test::DescribeAnswer(response));
        return S_OK;
    }

    // The answer to the request, without the invoke id; "" when none came
    // within the limit.
    std::string AnswerTo(const CGUID& invokeId, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const std::string head = Text(invokeId) + " ";
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (const std::string& line : lines.Get())
                if (line.rfind(head, 0) == 0)
                    return line.substr(head.size());
            if (std::chrono::steady_clock::now() >= end)
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Lines lines;
};

// What the channel answered to one request of a child.
struct Sent {
    HRESULT result = E_FAIL;
    bool accepted = false;
    CGUID invokeId;
};

// A child's requests, sent as the FDT channel object sends them.
class Child {
public:
    explicit Child(CChannelCommunication& channel) : events(new RecordingChild), m_channel(channel) { }

    // Connects and waits for the answer; the reference, empty when refused.
    std::string Connect(BYTE api = 0, BYTE busAddress = 0, bool withAddress = false, BYTE addressApi = 0, BYTE scl = 0)
    {
        CComBSTR document;
        if (withAddress)
            Documents().CreateConnectRequestWithAddress(api, busAddress, addressApi, scl, CComBSTR(L""), document);
        else
            Documents().CreateConnectRequest(api, busAddress, document);
        Sent sent;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        sent.result = m_channel.ConnectRequest(events, sent.invokeId.GetString(),
                                               CComBSTR(L"036D1499-387B-11D4-86E1-00E0987270B9"), document, &accepted);
        if (sent.result != S_OK || accepted != VARIANT_TRUE)
            return "";
        const std::string answer = events->AnswerTo(sent.invokeId);
        if (answer.rfind("connected ", 0) != 0)
            return "";
        reference = answer.substr(10);
        return reference;
    }
    Sent Write(BYTE slot, BYTE index, const wchar_t* data, const CGUID& invokeId = CGUID())
    {
        CComBSTR document;
        Documents().CreateWriteRequest(slot, index, CComBSTR(reference.c_str()), CComBSTR(data), document);
        return Transaction(document, invokeId);
    }
    Sent Read(BYTE slot, BYTE index, const CGUID& invokeId = CGUID())
    {
        CComBSTR document;
        Documents().CreateReadRequest(slot, index, CComBSTR(reference.c_str()), document);
        return Transaction(document, invokeId);
    }
    Sent Disconnect()
    {
        CComBSTR document;
        Documents().CreateDisconnectRequest(0, 0, CComBSTR(reference.c_str()), document);
        Sent sent;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        sent.result = m_channel.DisconnectRequest(sent.invokeId.GetString(), document, &accepted);
        sent.accepted = accepted == VARIANT_TRUE;
        return sent;
    }
    HRESULT Abort()
    {
        CComBSTR document;
        Documents().CreateAbort(CComBSTR(reference.c_str()), document);
        return m_channel.Abort(document);
    }

    std::string reference;
    CComPtr<RecordingChild> events;

private:
    Sent Transaction(const CComBSTR& document, const CGUID& invokeId)
    {
        Sent sent;
        sent.invokeId = invokeId;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        sent.result = m_channel.TransactionRequest(invokeId.GetString(), document, &accepted);
        sent.accepted = accepted == VARIANT_TRUE;
        return sent;
    }

    CChannelCommunication& m_channel;
};

// The central module on Ethernet; keeps the connect documents that reach
// its upstream side.
class UpstreamRecording : public CKPXCommunicationEthernet {
public:
    using CKPXCommunicationEthernet::CKPXCommunicationEthernet;
    // The transport's worker calls this object's methods: it stops before
    // this part of the object goes.
    ~UpstreamRecording() override { GetTransport().Stop(); }
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connects.emplace_back(request);
        }
        return CKPXCommunicationEthernet::ConnectRequest(sink, invokeId, protocolId, request, accepted);
    }
    std::vector<CComBSTR> Connects()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connects;
    }

private:
    std::mutex m_mutex;
    std::vector<CComBSTR> m_connects;
};

// The central module on Ethernet to the demonstration station, and its
// channel toward the children. The tests' thread is in the multithreaded
// apartment.
class ChannelStation {
public:
    static constexpr DWORD Loopback = 0x7F000001;

    explicit ChannelStation(T_KPX_CHANNEL_TIMING timing = T_KPX_CHANNEL_TIMING(), bool startStation = true)
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::string error;
        simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error);
        if (startStation)
            started = simulator.Start(0, 0) == 0;
        *dataSet.GetBusAddressField() = Loopback;
        T_KPX_COMM_TIMING commTiming;
        commTiming.releaseDoneMs = 20000;
        comm = std::make_unique<UpstreamRecording>(
            nullptr, &dataSet, &Documents(), nullptr, nullptr, nullptr, nullptr, dataSet.GetBusAddressField(),
            startStation ? simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus) : 1,
            startStation ? simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart) : 1, &language, commTiming);
        CDPV1ClientSocket::T_TIMES times;
        times.wakeDelayMs = 0;
        times.receiveMs = 5000;
        times.workerIdleMs = 200;
        times.hartShortReplyMs = 100;
        comm->GetTransport().SetTimes(times);
        comm->SetCommunication();
        channel = std::make_unique<CKPXChannelCommunication>(0, &Documents(), comm.get(), &dataSet, nullptr, nullptr,
                                                             nullptr, timing);
    }
    ~ChannelStation()
    {
        channel.reset();
        comm->StopThreads();
        comm->ReleaseCommunication();
        // The release's abort runs on the connection worker: it ends before
        // the object goes, as the DTM waits for its release to be done.
        comm->StopThreads();
        comm.reset();
        simulator.Stop();
        CoUninitialize();
    }

    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    bool started = false;
    kpx_road_test::RecordingLanguage language;
    CKPXParameter dataSet{nullptr, nullptr};
    std::unique_ptr<UpstreamRecording> comm;
    std::unique_ptr<CKPXChannelCommunication> channel;
};

}  // namespace kpx_channel_test
