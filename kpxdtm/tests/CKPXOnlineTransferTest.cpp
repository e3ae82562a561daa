// The central module's upload and download: against the station simulator
// on loopback through the Ethernet communication object, and step by step
// through a recording road where a test needs answers no station gives. The
// frame core is the frame, fake I/O-module DTMs sit in the slots, the
// catalogue comes from the real database server.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "frame/core/CFrameCore.h"
#include "hwdb/CExeModule.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXOnlineParameter.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"
#include "kpxdtm/IKPXStationLink.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Stream.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zv7::frame::CFrameCore;
using zv7::frame::FrameEventMatch;
using zv7sim::E_SIM_CHANNEL;

// The data set of the fixture is built for this catalogue module, and CentralConfiguration answers
// as the same one.
constexpr LONG EthernetModule = 30;
const wchar_t* const Tag = L"KPX1";
constexpr DWORD Loopback = 0x7F000001;

// The level is spliced into the XML as it stands, so it must be a name that needs no escaping.
CComBSTR UserInformation(const wchar_t* level)
{
    return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation "
                                  L"projectName='Plant' userName='Ann' userLevel='") +
                     level + L"' oemService='false' administrator='false'/></FDT>")
                        .c_str());
}

// I/O-module DTMs in some slots: each its module record and its block,
// and what an upload handed them.
class FakeChildren final : public IKPXSlotChildren {
public:
    // Fills a slot with data that can be told apart later: for slot 4 the parameter block is all
    // 0x40 and the tags run from TT-4-0 to TT-4-3. The record must have at least ConfigBlockLength
    // bytes, because GetChildConfigBlock copies that many. No lock is taken here; the tests fill
    // the slots before they start a transfer.
    void Put(ULONG slot, std::vector<BYTE> record)
    {
        records[slot] = std::move(record);
        blocks[slot] = std::vector<BYTE>(ParameterBlockLength, static_cast<BYTE>(0x10 * slot));
        tags[slot].clear();
        for (int signal = 0; signal < 4; ++signal)
            tags[slot].push_back(L"TT-" + std::to_wstring(slot) + L"-" + std::to_wstring(signal));
    }
    // The map is sorted by slot, so its last key is the highest one; without children the answer
    // is 0.
    ULONG GetHighestSlot() override { return records.empty() ? 0 : records.rbegin()->first; }
    // Takes no lock on purpose: the getters and setters below call it while they hold the mutex,
    // which is not recursive.
    bool HasChild(ULONG slot) override { return records.count(slot) != 0; }
    bool GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength]) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!HasChild(slot))
            return false;
        std::memcpy(block, blocks[slot].data(), ParameterBlockLength);
        return true;
    }
    // Answers true with default data for whatever slot is asked, even an empty one; no child is
    // looked up.
    bool GetChildChannelData(ULONG, T_ZV7_BMCP_MODULE* data) override
    {
        *data = T_ZV7_BMCP_MODULE();
        return true;
    }
    bool GetChildConfigBlock(ULONG slot, BYTE block[ConfigBlockLength]) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!HasChild(slot))
            return false;
        std::memcpy(block, records[slot].data(), ConfigBlockLength);
        return true;
    }
    // Both refusals, no child and the refused slot, come before the first change, so a refused
    // record leaves the child untouched. With a new mode, for example 0x11 replaced by 0x12, tags
    // become empty and the block all zero. A caller that wants the old module back must therefore
    // restore record, signals and parameters.
    bool SetChildConfigBlock(ULONG slot, const BYTE block[ConfigBlockLength]) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!HasChild(slot) || slot == refused)
            return false;
        // Another mode is another module: as the I/O module does, its
        // signals and parameters are built anew.
        if (records[slot][0] != block[0]) {
            tags[slot].assign(tags[slot].size(), std::wstring());
            blocks[slot].assign(ParameterBlockLength, 0);
        }
        // Stored after the mode comparison above, which needs the old first byte.
        records[slot].assign(block, block + ConfigBlockLength);
        ++taken;
        return true;
    }
    // The refused slot has no effect here: such a child turns down configuration records but still
    // takes parameter blocks.
    bool SetChildParameterBlock(ULONG slot, const BYTE block[ParameterBlockLength]) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!HasChild(slot))
            return false;
        blocks[slot].assign(block, block + ParameterBlockLength);
        ++taken;
        return true;
    }
    bool GetChildSignalList(ULONG slot, std::vector<T_SIGNAL_LIST_ENTRY>* entries) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!HasChild(slot))
            return false;
        // The caller's list is replaced, not extended; signals are numbered from 0 in the order of
        // the tags.
        entries->clear();
        for (std::size_t signal = 0; signal < tags[slot].size(); ++signal) {
            T_SIGNAL_LIST_ENTRY entry;
            entry.module = static_cast<LONG>(slot);
            entry.signal = static_cast<LONG>(signal);
            entry.tag = tags[slot][signal].c_str();
            entries->push_back(entry);
        }
        return true;
    }
    // Writes the tags by signal number and leaves signals that are not in the list as they are. A
    // number outside the slot's tags makes at() throw, and an entry without a string gives an
    // empty tag.
    bool SetChildSignalList(ULONG slot, const std::vector<T_SIGNAL_LIST_ENTRY>& entries) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!HasChild(slot))
            return false;
        for (const T_SIGNAL_LIST_ENTRY& entry : entries)
            tags[slot].at(static_cast<std::size_t>(entry.signal)) =
                std::wstring(entry.tag.m_str ? entry.tag.m_str : L"", entry.tag.Length());
        return true;
    }
    // Guards the maps and the counter in the block, record and signal functions.
    std::mutex lock;
    std::map<ULONG, std::vector<std::wstring>> tags;  // each signal's tag
    std::map<ULONG, std::vector<BYTE>> records;
    std::map<ULONG, std::vector<BYTE>> blocks;
    // Accepted configuration and parameter blocks together. Refused ones and signal lists are not
    // counted, so 0 means that no upload handed a child either block.
    int taken = 0;
    // At 0 no child of these tests is refused, as none is put into slot 0.
    ULONG refused = 0;  // a slot whose child refuses every record
};

