// The I/O module's data set over the bundled catalogue through the real
// database server, with the frame core as its frame and a fake central
// module as the parent the topology lends: its own data in the persisted
// stream (both layouts, refused and mismatching streams), the parameter
// document applied under the frame's lock, the configuration and
// parameter blocks the parent asks for, the parent's answers in its
// records, and its documentation and identification. Reads and writes
// through the station wait for the module's communication and are not
// covered here.
#include "common/helperclass/IOnlineState.h"
#include "common/helperclass/IStateTransition.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "frame/core/CFrameCore.h"
#include "grtdtm/CGRTCommunication.h"
#include "grtdtm/CGRTInformation.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/GRTStringTable.h"
#include "hwdb/CExeModule.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Stream.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "servicebus/CZV7ValueCollection.h"

#include "dtmcore/tests/support/ForwardingDtm.h"
#include "grtdtm/tests/support/FakeParent.h"
#include "grtdtm/tests/support/FakeParentChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

using zv7::frame::CFrameCore;

// The analog input module (eight HART channels, modes 1 and 2), its
// four-channel variant and the analog output module.
constexpr LONG AnalogInputs = 1;
constexpr LONG AnalogInputsMode2 = 2;
constexpr LONG AnalogOutputs = 3;
// Eight channels, each with a layout word and a 520-byte name: 8 * 524 = 4192 bytes. The stream
// test uses it as a lower bound for what follows the own data.
constexpr ULONG ChannelRecords = 8 * (4 + 520);
const wchar_t* const Tag = L"GRT1";
const wchar_t* const ParentTag = L"KPX1";

// Offsets of the own data behind the stream's 4-byte version.
constexpr std::size_t LayoutAt = 4;
// In layout 2 the name starts at byte 8, the slot at 528, the module id at 532, the comment at 536
// and the collections at 1536. Layout 1 has shorter texts, so these offsets do not fit it behind
// the name.
constexpr std::size_t NameAt = LayoutAt + 4;
constexpr std::size_t SlotAt = NameAt + 520;
constexpr std::size_t ModuleIdAt = SlotAt + 4;
constexpr std::size_t CommentAt = ModuleIdAt + 4;
constexpr std::size_t CollectionsAt = CommentAt + 1000;

CComBSTR UserInformation(const wchar_t* level)
{
    return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation "
                                  L"projectName='Plant' userName='Ann' userLevel='") +
                     level + L"' oemService='false' administrator='false'/></FDT>")
                        .c_str());
}

// Writes each character as two little-endian bytes and leaves the rest zero, as the fixed text
// fields of the stream are filled. The 8 characters of "ZV7 GRT " take 16 of 520 bytes. The text
// must fit into half of bytes, because the loop does not check.
std::string Utf16(const std::wstring& text, std::size_t bytes)
{
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

// Gives the little-endian byte order of the stream's numbers, so Word(17) is 11 00 00 00.
std::string Word(ULONG value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
}

// Gives each test a database proxy, a frame with a parent and a module node, and the services a
// data set is built from. The data sets take plain pointers to several of these members, so a test
// must let its data sets go before the fixture is destroyed; locals of the test body do.
class GRTDataSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The server registers itself in a process of its own, and that process must have ended
        // well before the proxy is used to reach the server.
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
        // The parent node comes first because the module's node names it as its parent. The
        // properties in turn need the container of the module's node, and the functions and
        // language resources need the properties.
        ASSERT_TRUE(core->AddFakeNode(ParentTag, static_cast<IBRENK_PrivateOnlineAccess*>(parent.p)));
        ASSERT_TRUE(core->AddFakeNode(Tag, nullptr, ParentTag, L"Slot 01"));
        properties = std::make_unique<CDtmProperties>(core->Container(Tag), CComBSTR(Tag));
        functions.SetEnvironment(&xmlMsg, properties.get());
        ASSERT_TRUE(functions.SetUserInformation(UserInformation(L"planningEngineer")));
        language.SetProperties(properties.get());
    }
    void TearDown() override
    {
        // The fixture's share of the proxy goes while COM is still initialised. The data sets of
        // the test body held the other shares and are already destroyed by now.
        database.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }

    // Gives a data set that has been initialised but has no module yet. It receives the address of
    // the fixture's communication field, so a test can put a communication object there later and
    // the data set will find it.
    std::unique_ptr<CGRTParameter> Fresh()
    {
        auto made = std::make_unique<CGRTParameter>(&functions, &language, database, &communication);
        made->SetEnvironment(&xmlMsg, properties.get());
        EXPECT_EQ(S_OK, made->InitNew());
        return made;
    }
    // The module id is handed over as the device type, which turns the empty data set into that
    // module with its channels and collections.
    std::unique_ptr<CGRTParameter> Make(LONG moduleId)
    {
        auto made = Fresh();
        EXPECT_TRUE(made->InitNewDeviceType(DTMDeviceTypeElement(moduleId)));
        return made;
    }
    // Takes the saved stream as plain bytes, so that tests can compare two saves, look at fields
    // by offset or build damaged streams from it.
    static std::string Saved(CGRTParameter& dataSet)
    {
        CComPtr<IStream> stream;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        EXPECT_EQ(S_OK, dataSet.Save(stream, true));
        std::string bytes;
        EXPECT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
        return bytes;
    }
    static HRESULT Load(CGRTParameter& dataSet, const std::string& bytes)
    {
        CComPtr<IStream> input;
        EXPECT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &input));
        return dataSet.Load(input);
    }
    // The order matters: the document is first created with name, device type and state, and
    // GetParameters is then given that same document to complete.
    CComBSTR Document(CGRTParameter& dataSet)
    {
        T_DEVICE_TYPE_INFO type;
        CComBSTR document;
        CComBSTR name;
        dataSet.CDtmParameter::GetName(std::addressof(name));
        LONG modified = 0;
        LONG state = 0;
        dataSet.GetState(&modified, &state);
        EXPECT_TRUE(dataSet.GetDeviceTypeInfo(&type));
        EXPECT_TRUE(xmlMsg.CreateDtmParameter(name, type, modified, state, document));
        EXPECT_TRUE(dataSet.GetParameters(std::addressof(document)));
        return document;
    }
    // The slot travels as the bus address: the tag GRT7 with address 7 asks for slot 7. The tag
    // goes into the attribute without escaping, so it must be free of XML special characters.
    static CComBSTR ParameterDocument(const wchar_t* tag, int busAddress)
    {
        return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice fdt:tag='") +
                         tag + L"'><BusInformation><MasterSlaveBus busAddress='" + std::to_wstring(busAddress) +
                         L"' busMasterConfigurationPart=''/></BusInformation></DtmDevice></FDT>")
                            .c_str());
    }

    // Declared first and so destroyed last, after the proxy and everything else that depends on
    // the registered server.
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    std::shared_ptr<CFrameCore> core = CFrameCore::Create();
    CComPtr<grtdtm_test::FakeParentDtm> parent{new grtdtm_test::FakeParentDtm};
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    std::unique_ptr<CDtmProperties> properties;
    CDataSetFunctions functions;
    CLanguageResources language{&GRTStrings};
    // Stays null until a test supplies an object. Whoever does so must set it back to null before
    // that object dies, since data sets look it up through the field's address.
    CGRTCommunication* communication = nullptr;
};

