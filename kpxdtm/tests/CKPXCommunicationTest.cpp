// The central module's communication object on the whole road to a station
// simulator in process: on Ethernet through its own TCP transport, on
// PROFIBUS through the frame's parent channel (wrapped where a test needs a
// refusal or silence). The data set, the DTM's texts and the frame are
// recorded.
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXCommunicationPB.h"

#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/tests/support/ForwardingDtm.h"
#include "dtmcore/tests/support/FrameCalls.h"
#include "frame/channel/CFrameDpv1Channel.h"
#include "hwdb/CExeModule.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/tests/support/RoadDoubles.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "platform/fdt/ProfibusManufacturer.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kpx_road_test;
using namespace std::chrono_literals;
using zv7::frame::CFrameDpv1Channel;
using zv7::frame::FrameChannelSettings;
using zv7sim::E_SIM_CHANNEL;

constexpr DWORD Loopback = 0x7F000001;  // 127.0.0.1: low byte 1
constexpr unsigned int ReadStatus = 1;  // the station status, 00 01

// The data set as the road sees it: its bus-address field and its error
// receiver, which records.
class RecordingDataSet : public CKPXParameter {
public:
    RecordingDataSet() : CKPXParameter(nullptr, nullptr) { }
    void OnCommunicationError(BSTR text) override { steps.Add(Narrow(text)); }
    Lines steps;
};

// A station data object: the decoded answers.
class RecordingJobs : public IServicebusAdapterResponse {
public:
    void OnServicebusResponse(T_SB_JOB job) override
    {
        answers.Add(std::to_string(job.status) + " fc " + std::to_string(job.functionCode) + " bytes " +
                    std::to_string(job.telegram.count));
    }
    Lines answers;
};

const std::string StatusAnswer = "257 fc 1 bytes 7";

// The data objects of a test's reads. A read that was never answered may
// still be answered while the communication object goes, so they outlive it.
using Receivers = std::vector<std::unique_ptr<RecordingJobs>>;

// One status read as a data object makes it, and its answer.
std::string ReadStatusThrough(CKPXCommunication& comm, Receivers& receivers)
{
    RecordingJobs& jobs = *receivers.emplace_back(std::make_unique<RecordingJobs>());
    if (!comm.ServicebusRead(&jobs, ReadStatus))
        return "refused";
    if (!jobs.answers.WaitFor(1, 20s))
        return "no answer";
    return jobs.answers.Get()[0];
}
const std::string NoAnswer = "1 fc 0 bytes 0";

// Position of the first line that starts with the text; -1 when none.
int IndexOf(const std::vector<std::string>& lines, const std::string& start)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- Ethernet

// Records the documents that reach the object's FDT communication side.
class RecordingEthernet : public CKPXCommunicationEthernet {
public:
    using CKPXCommunicationEthernet::CKPXCommunicationEthernet;
    // The transport's worker calls this object's methods: it stops before
    // this part of the object goes.
    ~RecordingEthernet() override { GetTransport().Stop(); }
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        Keep(request, Narrow(protocolId));
        return CKPXCommunicationEthernet::ConnectRequest(sink, invokeId, protocolId, request, accepted);
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override
    {
        Keep(request, "");
        return CKPXCommunicationEthernet::TransactionRequest(sink, invokeId, request, accepted);
    }
    std::vector<std::pair<CComBSTR, std::string>> Seen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    void Keep(BSTR document, std::string protocol)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.emplace_back(CComBSTR(document), std::move(protocol));
    }
    std::mutex m_mutex;
    std::vector<std::pair<CComBSTR, std::string>> m_seen;
};

class EthernetRoad : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
        ASSERT_EQ(0, simulator.Start(0, 0));
        *dataSet.GetBusAddressField() = Loopback;
        T_KPX_COMM_TIMING timing;
        timing.releaseDoneMs = 20000;
        comm = std::make_unique<RecordingEthernet>(
            nullptr, &dataSet, &Documents(), nullptr, nullptr, nullptr, nullptr, dataSet.GetBusAddressField(),
            simulator.GetPort(E_SIM_CHANNEL::Servicebus), simulator.GetPort(E_SIM_CHANNEL::Hart), &language, timing);
        CDPV1ClientSocket::T_TIMES times;
        times.wakeDelayMs = 0;
        times.receiveMs = 1000;
        times.workerIdleMs = 200;
        comm->GetTransport().SetTimes(times);
        ASSERT_TRUE(comm->SetCommunication());
    }
    void TearDown() override
    {
        comm->StopThreads();
        comm->ReleaseCommunication();
        comm->StopThreads();  // the release's abort ends before the object goes
        comm.reset();
        simulator.Stop();
    }
    std::string ReadStatusOnce() { return ReadStatusThrough(*comm, receivers); }

    Receivers receivers;  // goes last, after the object
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    RecordingLanguage language;
    RecordingDataSet dataSet;
    std::unique_ptr<RecordingEthernet> comm;
};