// A road that records the requests and lets the test answer them.
class RecordingLink final : public IKPXStationLink {
public:
    // Keeps the receiver for Answer and notes kind, length and the first two data bytes as decimal
    // numbers, so the data must have at least two bytes. Nothing is sent.
    bool ServicebusWrite(IServicebusAdapterResponse* to, unsigned int kind, BYTE length, const BYTE* data) override
    {
        sink = to;
        requests.push_back("write " + std::to_string(kind) + " " + std::to_string(length) + " " +
                           std::to_string(data[0]) + " " + std::to_string(data[1]));
        return accept;
    }
    bool ServicebusRead(IServicebusAdapterResponse* to, unsigned int kind) override
    {
        sink = to;
        requests.push_back("read " + std::to_string(kind));
        return accept;
    }
    // Delivers a good answer to whoever asked last, so a request must have been made before. The
    // call runs on the test's own thread: when it returns, the receiver has handled the answer and
    // the test can check at once. The function code is free, which lets a test answer with the
    // wrong one. The data must fit the telegram; its count is a single byte.
    void Answer(LONG functionCode, std::vector<BYTE> data)
    {
        T_SB_JOB job;
        job.status = T_SB_JOB::StatusGood;
        job.functionCode = functionCode;
        job.telegram.count = static_cast<BYTE>(data.size());
        std::memcpy(job.telegram.data, data.data(), data.size());
        sink->OnServicebusResponse(job);
    }
    IServicebusAdapterResponse* sink = nullptr;
    std::vector<std::string> requests;
    // What both requests return, so a test could have them turned down.
    bool accept = true;
};

// The central module block as the station reports module 30 (group 0, mode 2).
std::vector<BYTE> CentralConfiguration()
{
    // Twelve bytes; the tests append one record of six bytes for each slot, so three slots make 12
    // + 6·3 = 30 bytes.
    return {0x02, 0xA3, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0};
}

