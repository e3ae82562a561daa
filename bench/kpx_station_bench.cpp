// A whole 16-module station up and down through the central module's road:
// the Ethernet communication object (service-bus queue, connector, FDT
// documents, router, transaction queue, document adapter, TCP transport)
// against the station simulator in process. An upload reads the
// configuration (00 03), the parameter image (00 04) and the status (00 01);
// a download writes the configuration (08 10: change id, 12 + 6 x 16 bytes)
// and the parameters (08 11: change id, 234 bytes).
//
// BM_StationUploadDownload16 keeps the station's timings (the transport's
// 100 ms pause after each wake-up included). BM_DataSetUploadDownload16 runs
// the same five telegrams as the data set's upload and download (16 fake
// I/O-module DTMs, the catalogue through its server, the frame core as the
// frame) and records its ratio to the communication object alone. BM_StationTelegrams16 switches
// the pause off and puts the road per telegram beside the service-bus queue
// straight on the TCP transport and a raw TCP echo of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStation.h"
#include "bench/BenchTiming.h"
#include "bench/EchoServer.h"
#include "common/helperclass/CEventObject.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "frame/core/CFrameCore.h"
#include "hwdb/CExeModule.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "platform/net/CTcpSocket.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/IServicebusAdapterResponse.h"

namespace {

// Read kinds of the service-bus adapter and its two image writes.
constexpr unsigned int ReadParameters = 0;
// These numbers double as the second byte of the read telegrams: 00 03 is the configuration, 00 04
// and 00 01 go with kinds 0 and 1 below.
constexpr unsigned int ReadStatus = 1;
constexpr unsigned int ReadConfiguration = 3;
constexpr unsigned int WriteParameters = 0;
constexpr unsigned int WriteConfiguration = 3;
constexpr std::size_t ConfigurationLength = 12 + 6 * 16;
// This comes to 234 bytes, and the configuration above to 108. With the two-byte change id in
// front, the images are 236 and 110 bytes, so both still fit the BYTE length that a write takes.
constexpr std::size_t ParameterLength = 10 + 14 * 16;
// Three reads and two writes. The per-telegram figures divide by this, so it must change together
// with UploadAndDownload and with the telegram list in RawEcho.
constexpr int TelegramsPerRun = 5;

// One answer at a time, as a station data object waits for it.
class WaitingJob : public IServicebusAdapterResponse {
public:
    // Status and bytes are stored before the event is set, because the waiting side reads both as
    // soon as Wait returns.
    void OnServicebusResponse(T_SB_JOB job) override
    {
        m_status = job.status;
        m_count = job.telegram.count;
        std::copy(job.telegram.data, job.telegram.data + job.telegram.count, m_data);
        m_done.Set();
    }
    // Gives up after 30 seconds. The status is looked at only when an answer came, so a timeout
    // and a bad link both end as false. Data is meaningful only after this has returned true.
    bool Wait() { return m_done.Wait(30000) && m_status == CServicebusAdapter::LinkGood; }
    std::vector<BYTE> Data() const { return std::vector<BYTE>(m_data, m_data + m_count); }

private:
    CEventObject m_done;
    LONG m_status = 0;
    BYTE m_count = 0;
    BYTE m_data[T_SB_TELEGRAM::DataCapacity]{};
};

// The five telegrams of an upload and a download over one way of reading
// and writing; false when one went wrong.
using ReadCall = std::function<bool(IServicebusAdapterResponse*, unsigned int)>;
using WriteCall = std::function<bool(IServicebusAdapterResponse*, unsigned int, BYTE, const BYTE*)>;

// Sends one telegram at a time: each must be answered before the next goes out, and the first
// failure ends the run. A request that was refused is not waited for, since the wait comes after
// the || of its send.
bool UploadAndDownload(const ReadCall& read, const WriteCall& write)
{
    // Each telegram has a job of its own, so the event and bytes of one answer cannot be taken for
    // those of another. The configuration and parameter jobs also keep their data for the writes
    // further down.
    WaitingJob configuration, parameters, status, written, parametersWritten;
    if (!read(&configuration, ReadConfiguration) || !configuration.Wait())
        return false;
    if (!read(&parameters, ReadParameters) || !parameters.Wait())
        return false;
    if (!read(&status, ReadStatus) || !status.Wait())
        return false;
    // The change id as the station reports it, then the image read.
    std::vector<BYTE> image{0x00, 0x01};
    std::vector<BYTE> config = configuration.Data();
    // Cuts a longer answer or fills a shorter one with zeros, so that the write always carries 2 +
    // 108 = 110 bytes whatever the read returned.
    config.resize(ConfigurationLength);
    image.insert(image.end(), config.begin(), config.end());
    if (!write(&written, WriteConfiguration, static_cast<BYTE>(image.size()), image.data()) || !written.Wait())
        return false;
    // Replaces the whole content, so nothing of the configuration image is left in front of the
    // parameters. The result is 2 + 234 = 236 bytes.
    image.assign({0x00, 0x01});
    std::vector<BYTE> values = parameters.Data();
    values.resize(ParameterLength);
    image.insert(image.end(), values.begin(), values.end());
    return write(&parametersWritten, WriteParameters, static_cast<BYTE>(image.size()), image.data()) &&
           parametersWritten.Wait();
}

// The simulator with the full station and the Ethernet communication object.
class StationRoad {
public:
    // Must succeed before Run is called. The wake-up delay is set before SetCommunication, so that
    // the communication starts with it. After an early false m_comm is still empty, which the
    // destructor allows for.
    bool Start(DWORD wakeDelayMs)
    {
        if (!m_station.ready)
            return false;
        m_documents = std::make_unique<FDTXMLMsg>(CComBSTR(ZV7_FDT_SCHEMA_DIR));
        *m_dataSet.GetBusAddressField() = 0x7F000001;
        m_comm = std::make_unique<CKPXCommunicationEthernet>(
            nullptr, &m_dataSet, m_documents.get(), nullptr, nullptr, nullptr, nullptr, m_dataSet.GetBusAddressField(),
            m_station.Port(zv7sim::E_SIM_CHANNEL::Servicebus), m_station.Port(zv7sim::E_SIM_CHANNEL::Hart), nullptr);
        CDPV1ClientSocket::T_TIMES times;
        times.wakeDelayMs = wakeDelayMs;
        m_comm->GetTransport().SetTimes(times);
        return m_comm->SetCommunication();
    }
    // The threads are stopped and the communication released while the data set, the documents and
    // the simulator still exist, as the members are destroyed only after this body.
    ~StationRoad()
    {
        if (m_comm) {
            m_comm->StopThreads();
            m_comm->ReleaseCommunication();
        }
        m_comm.reset();
    }
    bool Run()
    {
        return UploadAndDownload(
            [&](IServicebusAdapterResponse* sink, unsigned int kind) { return m_comm->ServicebusRead(sink, kind); },
            [&](IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data) {
                return m_comm->ServicebusWrite(sink, kind, length, data);
            });
    }
    LONG ServicebusPort() const { return m_station.Port(zv7sim::E_SIM_CHANNEL::Servicebus); }
    LONG HartPort() const { return m_station.Port(zv7sim::E_SIM_CHANNEL::Hart); }

private:
    BenchStation m_station;
    std::unique_ptr<FDTXMLMsg> m_documents;
    CKPXParameter m_dataSet{nullptr, nullptr};
    // Declared last so that it would also be destroyed first, ahead of everything it points to.
    std::unique_ptr<CKPXCommunicationEthernet> m_comm;
};

// The service-bus queue straight on the TCP transport: the road without the
// FDT documents, the router and the transaction queue.
class StraightQueue {
public:
    // Queue and transport point at each other. Members are built in the order of their
    // declaration, so m_queue receives the address of m_transport before that object exists. The
    // queue is therefore opened only here in the body, when both are complete and the delay is
    // set.
    StraightQueue(LONG servicebusPort, LONG hartPort)
        : m_transport(&m_queue, &m_address, servicebusPort, hartPort)
    {
        CDPV1ClientSocket::T_TIMES times;
        times.wakeDelayMs = 0;
        m_transport.SetTimes(times);
        m_queue.Open();
    }
    // Closes the queue while the transport is still alive: m_transport is the last member and so
    // the first to be destroyed after this.
    ~StraightQueue() { m_queue.Close(); }
    bool Run()
    {
        return UploadAndDownload(
            [&](IServicebusAdapterResponse* sink, unsigned int kind) { return m_adapter.Read(sink, kind); },
            [&](IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data) {
                return m_adapter.Write(sink, kind, length, data, 0);
            });
    }

private:
    DWORD m_address = 0x7F000001;
    BYTE m_busAddress = 1;
    BYTE m_moduleAddress = 0;
    // Starts as good because this class has no communication object that would set it; the adapter
    // is handed its address.
    LONG m_linkState = CServicebusAdapter::LinkGood;
    CServicebusRequestQueue m_queue{CServicebusRequestQueue::ModeCentralModule, &m_busAddress, &m_transport};
    CServicebusAdapter m_adapter{&m_moduleAddress, &m_queue, &m_linkState};
    CDPV1ClientSocket m_transport;
};

// The same telegram bytes over a raw TCP echo: each telegram out and back.
class RawEcho {
public:
    bool Start()
    {
        if (!m_server.Start() || m_client.Connect("127.0.0.1", m_server.Port(), 4000) != 0)
            return false;
        // Turns off Nagle's algorithm, which could otherwise hold back small telegrams and add
        // waiting time to the echo.
        m_client.SetNoDelay(true);
        return true;
    }
    ~RawEcho() { m_client.Close(); }
    bool Run()
    {
        // The reads are two bytes each, the writes 3 + 2 + 108 = 113 and 3 + 2 + 234 = 239 bytes.
        // An echo returns what was sent, so a read counts two bytes each way here and not the
        // length of the station's answer.
        const std::vector<std::vector<BYTE>> telegrams = {
            {0x00, 0x03}, {0x00, 0x04}, {0x00, 0x01},
            std::vector<BYTE>(3 + 2 + ConfigurationLength, 0x08), std::vector<BYTE>(3 + 2 + ParameterLength, 0x08)};
        // Large enough for the longest telegram of 239 bytes; a longer one added to the list must
        // still fit.
        BYTE answer[512];
        for (const auto& telegram : telegrams)
            if (m_client.SendAll(telegram.data(), telegram.size(), 4000) != 0 ||
                m_client.ReceiveExact(answer, telegram.size(), 4000) != 0)
                return false;
        return true;
    }

private:
    EchoServer m_server;
    zv7::net::CTcpSocket m_client;
};

// Sixteen I/O-module DTMs that keep what an upload hands them.
class KeepingChildren final : public IKPXSlotChildren {
public:
    ULONG GetHighestSlot() override { return SlotCount; }
    // Slots count from 1 and the arrays from 0, so slot 16 is kept at index 15. The block methods
    // below index without a check and rely on a slot for which this returns true.
    bool HasChild(ULONG slot) override { return slot >= 1 && slot <= SlotCount; }
    bool GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength]) override
    {
        std::copy(m_blocks[slot - 1], m_blocks[slot - 1] + ParameterBlockLength, block);
        return true;
    }
    // Every slot reports the same default record; only configuration and parameter blocks are kept
    // per slot.
    bool GetChildChannelData(ULONG, T_ZV7_BMCP_MODULE* data) override
    {
        *data = T_ZV7_BMCP_MODULE();
        return true;
    }
    bool GetChildConfigBlock(ULONG slot, BYTE block[ConfigBlockLength]) override
    {
        std::copy(m_records[slot - 1], m_records[slot - 1] + ConfigBlockLength, block);
        return true;
    }
    // Copies the block, so the caller's buffer need not live on. A later download reads the same
    // bytes back through GetChildConfigBlock.
    bool SetChildConfigBlock(ULONG slot, const BYTE block[ConfigBlockLength]) override
    {
        std::copy(block, block + ConfigBlockLength, m_records[slot - 1]);
        return true;
    }
    bool SetChildParameterBlock(ULONG slot, const BYTE block[ParameterBlockLength]) override
    {
        std::copy(block, block + ParameterBlockLength, m_blocks[slot - 1]);
        return true;
    }