// The module's communication object over a parent channel that answers on a
// thread of its own, for the data set's services that need one.
class ModuleRoad : public IOnlineState, public IStateTransition {
public:
    // The communication object is built with the event receiver, so the receiver can get its
    // pointer back only afterwards. The caller's field is set last, when the object is complete.
    // The settle time of 5 ms keeps connecting quick, while five seconds remain for an answer from
    // the other thread.
    ModuleRoad(CGRTParameter& dataSet, CDtmProperties& properties, FDTXMLMsg& xmlMsg, CGRTCommunication** field)
        : m_field(field)
    {
        properties.SetCommunication(static_cast<IFdtCommunication*>(m_parent.p));
        T_CONNECTION_TIMING timing;
        timing.settleMilliseconds = 5;
        timing.responseMilliseconds = 5000;
        communication = std::make_unique<CGRTCommunication>(static_cast<IFdtCommunicationEvents*>(m_dtm.p), &dataSet,
                                                            &xmlMsg, &properties, this, this, timing);
        m_dtm->comm = communication.get();
        *m_field = communication.get();
    }
    ~ModuleRoad() override
    {
        // The answering side is stopped first, then the communication's own threads, and only then
        // is the connection released. The two plain pointers are cleared before the members are
        // destroyed, so neither is left pointing at a deleted object.
        m_parent->Stop();
        communication->StopThreads();
        communication->ReleaseCommunication();
        m_dtm->comm = nullptr;
        *m_field = nullptr;
    }
    bool OnlineStateChanged(LONG) override { return true; }
    bool Transition(LONG) override { return true; }

private:
    CComPtr<dtmcore_test::ForwardingDtm> m_dtm{new dtmcore_test::ForwardingDtm};
    CGRTCommunication** m_field;

public:
    // Has to stay above m_parent, which is given its address: members are built in order of
    // declaration and destroyed in reverse, so the documents outlive this object's hold on the
    // fake channel.
    FDTXMLMsg m_documents{fdttest::SchemaFolderText()};
    CComPtr<grtdtm_test::FakeParentChannel> m_parent{new grtdtm_test::FakeParentChannel(&m_documents)};
    std::unique_ptr<CGRTCommunication> communication;
};

TEST_F(GRTDataSet, OnlineValueReadsWaitWhileTheParentReadsAndStopWhenTheChangeIdChanged)
{
    auto dataSet = Make(AnalogInputs);
    *dataSet->GetSlotField() = 1;
    ASSERT_TRUE(dataSet->ConnectToParent(properties.get()));
    ModuleRoad road(*dataSet, *properties, xmlMsg, &communication);
    // Brings the module online. Without this call the value would come from the data set's own
    // collections with status 1, and the parent's change id would play no part.
    ASSERT_TRUE(road.communication->SetCommunication());

    T_ZV7_VALUE value;
    LONG status = -1;
    parent->changeIdReading = 0xFFFF;
    ASSERT_TRUE(dataSet->GetParameter(1, 1, &value, &status));
    EXPECT_EQ(3, status) << "busy while the parent reads the change id";
    parent->changeIdReading = 0;
    parent->changeIdConsistent = 0;
    // Set back to a value the service is not expected to give, so that the 3 of the first read
    // cannot be mistaken for an answer to the second.
    status = -1;
    ASSERT_TRUE(dataSet->GetParameter(1, 1, &value, &status));
    EXPECT_EQ(0, status) << "nothing to deliver once the change id changed";
    // One question to the parent for each of the two reads, so even the busy answer was obtained
    // by asking and not remembered.
    EXPECT_EQ(2u, parent->log.CallsOf(L"isChangeIDChanged").size());
}