// Holds a data set for the Ethernet module with a frame node, the catalogue and fake children, but
// as yet no road to a station. A test then picks one: Connect for the simulator with real sockets
// and threads, where results must be waited for, or UseLink for the recording road, where the test
// itself supplies the answers.
class KPXTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
        // The node must exist before its container is handed to the properties below.
        ASSERT_TRUE(core->AddFakeNode(Tag, nullptr));
        properties = std::make_unique<CDtmProperties>(core->Container(Tag), CComBSTR(Tag));
        functions.SetEnvironment(&xmlMsg, properties.get());
        // A level that may transfer; the last test switches to an operator to see a download
        // refused.
        ASSERT_TRUE(functions.SetUserInformation(UserInformation(L"planningEngineer")));
        language.SetProperties(properties.get());
        dataSet = std::make_unique<CKPXParameter>(&functions, &language, database);
        dataSet->SetEnvironment(&xmlMsg, properties.get());
        ASSERT_EQ(S_OK, dataSet->InitNew());
        ASSERT_TRUE(dataSet->InitNewDeviceType(DTMDeviceTypeElement(EthernetModule)));
        dataSet->SetSlotChildren(&children);
        // Passes the address of the pointer, which is still null here. Connect fills it in later
        // and TearDown clears it, without the data set having to be told again.
        dataSet->SetCommunicationHolder(&communication);
    }
    void TearDown() override
    {
        // Tests on the recording road never create a communication object.
        if (comm) {
            comm->StopThreads();
            comm->ReleaseCommunication();
            comm->StopThreads();  // the release's abort ends before the object goes
        }
        // Cleared before the object goes, so the data set's holder does not point to a destroyed
        // one.
        communication = nullptr;
        // The communication object was given a plain pointer to the data set, so it has to go
        // first; the simulator stops after its client is gone.
        comm.reset();
        dataSet.reset();
        simulator.Stop();
        database.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    // The station on loopback and the data set's road to it.
    void Connect(const char* station)
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(station, error)) << error;
        // Started without fixed ports; the ports really in use are asked for below, after the
        // start.
        ASSERT_EQ(0, simulator.Start(0, 0));
        *dataSet->GetBusAddressField() = Loopback;
        // Gets a pointer to the data set's address field, into which loopback has been written
        // just before.
        comm = std::make_unique<CKPXCommunicationEthernet>(
            nullptr, dataSet.get(), &xmlMsg, nullptr, nullptr, nullptr, nullptr, dataSet->GetBusAddressField(),
            simulator.GetPort(E_SIM_CHANNEL::Servicebus), simulator.GetPort(E_SIM_CHANNEL::Hart), &language);
        ASSERT_TRUE(comm->SetCommunication());
        // From here on the data set finds this object through the holder it got in SetUp.
        communication = comm.get();
    }
    void UseLink() { dataSet->GetOnlineParameter()->SetStationLink(&link); }
    CComBSTR NewId() { return CComBSTR(core->NewInvokeId(Tag).c_str()); }
    // Matches the invoke id as well as the method, so the end of another transfer does not count.
    // Gives up after 20 seconds and answers false.
    bool WaitFor(const char* method, const CComBSTR& id)
    {
        return core->Recorder()
            .WaitFor(FrameEventMatch{method, "", {{"invokeId", zv7::com::WideToUtf8(id.m_str)}}}, 20s)
            .has_value();
    }
    // Each call's percent and title, text or success (-1 or 0).
    std::vector<std::string> Calls(const std::string& method)
    {
        // The four arguments are simply joined, as an event carries some of them: progress 50 with
        // its title gives "50Parameter transfer to ZV7", a finished event just "-1" or "0".
        std::vector<std::string> out;
        for (const auto& event : core->Recorder().Events())
            if (event.method == method)
                out.push_back(event.Arg("percent") + event.Arg("title") + event.Arg("text") + event.Arg("success"));
        return out;
    }
    std::size_t Count(const std::string& method) { return Calls(method).size(); }
    // The whole data set as bytes, for a comparison before and after. Saving with false leaves the
    // modified mark alone, so taking the picture does not alter what is compared.
    std::string SavedDataSet()
    {
        CComPtr<IStream> stream;
        std::string bytes;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        EXPECT_EQ(S_OK, dataSet->Save(stream, false));
        EXPECT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
        return bytes;
    }
    // Logged service-bus requests whose text begins with the given bytes; the tests use "08 10"
    // for the configuration and "08 11" for the parameters.
    std::vector<std::string> Telegrams(const std::string& start)
    {
        std::vector<std::string> out;
        for (const std::string& line : log.Lines("SB>"))
            if (line.rfind(start, 0) == 0)
                out.push_back(line);
        return out;
    }

    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    std::shared_ptr<CFrameCore> core = CFrameCore::Create();
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    std::unique_ptr<CDtmProperties> properties;
    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
    FakeChildren children;
    RecordingLink link;
    // Must stand before the simulator, which is constructed with it.
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::unique_ptr<CKPXCommunicationEthernet> comm;
    CKPXCommunication* communication = nullptr;
    // Declared last and so destroyed first if TearDown has not done it: it holds pointers to the
    // children, the functions, the language and the properties above.
    std::unique_ptr<CKPXParameter> dataSet;
};