TEST_F(EthernetRoad, AFreshObjectReadsTheStationStatusOverBothConnections)
{
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
    // The station's HART listener notes its accept on a thread of its own,
    // which may come after the service-bus telegram has been logged; only
    // the service-bus accept is ordered before its telegram.
    for (int i = 0; i < 500 && IndexOf(log.Lines(), "# HART connection 1 opened") < 0; ++i)
        std::this_thread::sleep_for(10ms);
    const auto lines = log.Lines();
    const int servicebus = IndexOf(lines, "# service-bus connection 1 opened");
    const int telegram = IndexOf(lines, "SB> 00 01");
    EXPECT_LE(0, servicebus);
    EXPECT_LE(0, IndexOf(lines, "# HART connection 1 opened"));
    EXPECT_LT(servicebus, telegram);

    // What reached the object's FDT side reads as valid documents.
    FDTXMLMsg::Options strict;
    strict.validateReceivedDocuments = true;
    FDTXMLMsg validating(CComBSTR((std::string(ZV7_SOURCE_ROOT) + "/frame/schemas/").c_str()), strict);
    const auto seen = comm->Seen();
    ASSERT_EQ(3u, seen.size());
    ConnectRequestElement connect;
    ASSERT_TRUE(validating.ReadConnectRequest(seen[0].first, connect));
    EXPECT_EQ(0, connect.GetApi());
    EXPECT_EQ(1, connect.GetBusAddress());  // the field's low byte
    EXPECT_EQ("036D1499-387B-11D4-86E1-00E0987270B9", seen[0].second);
    WriteRequestElement write;
    CommunicationDataElement data;
    ASSERT_TRUE(validating.ReadWriteRequest(seen[1].first, write, data));
    EXPECT_EQ(0, write.GetSlot());
    EXPECT_EQ(8, write.GetIndex());
    EXPECT_EQ("0001", Narrow(data.GetByteArray()));
    ReadRequestElement read;
    ASSERT_TRUE(validating.ReadReadRequest(seen[2].first, read));
    EXPECT_EQ(0, read.GetSlot());
    EXPECT_EQ(8, read.GetIndex());
    EXPECT_FALSE(comm->HasServicebusError());
    EXPECT_TRUE(comm->IsConnectionActive());
}

TEST_F(EthernetRoad, ALostConnectionIsShownOnceAndTheNextRequestConnectsAgain)
{
    ASSERT_EQ(StatusAnswer, ReadStatusOnce());
    std::string error;
    ASSERT_TRUE(simulator.Faults().Apply("sb silent", error)) << error;
    EXPECT_EQ(NoAnswer, ReadStatusOnce());
    ASSERT_TRUE(language.texts.WaitForLine("356"));
    EXPECT_TRUE(comm->HasServicebusError());
    // A second report of the same loss shows nothing.
    comm->OnAbort(CComBSTR(CGUID().GetString()));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1u, language.texts.Count("356"));

    ASSERT_TRUE(simulator.Faults().Apply("sb clear", error)) << error;
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
    EXPECT_LE(0, IndexOf(log.Lines(), "# service-bus connection 2 opened"));
    EXPECT_EQ(1u, language.texts.Count("356"));
}

TEST_F(EthernetRoad, AReleaseWithOnlyTheOwnConnectionClosesBothAndDoesNotWaitOutItsLimit)
{
    ASSERT_EQ(StatusAnswer, ReadStatusOnce());
    ASSERT_TRUE(comm->PrepareToReleaseCommunication());
    EXPECT_FALSE(comm->IsCommunicationSet());
    comm->StopThreads();
    comm->ReleaseCommunication();
    const auto started = std::chrono::steady_clock::now();
    comm->WaitReleaseDone();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the release wait ran out";
    for (int i = 0; i < 1000 && (IndexOf(log.Lines(), "# service-bus connection 1 closed") < 0 ||
                                 IndexOf(log.Lines(), "# HART connection 1 closed") < 0);
         ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(0, IndexOf(log.Lines(), "# service-bus connection 1 closed"));
    EXPECT_LE(0, IndexOf(log.Lines(), "# HART connection 1 closed"));
    EXPECT_TRUE(comm->IsIdle());

    ASSERT_TRUE(comm->SetCommunication());
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
}

// A station data object that holds a lock of its own while it queues its
// next telegram, also from inside the answer to the last one.
class ChainedReads : public IServicebusAdapterResponse {
public:
    ChainedReads(CKPXCommunication& comm, int reads) : m_comm(comm), m_left(reads) { }
    void Start()
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Next();
    }
    void OnServicebusResponse(T_SB_JOB job) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        answers.Add(std::to_string(job.status));
        Next();
    }
    // Returns once no answer is inside the chain any more.
    void Settle() { std::lock_guard<std::recursive_mutex> lock(m_lock); }
    Lines answers;

