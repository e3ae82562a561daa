// The central module's factory: the ports of the Ethernet station link from
// the settings beside the library, the station link the catalogue names for
// the central module (over the real database server and a station simulator
// in process), its refusals before the objects they need, and the function
// list it registers.
#include "childaddr/tests/support/ModuleFolder.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/CStatemachine.h"
#include "dtmcore/T_DTM_TIMING.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CKPXChannelCommunication.h"
#include "kpxdtm/CKPXChildTopology.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXCommunicationPB.h"
#include "kpxdtm/CKPXConstructors.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXFlavour.h"
#include "kpxdtm/KPXStringTable.h"
#include "kpxdtm/tests/support/RoadDoubles.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Persist.h"
#include "platform/fdt/IDtm.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/tests/support/CatalogueServer.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// The library's file in a folder of the test's own.
using childaddr_test::ModuleFolder;

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call can read it. A file of the same name is replaced.
void WriteFile(const ModuleFolder& folder, const std::string& name, const std::string& text)
{
    std::ofstream(folder.Path() / name) << text;
}

TEST(KPXPortSettings, EachPortIsANumberFrom1To65535OrKeepsItsDefault)
{
    // Both keys are judged apart: in the third row 70000 is above the range, so the service bus
    // falls back to 50000, while HART_Port=1 is taken as the lowest valid port. Text, an empty
    // value, trailing letters as in 502x, zero, a negative number and a foreign section all leave
    // the default.
    const struct {
        const char* file;  // null: no file
        LONG serviceBus;
        LONG hart;
    } cases[] = {
        {nullptr, 50000, 50001},
        {"[ZV7 DTM Ethernet Port Settings]\nSB_Port=50100\n", 50100, 50001},
        {"[ZV7 DTM Ethernet Port Settings]\nSB_Port=70000\nHART_Port=1\n", 50000, 1},
        {"[ZV7 DTM Ethernet Port Settings]\nSB_Port=abc\nHART_Port=65535\n", 50000, 65535},
        {"[ZV7 DTM Ethernet Port Settings]\nSB_Port=0\nHART_Port=-5\n", 50000, 50001},
        {"[ZV7 DTM Ethernet Port Settings]\nSB_Port=502x\nHART_Port=\n", 50000, 50001},
        {"[Other]\nSB_Port=50100\n", 50000, 50001},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps the settings of one row from reaching the next, and lets
        // the null row run with no settings file.
        ModuleFolder folder;
        if (c.file)
            WriteFile(folder, "PortSetting.ini", c.file);
        // Zero is not an expected result in any row, so an output that ReadPortSettings left
        // unwritten would fail even where the default is expected.
        LONG serviceBus = 0;
        LONG hart = 0;
        CKPXConstructors::ReadPortSettings(&serviceBus, &hart);
        EXPECT_EQ(c.serviceBus, serviceBus) << (c.file ? c.file : "no file");
        EXPECT_EQ(c.hart, hart) << (c.file ? c.file : "no file");
    }
}

class KPXFactory : public ::testing::Test {
protected:
    // The base constructor runs before the members of a derived fixture are built, and the base
    // destructor after they are gone, so COM is up for as long as those members live.
    KPXFactory() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~KPXFactory() override { CoUninitialize(); }

    ModuleFolder folder;
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    CDataSetFunctions dataSetFunctions;
};