TEST_F(KPXTransfer, DownloadSendsConfigurationThenParametersOfSlotsOneToFour)
{
    Connect(ZV7_SOURCE_ROOT "/sim/stations/demo.json");
    children.Put(1, {0x11, 0x01, 0x12, 0x00, 0x00, 0x01});
    // Slot 4 is the highest one used and sets how many slots the telegrams cover, although slots 2
    // and 3 have no child.
    children.Put(4, {0x41, 0x31, 0x02, 0x02, 0x00, 0x01});
    const CComBSTR id = NewId();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // Accepting is the immediate answer; the result comes later as OnDownloadFinished with the
    // same id.
    ASSERT_EQ(S_OK, dataSet->DownloadRequest(id, CComBSTR(L"FDT"), &accepted));
    ASSERT_EQ(VARIANT_TRUE, accepted);
    ASSERT_TRUE(WaitFor("OnDownloadFinished", id));

    // n = 4: slots 2 and 3 zero-filled; 14 + 6·4 and 12 + 14·4 bytes, each
    // behind the project's change id (1, in the station's byte order).
    const auto configuration = Telegrams("08 10");
    const auto parameters = Telegrams("08 11");
    ASSERT_EQ(1u, configuration.size());
    ASSERT_EQ(1u, parameters.size());
    // The third byte is the length: 0x26 is 38 = 14 + 6·4, and 0x44 in the parameter telegram is
    // 68 = 12 + 14·4.
    EXPECT_EQ(0u, configuration[0].rfind("08 10 26 00 01 ", 0)) << configuration[0];
    EXPECT_EQ(0u, parameters[0].rfind("08 11 44 00 01 ", 0)) << parameters[0];
    // Slot 1's six bytes, then twelve zeros for slots 2 and 3, then the start of slot 4's record.
    EXPECT_NE(std::string::npos, configuration[0].find("11 01 12 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 41 31"));
    const std::vector<std::string> progress{"0Config transfer to ZV7", "50Parameter transfer to ZV7",
                                            "100Download finished", "100Download finished"};
    // Compares the full list, so order and number count too, including 100 being reported twice.
    EXPECT_EQ(progress, Calls("OnProgress"));
    EXPECT_EQ(std::vector<std::string>{"-1"}, Calls("OnDownloadFinished"));
    // Both start at -1, so the expected values must have been written by GetState.
    LONG modified = -1;
    LONG state = -1;
    dataSet->GetState(&modified, &state);
    EXPECT_EQ(CKPXParameter::StateLoaded, state);
    EXPECT_EQ(0, modified);
}

TEST_F(KPXTransfer, ADownloadQueuedBeforeTheDiagnosisStartsWithItsAnswer)
{
    Connect(ZV7_SOURCE_ROOT "/sim/stations/demo.json");
    children.Put(1, {0x11, 0x01, 0x12, 0x00, 0x00, 0x01});
    const CComBSTR id = NewId();
    // Unlike DownloadRequest, this only puts the request in line.
    ASSERT_TRUE(dataSet->QueueDownloadRequest(CGUID(id), CComBSTR(L"FDT")));
    // No diagnosis has been read: the download waits for one.
    EXPECT_TRUE(Telegrams("08 10").empty());
    EXPECT_EQ(0u, Count("OnDownloadFinished"));

    // The cyclic read brings the first diagnosis answer, and that sets the waiting download going.
    ASSERT_TRUE(dataSet->StartCyclicRead(1));
    ASSERT_TRUE(WaitFor("OnDownloadFinished", id));
    EXPECT_EQ(std::vector<std::string>{"-1"}, Calls("OnDownloadFinished"));
    // One telegram of each sort: later diagnosis answers must not start the same request again.
    EXPECT_EQ(1u, Telegrams("08 10").size());
    EXPECT_EQ(1u, Telegrams("08 11").size());
}