private:
    BYTE m_records[SlotCount][ConfigBlockLength]{};
    BYTE m_blocks[SlotCount][ParameterBlockLength]{};
};

// The data set of an Ethernet central module with its frame, children and
// road to the station.
class DataSetRoad {
public:
    DataSetRoad()
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Waits for the registration run to end before the proxy is made, so that the server is
        // already registered when it is first needed.
        LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"}));
        m_database = std::make_shared<CBrenkHWDBProxy>();
        m_database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str()));
    }
    // Takes things down against the order of their use: threads first, then the pointer the data
    // set looks through, the communication object, the data set and the catalogue proxy. COM is
    // closed last, after the proxy has been let go.
    ~DataSetRoad()
    {
        if (m_comm) {
            m_comm->StopThreads();
            m_comm->ReleaseCommunication();
        }
        m_communication = nullptr;
        m_comm.reset();
        m_dataSet.reset();
        m_database.reset();
        CoUninitialize();
    }
    bool Start()
    {
        // The node has to exist before its container is asked for by the same tag below.
        if (!m_station.ready || !m_core->AddFakeNode(Tag, nullptr))
            return false;
        m_properties = std::make_unique<CDtmProperties>(m_core->Container(Tag), CComBSTR(Tag));
        m_functions.SetEnvironment(&m_documents, m_properties.get());
        m_functions.SetUserInformation(
            CComBSTR(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='Plant' "
                     L"userName='Ann' userLevel='planningEngineer' oemService='false' administrator='false'/></FDT>"));
        m_language.SetProperties(m_properties.get());
        m_dataSet = std::make_unique<CKPXParameter>(&m_functions, &m_language, m_database);
        m_dataSet->SetEnvironment(&m_documents, m_properties.get());
        if (m_dataSet->InitNew() != S_OK || !m_dataSet->InitNewDeviceType(DTMDeviceTypeElement(EthernetModule)))
            return false;
        m_dataSet->SetSlotChildren(&m_children);
        *m_dataSet->GetBusAddressField() = 0x7F000001;
        m_comm = std::make_unique<CKPXCommunicationEthernet>(
            nullptr, m_dataSet.get(), &m_documents, nullptr, nullptr, nullptr, nullptr,
            m_dataSet->GetBusAddressField(), m_station.Port(zv7sim::E_SIM_CHANNEL::Servicebus),
            m_station.Port(zv7sim::E_SIM_CHANNEL::Hart), nullptr);
        CDPV1ClientSocket::T_TIMES times;
        // Without the pause the ratio shows the data set's own cost. Both sides of the comparison
        // use this one communication object, so the setting holds for both.
        times.wakeDelayMs = 0;
        m_comm->GetTransport().SetTimes(times);
        if (!m_comm->SetCommunication())
            return false;
        m_communication = m_comm.get();
        // Hands over the address of the member pointer, not the object itself. That is why the
        // destructor can clear m_communication and have the data set see it.
        m_dataSet->SetCommunicationHolder(&m_communication);
        // The children hold what the station holds, as after a first upload.
        WaitingJob configuration;
        if (!m_comm->ServicebusRead(&configuration, ReadConfiguration) || !configuration.Wait())
            return false;
        const std::vector<BYTE> records = configuration.Data();
        // The record of slot n starts at 12 + 6 x (n - 1): slot 1 at byte 12, slot 16 at byte 102,
        // ending at 108. The size test stops at the last complete record, and slots beyond a short
        // answer keep their zeros.
        for (ULONG slot = 1; slot <= 16 && 12 + 6 * slot <= records.size(); ++slot)
            m_children.SetChildConfigBlock(slot, records.data() + 12 + 6 * (slot - 1));
        return true;
    }
    // A failed upload skips the download.
    bool Run() { return Transfer(true) && Transfer(false); }
    bool RunCommunicationAlone()
    {
        return UploadAndDownload(
            [&](IServicebusAdapterResponse* sink, unsigned int kind) { return m_comm->ServicebusRead(sink, kind); },
            [&](IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data) {
                return m_comm->ServicebusWrite(sink, kind, length, data);
            });
    }