TEST_F(KPXFactory, CommunicationNeedsTheDataSetAndChannelsNeedBoth)
{
    // The data set outlives the factory, as in the DTM object.
    std::unique_ptr<CDtmParameter> parameter;
    CKPXConstructors factory(nullptr, nullptr);
    // No data set has been made yet, so both calls must answer with null instead of building an
    // object.
    EXPECT_EQ(nullptr, factory.createCommunication(&xmlMsg, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, factory.createChannelCommunication(0, &xmlMsg, CComBSTR(L""), nullptr));

    parameter.reset(factory.createParameter(&dataSetFunctions));
    ASSERT_NE(nullptr, parameter);
    // The data set alone is not enough for a channel, because no station link has been created so
    // far.
    EXPECT_EQ(nullptr, factory.createChannelCommunication(0, &xmlMsg, CComBSTR(L""), nullptr));
    // No catalogue to tell the variant: no station link.
    EXPECT_EQ(nullptr, factory.createCommunication(&xmlMsg, nullptr, nullptr, nullptr));
    // The failed attempt above must not count as a link: a channel is still refused after it.
    EXPECT_EQ(nullptr, factory.createChannelCommunication(0, &xmlMsg, CComBSTR(L""), nullptr));

    // The child topology finds the data set the factory keeps.
    std::unique_ptr<CChildTopology> topology(factory.createChildTopology(&xmlMsg, nullptr, nullptr, nullptr));
    // dynamic_cast gives null for a null pointer as well as for another type, so this one check
    // covers a missing topology and a wrong one.
    EXPECT_NE(nullptr, dynamic_cast<CKPXChildTopology*>(topology.get()));
}

// A service-bus answer in one line.
class RecordingJobs : public IServicebusAdapterResponse {
public:
    void OnServicebusResponse(T_SB_JOB job) override
    {
        // Status comes first, then the function code: status 257 with function code 1 is kept as
        // "257 fc 1", the text the Ethernet test compares with.
        answers.Add(std::to_string(job.status) + " fc " + std::to_string(job.functionCode));
    }
    kpx_road_test::Lines answers;
};

// The factory beside the bundled catalogue (its "XML-Files" folder) with a
// data set of a central module.
class KPXFactoryWithCatalogue : public KPXFactory {
protected:
    void SetUp() override
    {
        // A link makes the catalogue appear beside the library without copying it. It is in place
        // before the factory is constructed.
        std::filesystem::create_directory_symlink(CatalogueServer::BundledCatalogue(), folder.Path() / "XML-Files");
        factory = std::make_unique<CKPXConstructors>(nullptr, nullptr);
    }
    // Left to themselves the members would go in reverse order of declaration, the data set before
    // the factory. The explicit resets keep the needed order: link, factory, data set. This also
    // runs after a failed ASSERT, and resetting a pointer that a test has already emptied does
    // nothing.
    void TearDown() override
    {
        // The Ethernet test has stopped the threads itself by now but keeps the object, so
        // StopThreads has to bear a second call.
        if (communication)
            communication->StopThreads();
        communication.reset();
        factory.reset();
        parameter.reset();
    }
    // The returned pointer is borrowed: the fixture owns the data set, and the pointer holds until
    // the next call or TearDown. Null means the factory made another type. Call this before
    // MakeCommunication, since the factory refuses a link without a data set. The module id picks
    // the variant: 30 leads to the Ethernet link, 29 to the PROFIBUS one.
    CKPXParameter* MakeDataSet(LONG moduleId)
    {
        parameter.reset(factory->createParameter(&dataSetFunctions));
        auto* dataSet = dynamic_cast<CKPXParameter*>(parameter.get());
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one. The callers assert on the pointer themselves.
        EXPECT_NE(nullptr, dataSet);
        if (dataSet) {
            EXPECT_EQ(S_OK, dataSet->InitNew());
            EXPECT_TRUE(dataSet->InitNewDeviceType(DTMDeviceTypeElement(moduleId)));
        }
        return dataSet;
    }
    // A refusal by the factory leaves the member null. Nothing is checked here, so each test casts
    // the result to the link type it expects.
    void MakeCommunication()
    {
        communication.reset(
            dynamic_cast<CKPXCommunication*>(factory->createCommunication(&xmlMsg, nullptr, nullptr, nullptr)));
    }

    CatalogueServer server;
    std::unique_ptr<CKPXConstructors> factory;
    std::unique_ptr<CDtmParameter> parameter;
    std::unique_ptr<CKPXCommunication> communication;
};

TEST_F(KPXFactoryWithCatalogue, EthernetCentralModuleReachesTheStationOnThePortsOfTheSettings)
{
    // The station listens on the settings' service-bus port and the default
    // HART port; another program may hold one of them for a while.
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::string error;
    ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
    int started = -1;
    // Start answers 0 on success. Up to 50 attempts with 200 ms after each failure give the ports
    // about ten seconds to come free.
    for (int attempt = 0; attempt < 50 && started != 0; ++attempt) {
        if ((started = simulator.Start(50100, 50001)) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // A port held by another program says nothing about the factory, so the test is skipped and
    // does not fail.
    if (started != 0)
        GTEST_SKIP() << "ports 50100 and 50001 stay taken";
    // The file must exist before MakeCommunication creates the link. It names only the service-bus
    // port, so HART keeps 50001, the second port the simulator was started on.
    WriteFile(folder, "PortSetting.ini", "[ZV7 DTM Ethernet Port Settings]\nSB_Port=50100\n");

    CKPXParameter* dataSet = MakeDataSet(30);
    ASSERT_NE(nullptr, dataSet);
    *dataSet->GetBusAddressField() = 0x7F000001;  // 127.0.0.1
    MakeCommunication();
    auto* ethernet = dynamic_cast<CKPXCommunicationEthernet*>(communication.get());
    ASSERT_NE(nullptr, ethernet);
    ASSERT_TRUE(ethernet->SetCommunication());
    RecordingJobs jobs;
    // The return value does not carry the answer. That arrives through OnServicebusResponse, so
    // the test waits for one recorded line before it reads the list.
    ASSERT_TRUE(ethernet->ServicebusRead(&jobs, 1));
    ASSERT_TRUE(jobs.answers.WaitFor(1, std::chrono::seconds(30)));
    EXPECT_EQ("257 fc 1", jobs.answers.Get()[0]);
    const auto lines = log.Lines();
    // Finding position 0 with rfind is a test for "starts with", so further text after the phrase
    // does not matter. Both lines together show that the link reached both ports, the one from the
    // file and the default one.
    for (const std::string opened : {"# service-bus connection 1 opened", "# HART connection 1 opened"})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(opened, 0) == 0; }))
            << opened;

    // Now each slot channel gets its side of the link.
    std::unique_ptr<CChannelCommunication> channel(
        factory->createChannelCommunication(15, &xmlMsg, CComBSTR(L""), nullptr));
    EXPECT_NE(nullptr, dynamic_cast<CKPXChannelCommunication*>(channel.get()));
    channel.reset();
    // The link's threads stop while the response sink, the simulator and its log, all locals of
    // this test, still exist. The channel has gone before that.
    communication->StopThreads();
    communication->ReleaseCommunication();
    simulator.Stop();
}