TEST_F(KPXTransfer, UploadTakesTheStationsChangeIdWhichTheNextDownloadSends)
{
    Connect(ZV7_SOURCE_ROOT "/kpxdtm/tests/stations/kpx-only.json");
    const CComBSTR upload = NewId();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // No child was put into a slot, so this upload concerns the central module alone.
    ASSERT_EQ(S_OK, dataSet->UploadRequest(upload, CComBSTR(L"FDT"), &accepted));
    ASSERT_EQ(VARIANT_TRUE, accepted);
    ASSERT_TRUE(WaitFor("OnUploadFinished", upload));
    EXPECT_EQ(std::vector<std::string>{"-1"}, Calls("OnUploadFinished"))
        << ::testing::PrintToString(Calls("OnErrorMessage"));
    // One lock and one unlock: the upload holds the data set while it runs and gives it back at
    // its end.
    EXPECT_EQ(1u, Count("LockDataSet"));
    EXPECT_EQ(1u, Count("UnlockDataSet"));
    EXPECT_FALSE(dataSet->IsDataSetLocked());
    // The frame hears of the change before it hears of the end.
    const auto saveRequest = core->Recorder().Find(FrameEventMatch{"SaveRequest", "", {}});
    const auto finished = core->Recorder().Find(FrameEventMatch{"OnUploadFinished", "", {}});
    ASSERT_TRUE(saveRequest && finished);
    // The recorder numbers its events in order, so the smaller number came first.
    EXPECT_LT(saveRequest->seq, finished->seq);

    const CComBSTR download = NewId();
    ASSERT_EQ(S_OK, dataSet->DownloadRequest(download, CComBSTR(L"FDT"), &accepted));
    ASSERT_EQ(VARIANT_TRUE, accepted);
    ASSERT_TRUE(WaitFor("OnDownloadFinished", download));
    const auto configuration = Telegrams("08 10");
    const auto parameters = Telegrams("08 11");
    ASSERT_EQ(1u, configuration.size());
    ASSERT_EQ(1u, parameters.size());
    // Without slots the lengths are the bare ones: 0x0E is 14 + 6·0 and 0x0C is 12 + 14·0. The 12
    // 34 behind them is the change id taken over by the upload.
    EXPECT_EQ(0u, configuration[0].rfind("08 10 0E 12 34 ", 0)) << configuration[0];
    EXPECT_EQ(0u, parameters[0].rfind("08 11 0C 12 34 ", 0)) << parameters[0];
}

TEST_F(KPXTransfer, AnUploadThatFailsItsChecksLeavesTheProjectAsItWas)
{
    UseLink();
    children.Put(1, {0x11, 0x01, 0x12, 0x00, 0x00, 0x01});
    struct Case {
        const char* name;
        std::vector<BYTE> configuration;
        const char* text;
    };
    std::vector<BYTE> seventeen = CentralConfiguration();
    std::vector<BYTE> slotTwo = CentralConfiguration();
    // Seventeen records of six bytes behind the twelve of the central module, 114 bytes in all.
    for (int i = 0; i < 17; ++i)
        seventeen.insert(seventeen.end(), {0x11, 0x01, 0x12, 0x00, 0x00, 0x01});
    // Slot 1 matches the project's child; slot 2 is filled in the station but empty in the
    // project.
    slotTwo.insert(slotTwo.end(), {0x11, 0x01, 0x12, 0x00, 0x00, 0x01, 0x21, 0x11, 0x02, 0x0A, 0x00, 0x01});
    const std::vector<Case> cases{
        {"seventeen modules", seventeen, "Unexpected response"},
        {"a module in slot 2 without a DTM", slotTwo, "Config error GRT in slot 2"},
    };
    // Copied before the first case; neither case may alter it, so the one copy serves both.
    const auto blocksBefore = children.blocks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t finishedBefore = Count("OnUploadFinished");
        const std::size_t unlocksBefore = Count("UnlockDataSet");
        const CComBSTR id = NewId();
        VARIANT_BOOL accepted = VARIANT_FALSE;
        ASSERT_EQ(S_OK, dataSet->UploadRequest(id, CComBSTR(L"FDT"), &accepted));
        ASSERT_EQ(VARIANT_TRUE, accepted);
        link.Answer(CKPXOnlineParameter::FunctionConfiguration, c.configuration);
        // A case that is refused on its configuration is idle by now and expects nothing more; the
        // other answers are given only while the upload still waits.
        if (dataSet->GetOnlineParameter()->GetState() != CKPXOnlineParameter::Idle) {
            // Ten bytes for the central module and fourteen for each of two slots. The value 0x77
            // differs from the 0x10 in slot 1's block, so a takeover would show.
            std::vector<BYTE> parameters(10 + 14 * 2, 0x77);
            link.Answer(CKPXOnlineParameter::FunctionParameters, parameters);
            link.Answer(CKPXOnlineParameter::FunctionStatus, {0x03, 0x00, 0x56, 0x78, 0, 0, 0});
        }
        EXPECT_EQ(CKPXOnlineParameter::Idle, dataSet->GetOnlineParameter()->GetState());
        EXPECT_EQ(c.text, Calls("OnErrorMessage").back());
        EXPECT_EQ("0", Calls("OnUploadFinished").back());
        // The recorder keeps the events of the earlier case, so the counts are compared with those
        // taken before this one.
        EXPECT_EQ(finishedBefore + 1, Count("OnUploadFinished"));
        EXPECT_EQ(unlocksBefore + 1, Count("UnlockDataSet"));
    }
    EXPECT_EQ(EthernetModule, dataSet->GetModuleId());
    // Not even slot 1, whose record matched, was handed anything.
    EXPECT_EQ(0, children.taken);
    EXPECT_EQ(blocksBefore, children.blocks);
    USHORT id = 0;
    // The station's status answer carried 56 78; the data set must still have its own id.
    ASSERT_TRUE(dataSet->GetChangeIdKeeper()->GetChangeId(&id));
    EXPECT_EQ(0x0100, id) << "the new data set's id 1, bytes exchanged";
}