private:
    static constexpr const wchar_t* Tag = L"KPX1";
    static constexpr LONG EthernetModule = 30;

    // The request call only says whether the transfer was accepted; its end arrives later as a
    // frame event. The fresh invoke id ties that event to this request, so one from an earlier
    // round does not match.
    bool Transfer(bool upload)
    {
        const CComBSTR id(m_core->NewInvokeId(Tag).c_str());
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = upload ? m_dataSet->UploadRequest(id, CComBSTR(L"FDT"), &accepted)
                                  : m_dataSet->DownloadRequest(id, CComBSTR(L"FDT"), &accepted);
        if (hr != S_OK || accepted != VARIANT_TRUE)
            return false;
        const auto finished = m_core->Recorder().WaitFor(
            zv7::frame::FrameEventMatch{upload ? "OnUploadFinished" : "OnDownloadFinished",
                                        "",
                                        {{"invokeId", zv7::com::WideToUtf8(id.m_str)}}},
            std::chrono::seconds(30));
        // The argument is text, and "-1" is VARIANT_TRUE written as a number. No event within 30
        // seconds counts as a failure too.
        return finished && finished->Arg("success") == "-1";
    }

    // First member, so the sandbox is in place before the constructor body registers the server,
    // and it goes last, after the proxy and COM.
    LocalServerSandbox m_sandbox{{CLSID_CBrenkHWDB}};
    BenchStation m_station;
    std::shared_ptr<CBrenkHWDBProxy> m_database;
    std::shared_ptr<zv7::frame::CFrameCore> m_core = zv7::frame::CFrameCore::Create();
    FDTXMLMsg m_documents{CComBSTR(ZV7_FDT_SCHEMA_DIR)};
    std::unique_ptr<CDtmProperties> m_properties;
    CDataSetFunctions m_functions;
    CLanguageResources m_language{&KPXStrings};
    KeepingChildren m_children;
    std::unique_ptr<CKPXParameter> m_dataSet;
    std::unique_ptr<CKPXCommunicationEthernet> m_comm;
    CKPXCommunication* m_communication = nullptr;
};