TEST_F(KPXFactoryWithCatalogue, ProfibusCentralModuleGoesThroughItsParent)
{
    // The settings do not count on PROFIBUS, even when they do not read.
    WriteFile(folder, "PortSetting.ini", "[ZV7 DTM Ethernet Port Settings]\nSB_Port=abc\n");
    CKPXParameter* dataSet = MakeDataSet(29);
    ASSERT_NE(nullptr, dataSet);
    // A new data set has no link of its own; it gets one only when the factory creates it below.
    EXPECT_EQ(nullptr, dataSet->GetCommunication());
    MakeCommunication();
    EXPECT_NE(nullptr, dynamic_cast<CKPXCommunicationPB*>(communication.get()));
    // Starting from false means that the true checked below has to come from the call.
    bool viaParent = false;
    ASSERT_TRUE(communication->UsesParentChannel(&viaParent));
    EXPECT_TRUE(viaParent);
    // The data set's online services take the road the factory made.
    EXPECT_EQ(communication.get(), dataSet->GetCommunication());
    // Once the factory has gone, the data set has no road left.
    communication->StopThreads();
    communication.reset();
    // The data set belongs to the fixture and not to the factory, so the borrowed pointer can
    // still be asked afterwards.
    factory.reset();
    EXPECT_EQ(nullptr, dataSet->GetCommunication());
}