TEST_F(KPXTransfer, AStationOneSlotOfWhichTheProjectCannotTakeChangesNothing)
{
    UseLink();
    children.Put(1, {0x11, 0x01, 0x12, 0x00, 0x00, 0x01});  // AI8-H, mode 1
    children.Put(3, {0x31, 0x21, 0x04, 0x00, 0x00, 0x01});  // DI16, mode 1
    // Slot 1 in the family's other mode, which it could take; slot 3 in a
    // mode its family lacks, or in one its child still refuses.
    struct Case {
        const char* name;
        BYTE slotThree;
        ULONG refused;
    };
    // The fake child would take 0x33, so in the first case the refusal has to come from the data
    // set's side. In the second, 0x32 is refused by the child in slot 3 itself.
    const std::vector<Case> cases{{"unknown mode", 0x33, 0}, {"child refuses", 0x32, 3}};
    // Taken once before both cases: each has to end in exactly this state, so the second case also
    // starts from it.
    const std::string dataSetBefore = SavedDataSet();
    const auto recordsBefore = children.records;
    const auto blocksBefore = children.blocks;
    const auto tagsBefore = children.tags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        children.refused = c.refused;
        const CComBSTR id = NewId();
        VARIANT_BOOL accepted = VARIANT_FALSE;
        ASSERT_EQ(S_OK, dataSet->UploadRequest(id, CComBSTR(L"FDT"), &accepted));
        ASSERT_EQ(VARIANT_TRUE, accepted);
        std::vector<BYTE> configuration = CentralConfiguration();
        // Three records: slot 1 changed from 0x11 to 0x12, slot 2 empty as six zeros, and slot 3
        // with the mode of the case.
        configuration.insert(configuration.end(), {0x12, 0x01, 0x12, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, c.slotThree,
                                                   0x21, 0x04, 0x00, 0x00, 0x01});
        link.Answer(CKPXOnlineParameter::FunctionConfiguration, configuration);
        // Length for three slots, 10 + 14·3 = 52 bytes. The value 0x01 occurs in neither child's
        // block, 0x10 in slot 1 and 0x30 in slot 3.
        std::vector<BYTE> parameters(10 + 14 * 3, 0x01);
        link.Answer(CKPXOnlineParameter::FunctionParameters, parameters);
        link.Answer(CKPXOnlineParameter::FunctionStatus, {0x03, 0x00, 0x56, 0x78, 0, 0, 0});
        EXPECT_EQ(CKPXOnlineParameter::Idle, dataSet->GetOnlineParameter()->GetState());
        EXPECT_EQ("Config error GRT in slot 3", Calls("OnErrorMessage").back());
        EXPECT_EQ("0", Calls("OnUploadFinished").back());
        // The fake empties tags and block when the mode changes, so putting back the record alone
        // would not pass the comparisons that follow.
        EXPECT_EQ(recordsBefore, children.records);
        EXPECT_EQ(blocksBefore, children.blocks);
        // Slot 1 took its new module before slot 3 refused: put back, with
        // its tags and its parameters.
        EXPECT_EQ(tagsBefore, children.tags);
        EXPECT_EQ(dataSetBefore, SavedDataSet());
    }
    // As nothing changed in either case, the frame is not asked to save.
    EXPECT_EQ(0u, Count("SaveRequest"));
}