private:
    void Next()
    {
        // Under the lock; a refused read still counts, so the chain ends.
        while (m_left > 0) {
            --m_left;
            if (m_comm.ServicebusRead(this, ReadStatus))
                return;
            answers.Add("refused");
        }
    }
    CKPXCommunication& m_comm;
    std::recursive_mutex m_lock;
    int m_left;
};

TEST_F(EthernetRoad, TwoChainsOfReadsWithLocksOfTheirOwnOutliveALostAndRestoredConnection)
{
    constexpr int Reads = 24;
    std::string error;
    // Every connection the station accepts ends after nine answers.
    ASSERT_TRUE(simulator.Faults().Apply("sb close 9", error)) << error;
    ChainedReads first(*comm, Reads);
    ChainedReads second(*comm, Reads);
    std::thread a([&] { first.Start(); });
    std::thread b([&] { second.Start(); });
    a.join();
    b.join();
    const bool firstDone = first.answers.WaitFor(Reads, 60s);
    const bool secondDone = second.answers.WaitFor(Reads, 60s);
    first.Settle();
    second.Settle();
    ASSERT_TRUE(firstDone && secondDone);
    const auto all = first.answers.Get();
    EXPECT_LT(0, std::count(all.begin(), all.end(), "257"));
    EXPECT_LE(0, IndexOf(log.Lines(), "# service-bus connection 2 opened"));
}

// ---------------------------------------------------------------- PROFIBUS

using dtmcore_test::ForwardingDtm;

// The frame's parent channel with a hand on it: connects may be refused,
// reads of one index left unanswered; every transaction is recorded.
class WrappedChannel final : public zv7::com::ComObject<WrappedChannel, zv7::com::DispatchImpl<IFdtCommunication>> {
public:
    HRESULT AbortRequest(BSTR reference) override { return inner->AbortRequest(reference); }
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* result) override
    {
        if (refuseConnect) {
            *result = VARIANT_FALSE;
            return S_OK;
        }
        return inner->ConnectRequest(callback, invokeId, protocolId, request, result);
    }
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override
    {
        return inner->DisconnectRequest(invokeId, request, result);
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override
    {
        requests.Record(invokeId, request);
        ReadRequestElement read;
        if (silentReadIndex >= 0 && Documents().ReadReadRequest(CComBSTR(request), read) &&
            read.GetIndex() == silentReadIndex) {
            *result = VARIANT_TRUE;  // taken, never answered
            return S_OK;
        }
        return inner->TransactionRequest(invokeId, request, result);
    }
    HRESULT GetSupportedProtocols(BSTR* protocols) override { return inner->GetSupportedProtocols(protocols); }
    HRESULT SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    CComPtr<CFrameDpv1Channel> inner;
    std::atomic<bool> refuseConnect{false};
    std::atomic<int> silentReadIndex{-1};
    SentRequests requests;
};

class ProfibusRoad : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
        ASSERT_EQ(0, simulator.Start(0, 0));
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
        frame = dtmcore_test::MakeFrame({L"KPX_1"});
        properties = std::make_unique<CDtmProperties>(frame->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
        dtm = new ForwardingDtm;
    }
    void TearDown() override
    {
        // The parent goes first, as the frame ends the run: nothing more
        // comes from its transport.
        if (channel && channel->inner)
            channel->inner->Close();
        if (comm) {
            comm->StopThreads();
            comm->ReleaseCommunication();
        }
        if (dtm)
            dtm->comm = nullptr;
        comm.reset();
        properties.reset();
        channel.Release();
        dtm.Release();
        frame.reset();
        database.reset();
        simulator.Stop();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    // The parent channel of a station that names itself with this order number.
    void Start(const std::string& orderNumber, DWORD answerMs = 120000)
    {
        FrameChannelSettings settings;
        settings.servicebusPort = simulator.GetPort(E_SIM_CHANNEL::Servicebus);
        settings.hartPort = simulator.GetPort(E_SIM_CHANNEL::Hart);
        settings.orderNumber = orderNumber;
        settings.manufacturerId = ZV7_PROFIBUS_MANUFACTURER_ID;
        settings.schemaFolder = zv7::com::Utf8ToWide(std::string(ZV7_SOURCE_ROOT) + "/frame/schemas/");
        std::string error;
        channel = new WrappedChannel;
        channel->inner = CFrameDpv1Channel::Create(settings, error);
        ASSERT_TRUE(channel->inner) << error;
        properties->SetCommunication(static_cast<IFdtCommunication*>(channel));
        T_KPX_COMM_TIMING timing;
        timing.transactionAnswerMs = answerMs;
        comm = std::make_unique<CKPXCommunicationPB>(static_cast<IFdtCommunicationEvents*>(dtm), &dataSet, &Documents(),
                                                     properties.get(), nullptr, nullptr, database.get(), &language,
                                                     timing);
        dtm->comm = comm.get();
        ASSERT_TRUE(comm->SetCommunication());
    }
    std::string ReadStatusOnce() { return ReadStatusThrough(*comm, receivers); }
    // slot,index and data of the recorded transaction at i.
    std::string Sent(std::size_t i, std::string* reference = nullptr)
    {
        const auto sent = channel->requests.At(i);
        WriteRequestElement write;
        CommunicationDataElement data;
        ReadRequestElement read;
        if (Documents().ReadWriteRequest(sent.document, write, data)) {
            if (reference)
                *reference = Narrow(write.GetCommunicationReference());
            return "write " + std::to_string(write.GetSlot()) + "," + std::to_string(write.GetIndex()) + " " +
                   Narrow(data.GetByteArray());
        }
        if (Documents().ReadReadRequest(sent.document, read)) {
            if (reference)
                *reference = Narrow(read.GetCommunicationReference());
            return "read " + std::to_string(read.GetSlot()) + "," + std::to_string(read.GetIndex());
        }
        return "other";
    }

    Receivers receivers;  // goes last, after the object
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    std::shared_ptr<zv7::frame::CFrameCore> frame;
    std::unique_ptr<CDtmProperties> properties;
    CComPtr<ForwardingDtm> dtm;
    CComPtr<WrappedChannel> channel;
    RecordingLanguage language;
    RecordingDataSet dataSet;
    std::unique_ptr<CKPXCommunicationPB> comm;
};