void BM_DataSetUploadDownload16(benchmark::State& state)
{
    DataSetRoad road;
    if (!road.Start()) {
        state.SkipWithError("station, catalogue or data set did not start");
        return;
    }
    bool ok = true;
    // Run stands before ok on purpose: the other way round, && would skip every round after a
    // failure and the loop would time nothing. One failure still stays recorded.
    const double dataSetSeconds = zv7bench::TimedLoop(state, [&] { ok = road.Run() && ok; });
    if (!ok) {
        state.SkipWithError("the data set's upload or download failed");
        return;
    }
    const double aloneSeconds = zv7bench::MeanSeconds([&] { ok = road.RunCommunicationAlone() && ok; });
    if (!ok) {
        state.SkipWithError("upload or download through the communication object failed");
        return;
    }
    state.counters["data_set_ms"] = dataSetSeconds * 1e3;
    state.counters["communication_ms"] = aloneSeconds * 1e3;
    // Above 1 is what the data set adds: 10 ms against 8 ms gives 1.25. The test avoids a division
    // by zero.
    state.counters["ratio"] = aloneSeconds > 0 ? dataSetSeconds / aloneSeconds : 0.0;
}
BENCHMARK(BM_DataSetUploadDownload16)->Unit(benchmark::kMillisecond);