TEST_F(KPXTransfer, TheDtmsOwnTransfersEndWithAUserMessageInsteadOfTheFramesEvent)
{
    UseLink();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // This id marks a transfer the DTM started for itself, so there is no frame request to be
    // answered with a finished event.
    ASSERT_EQ(S_OK, dataSet->UploadRequest(CComBSTR(CKPXParameter::OwnInvokeId), CComBSTR(L"FDT"), &accepted));
    ASSERT_EQ(VARIANT_TRUE, accepted);
    // A complete upload without slots: configuration, parameters, then status, in the order in
    // which the upload asks for them.
    link.Answer(CKPXOnlineParameter::FunctionConfiguration, CentralConfiguration());
    link.Answer(CKPXOnlineParameter::FunctionParameters, std::vector<BYTE>(10, 0));
    link.Answer(CKPXOnlineParameter::FunctionStatus, {0x03, 0x00, 0x12, 0x34, 0, 0, 0});
    EXPECT_EQ(0u, Count("OnUploadFinished"));
    ASSERT_EQ(1u, Count("UserDialog"));
    const auto message = core->Recorder().Find(FrameEventMatch{"UserDialog", "", {}});
    ASSERT_TRUE(message);
    EXPECT_NE(std::string::npos, message->Arg("message").find("Upload finished"));

    // A failing one: its error text, no message and no event.
    ASSERT_EQ(S_OK, dataSet->UploadRequest(CComBSTR(CKPXParameter::OwnInvokeId), CComBSTR(L"FDT"), &accepted));
    // The upload is waiting for the configuration; an answer with the parameters' function code
    // ends it, although its data would suit.
    link.Answer(CKPXOnlineParameter::FunctionParameters, CentralConfiguration());
    EXPECT_EQ("Unexpected response", Calls("OnErrorMessage").back());
    // Still the one message from the successful upload above.
    EXPECT_EQ(1u, Count("UserDialog"));
    EXPECT_EQ(0u, Count("OnUploadFinished"));
}

TEST_F(KPXTransfer, ABrokenCommunicationFailsTheWaitingRequests)
{
    UseLink();
    const CComBSTR download = NewId();
    // Queued without a diagnosis, so it is still waiting when the communication breaks.
    ASSERT_TRUE(dataSet->QueueDownloadRequest(CGUID(download), CComBSTR(L"FDT")));
    dataSet->OnCommunicationError(CComBSTR(L"lost"));
    auto events = core->Recorder().Events();
    // The two kinds of event are gathered in one list, because the order between them matters: the
    // error text first, then the failed end.
    std::vector<std::string> order;
    for (const auto& event : events)
        if (event.method == "OnErrorMessage" || event.method == "OnDownloadFinished")
            order.push_back(event.method + " " + event.Arg("text") + event.Arg("success"));
    const std::vector<std::string> expected{
        "OnErrorMessage Download failed (ZV7 in dataexchange with AS or connection fault)", "OnDownloadFinished 0"};
    EXPECT_EQ(expected, order);

    const CComBSTR upload = NewId();
    ASSERT_TRUE(dataSet->QueueUploadRequest(CGUID(upload), CComBSTR(L"FDT")));
    // A waiting upload ends differently from a download: it gets its failed end but no further
    // error message, so the count must stay the same.
    const std::size_t messages = Count("OnErrorMessage");
    dataSet->OnCommunicationError(CComBSTR(L"lost"));
    EXPECT_EQ(std::vector<std::string>{"0"}, Calls("OnUploadFinished"));
    EXPECT_EQ(messages, Count("OnErrorMessage"));

    // An operator may not download: the refusal is shown, nothing is sent.
    ASSERT_TRUE(functions.SetUserInformation(UserInformation(L"operator")));
    // Starts as true so that the refusal has to be written by the call. The call itself still
    // returns S_OK; the refusal is in this flag.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    ASSERT_EQ(S_OK, dataSet->DownloadRequest(NewId(), CComBSTR(L"FDT"), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // Covers the whole test: the two queued requests were never sent either.
    EXPECT_TRUE(link.requests.empty());
    EXPECT_TRUE(core->Recorder()
                    .WaitFor(FrameEventMatch{"OnErrorMessage", "", {{"text", "Current user has no access rights"}}}, 5s)
                    .has_value());
}

}  // namespace