TEST_F(KPXFactory, FunctionListHasItsFifteenRowsAndResizingFollowsTheLogger)
{
    CLanguageResources language{&KPXStrings};
    CGUIObserver* observer = nullptr;
    // Rows are matched by id and not by label, since labels repeat: 1002 and 1003 are both
    // "Parameter". The resizable column holds the value expected while the logger's switch is on.
    const struct {
        LONG functionId;
        const wchar_t* label;
        const wchar_t* hasGUI;
        bool resizable;
    } rows[] = {
        {1009, L"Diagnosis overview", L"1", true}, {1003, L"Parameter", L"1", true},
        {1002, L"Parameter", L"1", true},          {1001, L"Signals / Diagnosis KPX", L"1", true},
        {1008, L"Print module labels", L"1", true}, {1000, L"About", L"1", true},
        {20000, L"Import CSV-File", L"0", false},  {20001, L"Export CSV-File", L"0", false},
        {20002, L"Export Module Configuration", L"0", false}, {20003, L"Create Rockwell AOI ", L"0", false},
        {1004, L"HART Livelist", L"1", true},      {1005, L"I&&M", L"1", true},
        {1006, L"Comment", L"1", true},            {1007, L"Terminals", L"1", true},
        {5000, L"Export Module Configuration", L"0", true},
    };

    for (const bool resize : {true, false}) {
        CDebugLoggerSettings settings;
        settings.resizeSwitch = resize;
        CDebugLogger logger(CComBSTR(L"Brenk"), CComBSTR(L"ZV7 KPX"), settings);
        // The logger is in place before the factory is built and registers, and is taken away
        // right after, because the module would otherwise keep a pointer to a local that ends with
        // this pass. GetFunctions then runs without a logger, so the switch must have taken effect
        // during registration.
        SetModuleLogger(&logger);
        CKPXConstructors factory(nullptr, nullptr);
        CDTMFunctions functions(&xmlMsg, &observer, nullptr, &language);
        factory.registerFunctions(&functions);
        SetModuleLogger(nullptr);

        BSTR text = nullptr;
        ASSERT_EQ(S_OK, functions.GetFunctions(nullptr, &text));
        CComBSTR document;
        // Attach takes over the returned string without copying it, and the wrapper frees it.
        document.Attach(text);
        fdttest::DocumentProbe probe(document, L"x-schema:DTMFunctionsSchema.xml");
        // The wildcard counts standard functions too, whose elements have another name than
        // def:Function.
        ASSERT_EQ(15, probe.Count(L"//def:Functions/*[@functionId]"));
        for (const auto& row : rows) {
            const std::wstring path = L"//def:Functions/*[@functionId='" + std::to_wstring(row.functionId) + L"']";
            // Standard functions carry their text as fdt:name.
            const std::wstring label = probe.Attribute(path.c_str(), L"label");
            EXPECT_EQ(row.label, label == L"<none>" ? probe.Attribute(path.c_str(), L"fdt:name") : label)
                << row.functionId;
            // Standard functions carry no user-interface columns; 5000 is hidden.
            const std::wstring plain = L"//def:Function[@functionId='" + std::to_wstring(row.functionId) + L"']";
            if (row.functionId != 5000 && probe.Count(plain.c_str()) == 1) {
                EXPECT_EQ(row.hasGUI, probe.Attribute(path.c_str(), L"hasGUI")) << row.functionId;
                // The row's flag and the switch must both be on for "1". Row 20000 expects "0" in
                // both passes, while a row marked true expects "1" in the first and "0" in the
                // second.
                EXPECT_EQ(row.resizable && resize ? L"1" : L"0", probe.Attribute(path.c_str(), L"resizable"))
                    << row.functionId;
            }
        }
        CComBSTR progId;
        EXPECT_EQ(S_OK, functions.GetProgIdOfFunction(5000, &progId));
        EXPECT_STREQ(CKPXConstructors::FrameControlProgId, progId.m_str);
        EXPECT_EQ(S_OK, functions.GetProgIdOfFunction(20000, &progId));
        // A null BSTR stands for an empty string, so either form passes as "no ProgID".
        EXPECT_STREQ(L"", progId.m_str ? progId.m_str : L"");
    }
}