void BM_StationUploadDownload16(benchmark::State& state)
{
    StationRoad road;
    if (!road.Start(CDPV1ClientSocket::WakeDelayMs)) {
        state.SkipWithError("station did not start");
        return;
    }
    for (auto _ : state) {
        if (!road.Run()) {
            state.SkipWithError("upload or download failed");
            // SkipWithError only marks the run as failed and does not leave the function, so the
            // loop is ended here.
            break;
        }
    }
}
// A fixed, small number of iterations, as each one includes the real pauses.
BENCHMARK(BM_StationUploadDownload16)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StationTelegrams16(benchmark::State& state)
{
    StationRoad road;
    RawEcho echo;
    if (!road.Start(0) || !echo.Start()) {
        state.SkipWithError("station or echo did not start");
        return;
    }
    // Opens its own connection to the simulator that road runs. Being declared after road, it is
    // closed before that simulator goes away.
    StraightQueue queue(road.ServicebusPort(), road.HartPort());
    bool ok = true;
    const double roadSeconds = zv7bench::TimedLoop(state, [&] { ok = road.Run() && ok; });
    if (!ok) {
        state.SkipWithError("upload or download failed");
        return;
    }
    const double queueSeconds = zv7bench::MeanSeconds([&] { ok = queue.Run() && ok; });
    const double echoSeconds = zv7bench::MeanSeconds([&] { ok = echo.Run() && ok; });
    if (!ok) {
        state.SkipWithError("queue or echo failed");
        return;
    }
    // Turns seconds per run into microseconds per telegram: a run of 0.001 s gives 0.001 x 200000
    // = 200. The time the benchmark itself prints is for a whole run of five telegrams.
    const double perTelegram = 1e6 / TelegramsPerRun;
    state.counters["road_us"] = roadSeconds * perTelegram;
    state.counters["queue_us"] = queueSeconds * perTelegram;
    state.counters["echo_us"] = echoSeconds * perTelegram;
    // Whole runs are divided here; the ratio per telegram is the same, since both sides have five.
    state.counters["road_ratio"] = echoSeconds > 0 ? roadSeconds / echoSeconds : 0.0;
    state.counters["queue_ratio"] = echoSeconds > 0 ? queueSeconds / echoSeconds : 0.0;
}
BENCHMARK(BM_StationTelegrams16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