TEST_F(GRTDataSet, OfflineServicesFollowTheDataSetLock)
{
    auto dataSet = Make(AnalogInputs);
    *dataSet->GetSlotField() = 1;
    ASSERT_TRUE(dataSet->ConnectToParent(properties.get()));
    // Without a communication object the value services refuse.
    T_ZV7_VALUE value;
    LONG status = -1;
    EXPECT_FALSE(dataSet->GetParameter(1, 1, &value, &status));
    T_IM_LIST_ENTRY im;
    EXPECT_FALSE(dataSet->GetIMRecord(&im, &status));
    // The object exists but is not connected, because SetCommunication is not called. From here on
    // the value services answer from the data set's own values, with status 1.
    ModuleRoad road(*dataSet, *properties, xmlMsg, &communication);

    // Not locked: every value read-only, the comment too.
    ASSERT_TRUE(dataSet->GetParameter(1, 1, &value, &status));
    ASSERT_EQ(1, status);
    EXPECT_EQ(1, value.bReadOnly);
    T_COMMENT comment;
    ASSERT_TRUE(dataSet->GetComment(&comment));
    EXPECT_EQ(1, comment.bReadOnly);

    VARIANT_BOOL flag = 0;
    ASSERT_TRUE(dataSet->LockDataSet(&flag));
    EXPECT_EQ(-1, flag);
    EXPECT_EQ(1, core->Node(Tag)->locks);
    // Locking again answers true without a second lock at the frame, so the single unlock below
    // brings the frame's count from 1 back to 0.
    ASSERT_TRUE(dataSet->LockDataSet(&flag));
    EXPECT_EQ(1, core->Node(Tag)->locks) << "locked once";
    ASSERT_TRUE(dataSet->GetParameter(1, 1, &value, &status));
    ASSERT_EQ(1, status);
    EXPECT_EQ(0, value.bReadOnly);
    ASSERT_TRUE(dataSet->GetComment(&comment));
    EXPECT_EQ(0, comment.bReadOnly);
    comment.text1 = L"Pump house";
    ASSERT_TRUE(dataSet->SetComment(comment));
    // Reads into the same record, which also overwrites the text just set; the comparison below
    // therefore sees what the data set returns.
    ASSERT_TRUE(dataSet->GetComment(&comment));
    EXPECT_EQ(std::wstring(L"Pump house"), std::wstring(comment.text1.m_str));
    ASSERT_TRUE(dataSet->UnlockDataSet(&flag));
    EXPECT_EQ(-1, flag);
    EXPECT_EQ(0, core->Node(Tag)->locks);

    // Offline the slot reports no link and nothing read.
    T_DTM_STATUS state;
    // A value the call must overwrite: leaving the field untouched would fail the check for 0.
    state.changed = 9;
    ASSERT_TRUE(dataSet->GetSlotState(2001, &state));
    EXPECT_EQ(0, state.changed);
    EXPECT_EQ(0, state.functionState);
    EXPECT_EQ(1, state.connectionState);
    EXPECT_EQ(0, state.diagnosisState);
    // The I&M entry of the slot from the last online read: none yet.
    ASSERT_TRUE(dataSet->GetIMRecord(&im, &status));
    EXPECT_EQ(1, status);

    // The signals with parameters of their own, each named by its tag.
    T_OPTIONAL_TEXT item;
    std::vector<std::wstring> items;
    // The first argument works as a restart flag: 1 begins the list and 0 goes on from the last
    // item. The loop ends when a call fails or delivers an item that is not valid.
    for (BYTE first = 1; dataSet->GetSignalItem(first, &item) && item.valid; first = 0)
        items.push_back(item.text.m_str ? item.text.m_str : L"");
    ASSERT_FALSE(items.empty());
    for (const std::wstring& text : items)
        EXPECT_EQ(0u, text.rfind(L"Signal ", 0)) << text;

    // A signal parameter written as the last of its series: a new change id
    // before, committed after.
    ASSERT_TRUE(dataSet->GetSignalItem(1, &item));
    const ULONG signal = static_cast<ULONG>(item.number);
    // The value is read before it is written, so the write gets a complete record that the data
    // set itself produced.
    ASSERT_TRUE(dataSet->GetSignalParameter(1, 1, signal, &value, &status));
    ASSERT_EQ(1, status);
    ASSERT_TRUE(dataSet->SetSignalParameter(1, signal, value, &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(1u, parent->log.CallsOf(L"getNewChangeID").size());
    EXPECT_EQ(1u, parent->log.CallsOf(L"commitChangeID").size());
    // A signal without parameters of its own has nothing to write.
    EXPECT_TRUE(dataSet->SetSignalParameter(1, 0xFFFFFF, value, &status));
    // Having nothing to write is told through the status alone; the call still returns true.
    // Callers must look at both.
    EXPECT_EQ(2, status);
}

TEST_F(GRTDataSet, SignalsLabelsAndTheOperatingModeOffline)
{
    auto dataSet = Make(AnalogInputs);
    *dataSet->GetSlotField() = 1;
    ASSERT_TRUE(dataSet->ConnectToParent(properties.get()));
    ModuleRoad road(*dataSet, *properties, xmlMsg, &communication);

    // The register/coil text only under an Ethernet central module.
    for (const VARIANT_BOOL ethernet : {VARIANT_BOOL(0), VARIANT_BOOL(-1)}) {
        // Changed between two reads on the same data set, so the register/coil part has to follow
        // the parent's current properties and cannot be fixed when the parent is connected.
        parent->Properties().ethernet = ethernet;
        T_ZV7_VALUE value;
        LONG status = -1;
        ASSERT_TRUE(dataSet->GetSignal(1, 1, &value, &status));
        ASSERT_EQ(1, status);
        // The parent's flag is -1 for true while the record's validity is 1, so the two cannot be
        // compared directly.
        EXPECT_EQ(ethernet ? 1 : 0, value.signal.registerCoil.bValid) << ethernet;
        EXPECT_EQ(ethernet != 0, value.signal.registerCoil.registerCoil.Length() > 0) << ethernet;
    }

    // A signal's tag written and read back.
    T_ZV7_VALUE signal;
    LONG status = -1;
    ASSERT_TRUE(dataSet->GetSignal(1, 1, &signal, &status));
    ASSERT_EQ(1, status);
    signal.signal.tag = L"FT-101";
    ASSERT_TRUE(dataSet->SetSignal(1, signal, &status));
    EXPECT_EQ(1, status);
    T_ZV7_VALUE read;
    // Read into a fresh record, so the expected tag can only come from the data set.
    ASSERT_TRUE(dataSet->GetSignal(1, 1, &read, &status));
    EXPECT_EQ(std::wstring(L"FT-101"), std::wstring(read.signal.tag.m_str));

    // The label: the type number, its picture and the signals' tags.
    T_MODUL_LABEL label;
    ASSERT_TRUE(dataSet->GetModulLabel(0, &label, &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(1, label.valid);
    EXPECT_EQ(1, label.slot);
    ASSERT_GT(label.lineCount, 0);
    EXPECT_LE(label.lineCount, ZV7_LABEL_LINES);
    // A null path becomes an empty text. For that, size() - 4 wraps to a huge number that differs
    // from the result of the failed search, so the suffix check fails instead of a null pointer
    // being read.
    const std::wstring picture = label.metafilePath.m_str ? label.metafilePath.m_str : L"";
    // The picture the label names is the SVG file of its type number.
    EXPECT_EQ(picture.size() - 4, picture.rfind(L".svg")) << picture;
    // The tag written above belongs to the first signal, and that signal fills the first line of
    // the label.
    EXPECT_EQ(std::wstring(L"FT-101"), std::wstring(label.lines[0].text.m_str));

    // Another operating mode: a new change id committed and a save asked for.
    ASSERT_TRUE(dataSet->SetOperationMode(AnalogInputsMode2));
    // The fake parent is new for this test and its log counts from the start, so a count of 1 also
    // shows that the SetSignal call above took no change id.
    EXPECT_EQ(1u, parent->log.CallsOf(L"getNewChangeID").size());
    EXPECT_EQ(1u, parent->log.CallsOf(L"commitChangeID").size());
    T_OPERATION_MODE_ENTRY mode;
    ASSERT_TRUE(dataSet->GetOperationMode(0, &mode, &status));
    EXPECT_EQ(AnalogInputsMode2, mode.modulID);
}

TEST_F(GRTDataSet, OnlineSlotStateFollowsTheParentsTestsAndHandsTheValuesReadOnce)
{
    struct Case {
        const char* name;
        HRESULT stateAnswer;
        VARIANT_BOOL stateFlag;
        VARIANT_BOOL moduleError;
        VARIANT_BOOL offline;
        USHORT consistent;
        LONG functionId;
        LONG availability;
        LONG connection;
        LONG module;
        BYTE valuesRead;
    };
    // The inputs from stateAnswer to consistent set up the fake parent; availability, connection
    // and module are the expected function, connection and diagnosis states. With moduleError at
    // -1 just the diagnosis moves, from 1 to 3. With the central module offline the function state
    // is 0 and the other two are 2. Without an answer the function state stays 2, the connection
    // is 2 and the diagnosis 0.
    const Case cases[] = {
        {"station in order", S_OK, 0, 0, 0, 0xFFFF, 2001, 2, 0, 1, 1},
        {"a function the module does not offer", S_OK, 0, 0, 0, 0xFFFF, 2005, 0, 0, 1, 1},
        {"module reports an error", S_OK, 0, -1, 0, 0xFFFF, 2001, 2, 0, 3, 1},
        {"state test flags the central module", S_OK, -1, 0, 0, 0xFFFF, 2001, 2, 0, 3, 1},
        {"central module offline", S_OK, 0, 0, -1, 0xFFFF, 2001, 0, 2, 2, 0},
        {"central module does not answer", E_FAIL, 0, 0, 0, 0xFFFF, 2001, 2, 2, 0, 0},
        {"station's change id differs", S_OK, 0, 0, 0, 0, 2001, 2, 0, 4, 1},
    };
    auto dataSet = Make(AnalogInputs);
    *dataSet->GetSlotField() = 1;
    ASSERT_TRUE(dataSet->ConnectToParent(properties.get()));
    ModuleRoad road(*dataSet, *properties, xmlMsg, &communication);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value read from the data set's own values sets the flag.
        parent->writeAllowedAnswer = S_OK;
        // The connection is released so that the next read is served from the data set's own
        // values, which is what marks them as read. It is set up again before the parent gets the
        // answers of this case.
        road.communication->ReleaseCommunication();
        T_ZV7_VALUE value;
        LONG status = -1;
        ASSERT_TRUE(dataSet->GetParameter(1, 1, &value, &status));
        ASSERT_EQ(1, status);
        road.communication->SetCommunication();
        parent->writeAllowedAnswer = c.stateAnswer;
        parent->writeAllowed = c.stateFlag;
        parent->moduleError = c.moduleError;
        parent->offline = c.offline;
        parent->changeIdConsistent = c.consistent;
        T_DTM_STATUS state;
        ASSERT_TRUE(dataSet->GetSlotState(c.functionId, &state));
        EXPECT_EQ(c.availability, state.functionState);
        EXPECT_EQ(c.connection, state.connectionState);
        EXPECT_EQ(c.module, state.diagnosisState);
        // In the two cases with connection state 2 the mark is not handed over, although a value
        // was read just before.
        EXPECT_EQ(c.valuesRead, state.changed);
        // Handed once: the next state has nothing read.
        ASSERT_TRUE(dataSet->GetSlotState(c.functionId, &state));
        EXPECT_EQ(0, state.changed);
    }
}

TEST_F(GRTDataSet, OperatingModeChangeAsksToSaveOnlyWhenTheModeChanges)
{
    struct Case {
        const char* name;
        const wchar_t* level;
        LONG mode;
        LONG moduleAfter;
        std::size_t saves;
        std::size_t commits;
        std::size_t refusals;
    };
    // Saves and commits are counted per call: the change to mode 2 gives one of each, setting mode
    // 1 again gives none, and the refused user gets an error message instead.
    const Case cases[] = {
        {"another mode", L"planningEngineer", AnalogInputsMode2, AnalogInputsMode2, 1, 1, 0},
        {"the mode it has", L"planningEngineer", AnalogInputs, AnalogInputs, 0, 0, 0},
        {"a user below the planning engineer", L"maintenance", AnalogInputsMode2, AnalogInputs, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(functions.SetUserInformation(UserInformation(c.level)));
        // Made anew for each case, so every case starts in mode 1 whatever the one before it did.
        auto dataSet = Make(AnalogInputs);
        *dataSet->GetSlotField() = 1;
        ASSERT_TRUE(dataSet->ConnectToParent(properties.get()));
        // The frame's recorder and the parent's log live through all cases. The sequence number
        // and the count taken here let each case see its own events alone.
        const std::uint64_t before = core->Recorder().LastSeq();
        const std::size_t commits = parent->log.CallsOf(L"commitChangeID").size();
        // Returns true in all three cases, also for the refused user. The refusal shows in the
        // unchanged module id and in the frame's error message.
        ASSERT_TRUE(dataSet->SetOperationMode(c.mode));
        EXPECT_EQ(c.moduleAfter, dataSet->GetModuleId());
        EXPECT_EQ(c.commits, parent->log.CallsOf(L"commitChangeID").size() - commits);
        EXPECT_EQ(c.saves, core->Recorder().Count(zv7::frame::FrameEventMatch{"SaveRequest", "", {}}, before));
        if (c.refusals) {
            zv7::frame::FrameEventMatch refused{"OnErrorMessage", "", {{"text", "Current user has no access rights"}}};
            // Waits up to ten seconds for the message, so the test does not depend on it having
            // been recorded when the call returns.
            EXPECT_TRUE(core->Recorder().WaitFor(refused, std::chrono::seconds(10), before).has_value());
        }
    }
}

TEST_F(GRTDataSet, CommentRightsFollowTheUsersLevel)
{
    struct Case {
        const wchar_t* level;
        BYTE readOnly;
        bool stored;
    };
    // The observer sees the comment as read-only and cannot store it; the operator may already
    // write it, although changing the operating mode asks for a planning engineer.
    const Case cases[] = {
        {L"observer", 1, false},
        {L"operator", 0, true},
        {L"planningEngineer", 0, true},
    };
    for (const Case& c : cases) {
        // The level is narrowed character by character, which keeps the text intact because the
        // levels consist of ASCII letters.
        SCOPED_TRACE(std::string(c.level, c.level + std::wcslen(c.level)));
        ASSERT_TRUE(functions.SetUserInformation(UserInformation(c.level)));
        auto dataSet = Make(AnalogInputs);
        VARIANT_BOOL locked = 0;
        // An unlocked data set reports its comment as read-only for everyone. With the lock taken,
        // the flag depends on the user's level alone.
        ASSERT_TRUE(dataSet->LockDataSet(&locked));
        ASSERT_EQ(-1, locked);
        const std::uint64_t before = core->Recorder().LastSeq();
        T_COMMENT comment;
        ASSERT_TRUE(dataSet->GetComment(&comment));
        EXPECT_EQ(c.readOnly, comment.bReadOnly);
        comment.text1 = L"Pump house";
        // Refused rights store nothing but still answer true.
        ASSERT_TRUE(dataSet->SetComment(comment));
        T_COMMENT read;
        ASSERT_TRUE(dataSet->GetComment(&read));
        // A comment that was never stored may come back as a null text, which is treated here as
        // empty.
        EXPECT_EQ(c.stored ? std::wstring(L"Pump house") : std::wstring(),
                  std::wstring(read.text1.m_str ? read.text1.m_str : L""));
        EXPECT_EQ(c.stored ? 1u : 0u,
                  core->Recorder().Count(zv7::frame::FrameEventMatch{"SaveRequest", "", {}}, before));
        if (!c.stored) {
            zv7::frame::FrameEventMatch refused{"OnErrorMessage", "", {{"text", "Current user has no access rights"}}};
            EXPECT_TRUE(core->Recorder().WaitFor(refused, std::chrono::seconds(10), before).has_value());
        }
        // Gives the frame's lock back before the next case makes another data set on the same
        // node.
        ASSERT_TRUE(dataSet->UnlockDataSet(&locked));
    }
}

TEST_F(GRTDataSet, StreamKeepsTheModuleInLayoutTwoAndReadsLayoutOne)
{
    // A data set without its module cannot describe its collections.
    auto empty = Fresh();
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_EQ(E_FAIL, empty->Save(stream, true));

    auto dataSet = Make(AnalogInputs);
    EXPECT_EQ(8u, dataSet->GetChannelCount());
    // This stream is the pattern for the rest of the test: it is loaded back, rewritten as layout
    // 1, and damaged in one place at a time.
    const std::string bytes = Saved(*dataSet);
    ASSERT_GT(bytes.size(), CollectionsAt + ChannelRecords);
    // The length is given because the text begins with zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(std::string("\x00\x00\x00\x02", 4), bytes.substr(0, 4)) << "stream version 0x2000000";
    EXPECT_EQ(Word(2), bytes.substr(LayoutAt, 4)) << "layout 2";
    EXPECT_EQ(Utf16(L"ZV7 GRT ", 520), bytes.substr(NameAt, 520));
    EXPECT_EQ(Word(1), bytes.substr(SlotAt, 4)) << "slot 1";
    EXPECT_EQ(Word(AnalogInputs), bytes.substr(ModuleIdAt, 4));
    EXPECT_EQ(std::string(1000, '\0'), bytes.substr(CommentAt, 1000)) << "an empty comment";

    CGRTParameter loaded(&functions, &language, database, &communication);
    loaded.SetEnvironment(&xmlMsg, properties.get());
    ASSERT_EQ(S_OK, Load(loaded, bytes));
    // Saving the loaded data set must give the same bytes again, which covers the collections as
    // well without naming their fields.
    EXPECT_EQ(bytes, Saved(loaded));

    // Layout 1: texts of the Windows-1252 code page, 260 and 500 bytes.
    auto ansi = [](const std::string& text, std::size_t size) { return text + std::string(size - text.size(), '\0'); };
    // Keeps the version and the collections and replaces just the own data between them. With the
    // shorter texts the collections start at 4 + 4 + 260 + 4 + 4 + 500 = 776 instead of 1536, so
    // the reader must take the field sizes from the layout number.
    const std::string older = bytes.substr(0, LayoutAt) + Word(1) + ansi("GRT K\xFChler", 260) + Word(3) +
                              Word(AnalogInputs) + ansi("Kommentar \xE4", 500) + bytes.substr(CollectionsAt);
    CGRTParameter converted(&functions, &language, database, &communication);
    converted.SetEnvironment(&xmlMsg, properties.get());
    ASSERT_EQ(S_OK, Load(converted, older));
    CComBSTR name;
    converted.CDtmParameter::GetName(std::addressof(name));
    EXPECT_EQ(std::wstring(L"GRT K\u00FChler"), std::wstring(name.m_str));
    EXPECT_EQ(3, *converted.GetSlotField());
    const std::string again = Saved(converted);
    EXPECT_EQ(Word(2), again.substr(LayoutAt, 4)) << "saved again in layout 2";
    // The single byte E4 has become the two bytes E4 00. The text of 11 characters takes 22 bytes,
    // and the rest of the 1000 is zero.
    EXPECT_EQ(Utf16(L"Kommentar \u00E4", 1000), again.substr(CommentAt, 1000));

    // Refused: an unknown layout, and a count of signal-parameter
    // collections that is not the catalogue's. The count follows the
    // process channels' block (its version, then 96 flags).
    const std::string blockVersion("\x00\x00\x00\x01", 4);
    // The count's position depends on the collections in front of it, so it is searched for
    // instead of being computed.
    const std::string count = Word(dataSet->GetSignalParameterCollectionCount());
    std::size_t countAt = std::string::npos;
    // The version bytes may occur in several places. A hit counts only if the expected number
    // stands 100 bytes further on, behind 4 version bytes and 96 flags.
    for (std::size_t at = bytes.find(blockVersion, CollectionsAt); at != std::string::npos;
         at = bytes.find(blockVersion, at + 1))
        if (bytes.compare(at + 100, 4, count) == 0) {
            countAt = at + 100;
            break;
        }
    // Without a position the replacement below would have no valid place in the stream, so the
    // test stops here.
    ASSERT_NE(std::string::npos, countAt);
    struct Case {
        const char* name;
        std::size_t at;
        std::string bytes;
    };
    const Case refused[] = {
        {"layout 3", LayoutAt, Word(3)},
        {"one collection more", countAt, Word(dataSet->GetSignalParameterCollectionCount() + 1)},
        {"slot 17", SlotAt, Word(17)},
    };
    for (const Case& c : refused) {
        std::string broken = bytes;
        // Four bytes replace four bytes, so all later fields keep their places and the refusal is
        // due to the changed number alone.
        broken.replace(c.at, c.bytes.size(), c.bytes);
        CGRTParameter target(&functions, &language, database, &communication);
        target.SetEnvironment(&xmlMsg, properties.get());
        EXPECT_EQ(E_FAIL, Load(target, broken)) << c.name;
    }
}

TEST_F(GRTDataSet, ParameterDocumentSetsTheSlotOnlyToASlotOfTheStation)
{
    auto dataSet = Make(AnalogInputs);
    // Tag and slot come from the same document, and both are looked up again in the document that
    // the data set writes itself.
    EXPECT_EQ(CGRTParameter::ParametersTaken, dataSet->SetParameters(ParameterDocument(L"GRT7", 7)));
    EXPECT_EQ(7, *dataSet->GetSlotField());
    fdttest::DocumentProbe document(Document(*dataSet), L"x-schema:DTMParameterSchema.xml");
    EXPECT_EQ(L"7", document.Attribute(L"//def:MasterSlaveBus", L"busAddress"));
    EXPECT_EQ(L"GRT7", document.Attribute(L"//def:DtmDevice", L"fdt:tag"));
    EXPECT_EQ(8, document.Count(L"//fdt:ChannelReference"));
    for (int channel = 0; channel < 8; ++channel) {
        // XPath counts from 1 and the channels from 0, so ChannelReference[1] must refer to
        // "Channel 0" and ChannelReference[8] to "Channel 7".
        const std::wstring path = L"//fdt:ChannelReference[" + std::to_wstring(channel + 1) + L"]";
        EXPECT_EQ(L"Channel " + std::to_wstring(channel), document.Attribute(path.c_str(), L"idref"));
    }
    EXPECT_EQ(1, document.Count(L"//fdt:DtmVariables[@name='BrenkDtmVariables']"));

    // Both addresses name no slot of the station. The document is refused and slot 7 from the
    // accepted document stays in place.
    for (int address : {0, 17}) {
        EXPECT_EQ(CGRTParameter::ParametersRefused, dataSet->SetParameters(ParameterDocument(L"Other", address)))
            << address;
        EXPECT_EQ(7, *dataSet->GetSlotField()) << address;
    }
    EXPECT_EQ(0, core->Node(Tag)->locks) << "every lock went back to the frame";
}

TEST_F(GRTDataSet, ConfigurationAndParameterBlocksOfTheParent)
{
    auto outputs = Make(AnalogOutputs);
    T_CONFIG_BLOCK block;
    ASSERT_TRUE(outputs->GetConfigBlock(&block));
    EXPECT_EQ(0x21, block.bytes[0]) << "group 2, function mode 1";
    EXPECT_EQ(0x11, block.bytes[1]) << "hardware number 17";
    EXPECT_EQ(0x00, block.bytes[4]);
    EXPECT_EQ(0x01, block.bytes[5]) << "the extended parameter set";

    // Another group changes nothing.
    T_CONFIG_BLOCK other = block;
    // The high half of the byte is the group and the low half the function mode, so 0x52 means
    // group 5 while the output module belongs to group 2.
    other.bytes[0] = 0x52;
    EXPECT_FALSE(outputs->SetConfigBlock(other));
    EXPECT_EQ(AnalogOutputs, outputs->GetModuleId());

    // Bytes that no parameter covers are zero, whatever the caller's
    // buffer held: the module's own parameters and its signals' fill ten.
    T_PARAMETER_BLOCK parameters;
    // A marker in every byte: one that is still there after the call was not written.
    std::fill(std::begin(parameters.bytes), std::end(parameters.bytes), BYTE{0xEE});
    ASSERT_TRUE(outputs->GetParameterBlock(&parameters));
    for (int at = 0; at < ZV7_PARAMETER_BLOCK_BYTES; ++at)
        EXPECT_NE(0xEE, parameters.bytes[at]) << "byte " << at;
    // The first ten bytes carry parameter values and may be anything but the marker; from byte 10
    // to the end the block must be zero.
    for (int at = 10; at < ZV7_PARAMETER_BLOCK_BYTES; ++at)
        EXPECT_EQ(0, parameters.bytes[at]) << "byte " << at;

    // Function mode 2 of the analog input module names its variant.
    auto inputs = Make(AnalogInputs);
    T_CONFIG_BLOCK mode2;
    ASSERT_TRUE(inputs->GetConfigBlock(&mode2));
    // Replaces the function mode and keeps the group: a byte 0x11 becomes 0x12. With the group
    // unchanged the block is accepted and selects the variant.
    mode2.bytes[0] = static_cast<BYTE>((mode2.bytes[0] & 0xF0) | 0x02);
    EXPECT_TRUE(inputs->SetConfigBlock(mode2));
    EXPECT_EQ(AnalogInputsMode2, inputs->GetModuleId());
    EXPECT_EQ(4u, inputs->GetChannelCount()) << "the variant's HART channels";
}

// The module's communication as the factory keeps it, never connected:
// the signal list answers from the collections.
class NoStateChange : public IOnlineState, public IStateTransition {
public:
    bool OnlineStateChanged(LONG) override { return true; }
    bool Transition(LONG) override { return true; }
};

TEST_F(GRTDataSet, SignalListPassesOverASignalWithoutValidSignalPart)
{
    auto dataSet = Make(AnalogInputs);
    *dataSet->GetSlotField() = 4;
    T_SIGNAL_LIST_ENTRY entry;
    // Starts as true so that the false expected below must have been written by the call. The call
    // itself succeeds even though it delivers nothing.
    VARIANT_BOOL delivered = VARIANT_TRUE;
    ASSERT_TRUE(dataSet->GetSignalListEntry(-1, &entry, &delivered));
    EXPECT_EQ(VARIANT_FALSE, delivered) << "nothing without the module's communication";

    NoStateChange state;
    CGRTCommunication module(nullptr, dataSet.get(), &xmlMsg, properties.get(), &state, &state);
    communication = &module;
    // Clears the field on every way out, also when an ASSERT leaves the test early. It is declared
    // after the communication object and so runs before that object is destroyed.
    struct Unhook {
        CGRTCommunication*& field;
        ~Unhook() { field = nullptr; }
    } unhook{communication};
    // The third signal of the module has no signal part the station knows.
    CZV7ValueCollection* signals = dataSet->GetSignalCollection();
    ASSERT_NE(nullptr, signals);
    const int count = signals->GetValueCount();
    // At least four signals are needed, so that with the third made invalid there is still one
    // behind it to show that the list goes on.
    ASSERT_GE(count, 4);
    LONG third = 0;
    T_ZV7_VALUE value;
    // Positions count from 0, so 2 is the third signal. The collection is addressed by the
    // signal's number, which has to be fetched from the catalogue first.
    ASSERT_TRUE(database->getSignalNumber(AnalogInputs, 2, &third));
    ASSERT_TRUE(signals->GetValue(third, &value));
    value.signal.bValid = 0;
    ASSERT_TRUE(signals->SetValue(third, value));

    // Runs one step past the last signal to see the end of the list. The argument -1 starts the
    // list, and 0 asks for the next entry.
    for (int position = 0; position <= count; ++position) {
        entry = T_SIGNAL_LIST_ENTRY();
        delivered = VARIANT_FALSE;
        ASSERT_TRUE(dataSet->GetSignalListEntry(position == 0 ? -1 : 0, &entry, &delivered)) << position;
        // The invalid signal and the end both give a successful call with nothing delivered. The
        // position still moves on, since the next call delivers signal 3, so a caller must not
        // take the first empty answer for the end.
        if (position == 2 || position == count) {
            EXPECT_EQ(VARIANT_FALSE, delivered) << position;
            continue;
        }
        ASSERT_EQ(VARIANT_TRUE, delivered) << position;
        // The entry carries the signal's position within the module, which is why the number for
        // the collection is looked up separately.
        EXPECT_EQ(position, entry.signal);
        EXPECT_EQ(4, entry.module) << "the slot";
        LONG handle = 0;
        ASSERT_TRUE(database->getSignalNumber(AnalogInputs, position, &handle));
        ASSERT_TRUE(signals->GetValue(handle, &value));
        EXPECT_EQ(std::wstring(value.signal.tag.m_str), std::wstring(entry.tag.m_str)) << position;
        EXPECT_EQ(std::wstring(value.signal.unit.m_str), std::wstring(entry.unit.m_str)) << position;
    }

    // A first call starts the list again.
    ASSERT_TRUE(dataSet->GetSignalListEntry(-1, &entry, &delivered));
    EXPECT_EQ(VARIANT_TRUE, delivered);
    EXPECT_EQ(0, entry.signal);
}

TEST_F(GRTDataSet, RecordsWithTheParentsAnswers)
{
    auto dataSet = Make(AnalogInputs);
    *dataSet->GetSlotField() = 3;
    ASSERT_TRUE(dataSet->ConnectToParent(properties.get()));
    T_DEVICE_INFO info;
    ASSERT_TRUE(dataSet->GetDeviceInformation(&info));
    // The two blanks are intended: the default name ends with a blank of its own, and the slot
    // text adds another.
    EXPECT_EQ(std::wstring(L"ZV7 GRT  (Slot 3)"), std::wstring(info.name.m_str));
    EXPECT_EQ(std::wstring(L"KPX1"), std::wstring(info.variant.m_str)) << "the parent's device name";
    EXPECT_EQ(1, info.flag);

    T_MODUL_RECORD module;
    LONG status = 0;
    ASSERT_TRUE(dataSet->GetModuleInformation(0, &module, &status));
    EXPECT_EQ(CGRTParameter::StatusDelivered, status);
    EXPECT_EQ(3, module.moduleId) << "the slot";
    EXPECT_EQ(1, module.flags[1]) << "group 1";

    auto unknown = Fresh();
    // A data set without a module still returns true. The failure is told by the status, with zero
    // as value and "ERROR" as type number, so the reused record does not keep the previous answer
    // in these fields.
    ASSERT_TRUE(unknown->GetModuleInformation(0, &module, &status));
    EXPECT_EQ(CGRTParameter::StatusFailed, status);
    EXPECT_EQ(0, module.value1);
    EXPECT_EQ(std::wstring(L"ERROR"), std::wstring(module.typeNumber.m_str));

    // Without the data-set lock the operating modes list the current one only.
    T_OPERATION_MODE_ENTRY mode;
    ASSERT_TRUE(dataSet->GetOperationMode(0, &mode, &status));
    EXPECT_EQ(CGRTParameter::StatusDelivered, status);
    EXPECT_EQ(AnalogInputs, mode.modulID);
    // The first argument is the position in the list. The module has a second mode, so the end at
    // position 1 shows that it is left out.
    ASSERT_TRUE(dataSet->GetOperationMode(1, &mode, &status));
    EXPECT_EQ(CGRTParameter::StatusEnd, status);
}

TEST_F(GRTDataSet, DocumentationPartsAndIdentificationOfTheModes)
{
    auto dataSet = Make(AnalogInputs);
    const ULONG signals = dataSet->GetSignalParameterCollectionCount();
    ASSERT_GT(signals, 0u);
    T_VERSION_INFO version;
    version.name = L"GatewayDTM ZV7 GRT";
    CComBSTR whole;
    // Hands over the raw string pointer, so the text returned becomes the property of the wrapper,
    // which must be empty before the call.
    ASSERT_TRUE(dataSet->GetDocumentation(CGRTParameter::WholeDocumentation, version, &whole.m_str));
    fdttest::DocumentProbe document(whole, L"x-schema:DTMDocumentationSchema.xml");
    std::vector<std::wstring> titles = {L"About GRT",     L"Signale/Diagnosen GRT",
                                        L"Parameter GRT", L"Identification and Maintenance",
                                        L"Kommentar GRT", L"Anschl\u00FCsse GRT"};
    // Six fixed parts are followed by one part per signal-parameter collection, all with the same
    // title. With two collections, for example, eight parts are expected.
    titles.insert(titles.end(), signals, L"Parameter Signal");
    ASSERT_EQ(static_cast<long>(titles.size()), document.Count(L"//def:DocumentVariable[@fdt:name='']"));
    for (std::size_t part = 0; part < titles.size(); ++part) {
        // The brackets make the index count over the whole document; without them it would count
        // anew below each parent element.
        const std::wstring path = L"(//def:DocumentVariable[@fdt:name=''])[" + std::to_wstring(part + 1) + L"]";
        EXPECT_EQ(titles[part], document.Attribute(path.c_str(), L"fdt:display")) << part;
    }

    CComBSTR past;
    // Signal parts are numbered from FirstSignalFunction, so adding the number of signals gives
    // the first one that does not exist. Asking for it succeeds and yields a document without
    // variables.
    ASSERT_TRUE(dataSet->GetDocumentation(CGRTParameter::FirstSignalFunction + static_cast<LONG>(signals), version,
                                          &past.m_str));
    EXPECT_EQ(0, fdttest::DocumentProbe(past, L"x-schema:DTMDocumentationSchema.xml").Count(L"//def:DocumentVariable"));

    CComBSTR identification;
    // The request names device type 1 alone, yet the answer must list both operating modes of that
    // module.
    ASSERT_TRUE(dataSet->GetDeviceIdentificationInformation(
        L"<FDT xmlns='x-schema:TypeRequestSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<fdt:DtmDeviceType deviceTypeInformation=';' subDeviceType='1' manufacturerId='158' deviceTypeId='1'/></FDT>",
        std::addressof(identification)));
    const std::wstring text(identification.m_str);
    EXPECT_NE(std::wstring::npos, text.find(L"3B0709A4-037D-4d97-AA7F-29145B95CEC2")) << text;
    fdttest::DocumentProbe modes(identification, L"x-schema:FDTProfibusDeviceTypeIdentSchema.xml");
    ASSERT_EQ(2, modes.Count(L"//def:DeviceIdentifications/*")) << text;
    EXPECT_EQ(L"1", modes.Attribute(L"(//def:IdTypeID)[1]", L"profibusident:identNumber")) << "the modes' module ids";
    EXPECT_EQ(L"2", modes.Attribute(L"(//def:IdTypeID)[2]", L"profibusident:identNumber"));
}

TEST_F(GRTDataSet, DeviceTypesOfTheCatalogueWithTheirBuses)
{
    CGRTInformation information(L"1.0", L"2026-12-17", database, &language);
    std::vector<std::pair<ULONG, LONG>> types;
    T_DEVICE_TYPE_INFO info;
    // As with the other lists, 1 starts and 0 continues; the false answer after the last device
    // type ends the loop.
    for (BYTE first = 1; information.GetInformation(first, &info); first = 0) {
        EXPECT_EQ(CGRTParameter::ProtocolStationBus, info.requiredProtocol);
        types.emplace_back(info.deviceTypeId, info.supportedProtocol);
    }
    // Each pair is a device type id with its supported protocol, in the order of delivery. Id 2
    // does not appear: it is the second mode of module 1 and not a device type of its own.
    const std::vector<std::pair<ULONG, LONG>> expected = {{1, 2}, {3, 2}, {4, 0}, {6, 0}, {7, 0}};
    EXPECT_EQ(expected, types);
    ASSERT_TRUE(information.GetInformation(1, &info)) << "a first call starts again";
    EXPECT_EQ(1u, info.deviceTypeId);
}

}  // namespace