TEST_F(ProfibusRoad, TheIdentityOfTheCentralModuleIsReadBeforeTheFirstTelegram)
{
    Start("ZV7-KPX-DP");
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
    ASSERT_TRUE(channel->requests.order.WaitFor(4));
    std::string references[4];
    EXPECT_EQ("write 0,255 0800FDE8", Sent(0, &references[0]));
    EXPECT_EQ("read 0,255", Sent(1, &references[1]));
    EXPECT_EQ("write 0,8 0001", Sent(2, &references[2]));
    EXPECT_EQ("read 0,8", Sent(3, &references[3]));
    for (const std::string& reference : references)
        EXPECT_EQ(references[0], reference);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0u, language.texts.Count());
    // The check runs once per connection.
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
    ASSERT_TRUE(channel->requests.order.WaitFor(5));
    EXPECT_EQ("write 0,8 0001", Sent(4));
}

TEST_F(ProfibusRoad, AnotherCentralModuleIsShownOnceAndTheTelegramStillGoes)
{
    Start("ZV7-XYZ");
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
    ASSERT_TRUE(language.texts.WaitFor(1));
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
    EXPECT_EQ((std::vector<std::string>{"355"}), language.texts.Get());
}

TEST_F(ProfibusRoad, ARefusedConnectIsShownAndReportedToTheDataSet)
{
    Start("ZV7-KPX-DP");
    channel->refuseConnect = true;
    EXPECT_EQ(NoAnswer, ReadStatusOnce());
    ASSERT_TRUE(language.texts.WaitForLine("117"));
    ASSERT_TRUE(dataSet.steps.WaitFor(1));
    EXPECT_EQ("CKPXCommunicationPB::ConnectRequest", dataSet.steps.Get()[0]);
}

TEST_F(ProfibusRoad, AnUnansweredTransactionEndsInATimeoutAndAFailedAnswer)
{
    Start("ZV7-KPX-DP", 300);
    channel->silentReadIndex = 8;
    EXPECT_EQ(NoAnswer, ReadStatusOnce());  // the queue's error answer "000005" "FF" failed the request
    EXPECT_EQ(1u, language.texts.Count("221"));
    EXPECT_TRUE(comm->HasServicebusError());
}

TEST_F(ProfibusRoad, AfterTheParentsAbortADisconnectIsRefused)
{
    Start("ZV7-KPX-DP");
    ASSERT_EQ(StatusAnswer, ReadStatusOnce());
    // The parent ends the connection; the DTM object hears its abort.
    channel->inner->AbortOpen();
    for (int i = 0; i < 500 && comm->IsConnectionActive(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(comm->IsConnectionActive());
    CComBSTR disconnect;
    Documents().CreateDisconnectRequest(0, 126, CGUID().GetString(), disconnect);
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, comm->DisconnectRequest(nullptr, CComBSTR(CGUID().GetString()), disconnect, &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // A new assignment of the communication lifts it.
    ASSERT_TRUE(comm->SetCommunication());
    EXPECT_EQ(StatusAnswer, ReadStatusOnce());
}

}  // namespace