TEST_F(KPXFactoryWithCatalogue, DtmCarriesOnWhenItsSchemaFilesCannotBeInstalled)
{
    // The frame's schemas without the central module's own: once with
    // nothing beside the library to install from, once read-only (which
    // only holds for a user other than root).
    fdttest::SchemaFolderCopy nothingToInstall;
    // Removing the file from a private copy leaves the schema folder used by other tests
    // untouched.
    nothingToInstall.Remove(L"3B0709A4-037D-4d97-AA7F-29145B95CEC2");
    fdttest::SchemaFolderCopy readOnly;
    readOnly.Remove(L"3B0709A4-037D-4d97-AA7F-29145B95CEC2");
    std::filesystem::permissions(readOnly.Path(),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    // Writable again before the copy removes itself.
    struct WritableAgain {
        ~WritableAgain()
        {
            // The overload with an error code does not report failure by throwing, which would end
            // the program from inside a destructor.
            std::error_code ignored;
            std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::path folder;
    } writableAgain{readOnly.Path()};
    const std::filesystem::path schemaFolders[] = {nothingToInstall.Path(), readOnly.Path()};
    for (const std::filesystem::path& schemas : schemaFolders) {
        auto core = zv7::frame::CFrameCore::Create();
        // Joining with an empty name appends a separator, so "/tmp/x" becomes "/tmp/x/".
        core->SetSchemaFolder((schemas / "").wstring());
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(S_OK, CDtm::Create(KPXFlavour, nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        CComQIPtr<IPersistStreamInit> persist(unknown);
        // Small values keep the waits of the release sequence short. They are set before InitNew,
        // ahead of any step of the object's life.
        T_DTM_TIMING quick;
        quick.guiCloseBudget = 20;
        quick.afterGuiClose = 1;
        quick.beforePreparedToRelease = 1;
        quick.progressBeat = 5;
        quick.destructorPause = 0;
        static_cast<CDtm*>(persist.p)->SetTiming(quick);
        ASSERT_EQ(S_OK, persist->InitNew());
        // The node has to exist first, because the Environment call below fetches the container by
        // this name.
        ASSERT_TRUE(core->AddFakeNode(L"KPX1", unknown));
        CComQIPtr<IDtm> dtm(unknown);
        VARIANT_BOOL result = VARIANT_FALSE;
        // The missing schema must not surface here: the call succeeds, reports true and moves the
        // state machine on, for both folders.
        EXPECT_EQ(S_OK, dtm->Environment(CComBSTR(L"KPX1"), core->Container(L"KPX1"), &result)) << schemas;
        EXPECT_EQ(VARIANT_TRUE, result) << schemas;
        EXPECT_EQ(STATE_ENVIRONMENT_NEW, static_cast<CDtm*>(persist.p)->GetStateMachine()->GetState()) << schemas;

        // Reset, so that the true left by Environment cannot pass for the answer of
        // PrepareToRelease.
        result = VARIANT_FALSE;
        ASSERT_EQ(S_OK, dtm->PrepareToRelease(&result));
        ASSERT_EQ(VARIANT_TRUE, result);
        // PrepareToRelease returning true is not yet the end of the sequence; the frame's recorder
        // shows the end as an OnPreparedToRelease event for this node. The references are dropped
        // only after that wait.
        zv7::frame::FrameEventMatch released;
        released.method = "OnPreparedToRelease";
        released.tag = "KPX1";
        EXPECT_TRUE(core->Recorder().WaitFor(released, std::chrono::seconds(10)).has_value());
        // All three pointers refer to the same object, so each gives up its reference before the
        // frame removes the node.
        dtm.Release();
        persist.Release();
        unknown.Release();
        core->RemoveNode(L"KPX1");
    }
}

}  // namespace
