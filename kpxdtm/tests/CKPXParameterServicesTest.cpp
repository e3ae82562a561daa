// What the central module's pages and I/O-module DTMs ask of the data set,
// with the station simulator on loopback: the status codes of the online
// reads before the station's first diagnosis, catalogue lists, HART live
// list and I&M data, the data set's one frame lock shared with an upload,
// the station state of getStatus, and the diagnosis documents.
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
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "dtmcore/T_IM_LIST_ENTRY.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zv7::frame::CFrameCore;
using zv7::frame::FrameEventMatch;
using zv7sim::E_SIM_CHANNEL;

// Catalogue ids of the two central-module variants; InitNewDeviceType makes the data set one or
// the other. SetUp takes the Ethernet one, and the choice-parameter test replaces it.
constexpr LONG EthernetModule = 30;
constexpr LONG ProfibusModule = 29;
const wchar_t* const Tag = L"KPX1";
constexpr DWORD Loopback = 0x7F000001;

// Fixture for one data set with a real database server and a recording frame. After SetUp the
// communication pointer is null. A test can leave it so, call Offline() for a communication object
// that is not connected, or call Connect() for a running simulator. The status codes expected
// below depend on which of the three it chose.
class KPXServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        // The idle timeout set above has to be in the environment before the server is spawned,
        // since a child process inherits the environment at its start. If an ASSERT here fails,
        // the test body is skipped but TearDown still runs, so it has to cope with members that
        // were not made yet.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
        ASSERT_TRUE(core->AddFakeNode(Tag, nullptr));
        properties = std::make_unique<CDtmProperties>(core->Container(Tag), CComBSTR(Tag));
        functions.SetEnvironment(&xmlMsg, properties.get());
        ASSERT_TRUE(functions.SetUserInformation(
            CComBSTR(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='Plant' "
                     L"userName='Ann' userLevel='planningEngineer' oemService='false' administrator='false'/></FDT>")));
        language.SetProperties(properties.get());
        dataSet = std::make_unique<CKPXParameter>(&functions, &language, database);
        dataSet->SetEnvironment(&xmlMsg, properties.get());
        ASSERT_EQ(S_OK, dataSet->InitNew());
        ASSERT_TRUE(dataSet->InitNewDeviceType(DTMDeviceTypeElement(EthernetModule)));
        // The data set gets the address of the pointer, not its value. That is why Connect and
        // Offline can run after SetUp and still reach the data set by a plain assignment to
        // communication.
        dataSet->SetCommunicationHolder(&communication);
    }
    void TearDown() override
    {
        if (comm) {
            dataSet->ResetOnlineData();
            comm->StopThreads();
            comm->ReleaseCommunication();
            comm->StopThreads();  // the release's abort ends before the object goes
        }
        // The pointer is cleared before the object is destroyed, so the data set cannot find a
        // dangling address through the holder. The object goes before the data set because it was
        // built with a raw pointer to it. The database proxy goes before CoUninitialize, as it
        // reaches its server over COM.
        communication = nullptr;
        comm.reset();
        dataSet.reset();
        simulator.Stop();
        database.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    void Connect()
    {
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
        // Both ports are given as 0 and read back with GetPort below, so the test does not depend
        // on fixed port numbers being free.
        ASSERT_EQ(0, simulator.Start(0, 0));
        *dataSet->GetBusAddressField() = Loopback;
        comm = std::make_unique<CKPXCommunicationEthernet>(
            nullptr, dataSet.get(), &xmlMsg, nullptr, nullptr, nullptr, nullptr, dataSet->GetBusAddressField(),
            simulator.GetPort(E_SIM_CHANNEL::Servicebus), simulator.GetPort(E_SIM_CHANNEL::Hart), &language);
        // The object is published in communication after SetCommunication has succeeded. Cyclic
        // reading is still off then: a test that needs the station's diagnosis calls
        // StartCyclicRead itself.
        ASSERT_TRUE(comm->SetCommunication());
        communication = comm.get();
    }
    // The communication object as the factory makes it, the frame not yet
    // having set the communication: the data set works offline.
    void Offline()
    {
        // The ports may be 0 because nothing is connected here. The presence of the object
        // matters: with it ReadParameterValue delivers the stored value with status 1, while
        // without a communication object the same call answers 2.
        comm = std::make_unique<CKPXCommunicationEthernet>(nullptr, dataSet.get(), &xmlMsg, nullptr, nullptr, nullptr,
                                                           nullptr, dataSet->GetBusAddressField(), 0, 0, &language);
        communication = comm.get();
    }
    USHORT ChangeId()
    {
        USHORT id = 0;
        EXPECT_TRUE(dataSet->GetChangeIdKeeper()->GetChangeId(&id));
        return id;
    }
    // The station's first diagnosis answer, within a bound.
    bool WaitReady()
    {
        // 400 rounds of 25 ms give the station about 10 seconds. The state is asked once more
        // after the loop, so an answer that came during the last sleep still counts.
        for (int i = 0; i < 400 && !dataSet->IsStationReady(); ++i)
            std::this_thread::sleep_for(25ms);
        return dataSet->IsStationReady();
    }
    // Counts by method name alone. The recorder keeps what happened since the core was created, so
    // a test interested in one step compares the count before and after it.
    std::size_t Count(const std::string& method) { return core->Recorder().Count(FrameEventMatch{method, "", {}}); }

    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    std::shared_ptr<CFrameCore> core = CFrameCore::Create();
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    std::unique_ptr<CDtmProperties> properties;
    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::unique_ptr<CKPXCommunicationEthernet> comm;
    CKPXCommunication* communication = nullptr;
    std::unique_ptr<CKPXParameter> dataSet;
};

// The communication pointer stays null here. The online services still return TRUE, since the call
// itself was answered; the reason stands in the status or error argument, so both have to be
// checked. The arguments start at -1 to show that they were written.
TEST_F(KPXServices, WithoutTheStationEveryOnlineServiceSaysSo)
{
    T_ZV7_VALUE value;
    LONG status = -1;
    EXPECT_TRUE(dataSet->ReadParameterValue(1, 0, &value, &status));
    EXPECT_EQ(2, status);
    LONG error = -1;
    T_IF_HLL_DATA liveList{};
    EXPECT_TRUE(dataSet->GetHartLiveList(1, 1, &error, &liveList));
    EXPECT_EQ(E_ZV7_NOT_ONLINE, error);
    T_IM_LIST_ENTRY entry;
    EXPECT_TRUE(dataSet->GetIMData(1, 0, &error, &entry));
    EXPECT_EQ(E_ZV7_NOT_ONLINE, error);
    T_DTM_STATUS state;
    ASSERT_TRUE(dataSet->GetStatus(1001, &state));
    EXPECT_EQ(1, state.connectionState);
    EXPECT_EQ(0, state.diagnosisState);
    T_COMPARE_TEXT compare;
    ASSERT_TRUE(dataSet->GetSlotCompareResult(1, &compare));
    EXPECT_STREQ(L"Device is offline", compare.message.m_str);
    VARIANT_BOOL offline = VARIANT_FALSE;
    EXPECT_EQ(S_OK, dataSet->IsOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);

    // Catalogue lists: nothing at position 0 is a failure, past the end the end.
    T_CHOICE_ENTRY choice;
    EXPECT_TRUE(dataSet->GetChoiceInformation(0, -12345, &choice, &status));
    EXPECT_EQ(2, status);
    T_OPERATION_MODE_ENTRY mode;
    ULONG position = 0;
    // Reads on as long as entries are delivered (status 1), so position ends as the number of
    // operation modes. The bound of 100 keeps a list without an end from hanging the test; status
    // would then still be 1 and the check for 4, the end of the list, would fail.
    while (dataSet->GetOperationMode(position, &mode, &status) && status == 1 && position < 100)
        ++position;
    EXPECT_LT(0u, position);
    EXPECT_EQ(4, status);

    // The online compare without the station is the communication-error form.
    CComBSTR document;
    ASSERT_TRUE(dataSet->GetOnlineCompareDocument(std::addressof(document)));
    const std::string text = zv7::com::WideToUtf8(document.m_str);
    EXPECT_NE(std::string::npos, text.find("noConnection")) << text;
    // The PROFIBUS identity whatever the request asks.
    CComBSTR identity;
    // The data set is the Ethernet variant and the request carries the ids 1, 2 and 3, yet the
    // answer is expected to name the central module's own PROFIBUS ident number.
    ASSERT_TRUE(dataSet->GetDeviceIdentification(
        CComBSTR(L"<FDT xmlns='x-schema:TypeRequestSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                 L"<fdt:DtmDeviceType deviceTypeInformation='' manufacturerId='1' deviceTypeId='2' "
                 L"subDeviceType='3'/></FDT>"),
        std::addressof(identity)))
        << "request refused";
    const std::string ident = zv7::com::WideToUtf8(identity.m_str);
    // The DP form names the ident number (hexadecimal) under the DP/V1 protocol.
    EXPECT_NE(std::string::npos, ident.find("identNumber=\"049a\"")) << ident;
    EXPECT_NE(std::string::npos, ident.find("036D1499-387B-11D4-86E1-00E0987270B9")) << ident;
}

// The station is connected, but without StartCyclicRead no diagnosis arrives. Status 3 then means
// wait, in contrast to 2 without a communication object and 1 for a delivered value.
TEST_F(KPXServices, BeforeTheFirstDiagnosisParametersAreBusyAndSignalsAskForTheChangeId)
{
    Connect();
    T_ZV7_VALUE value;
    LONG status = -1;
    EXPECT_TRUE(dataSet->ReadParameterValue(1, 0, &value, &status));
    EXPECT_EQ(3, status);
    // Without cyclic reading there is no station id to differ from: the
    // signals wait for the station as well.
    EXPECT_TRUE(dataSet->ReadSignalValue(1, 0, &value, &status));
    EXPECT_EQ(3, status);
    // Online, the offline compare is refused with its text.
    VARIANT_BOOL equal = VARIANT_TRUE;
    // The refusal is not an error code: Compare returns S_OK, sets the result to FALSE and sends
    // its text to the frame, where the test waits up to 5 seconds for it.
    EXPECT_EQ(S_OK, dataSet->Compare(&equal));
    EXPECT_EQ(VARIANT_FALSE, equal);
    EXPECT_TRUE(core->Recorder().WaitFor(FrameEventMatch{"OnErrorMessage", "", {{"text", "Device is Online"}}}, 5s));
    // HART live list: slot 0 has none.
    LONG error = -1;
    T_IF_HLL_DATA liveList{};
    EXPECT_TRUE(dataSet->GetHartLiveList(1, 0, &error, &liveList));
    EXPECT_EQ(E_ZV7_ABORTED, error);
}

TEST_F(KPXServices, IMDataComesEntryByEntry)
{
    Connect();
    LONG error = -1;
    T_IM_LIST_ENTRY entry;
    std::vector<LONG> indexes;
    BYTE first = 1;
    // The first argument 1 starts the list and 0 asks for the next entry. It stays 1 until an
    // entry has arrived, so a station that has not answered yet is asked from the start again
    // after 25 ms. The loop ends with 18 entries; a return of FALSE ends it early, and the size
    // check below reports that.
    for (int tries = 0; tries < 400 && indexes.size() < 18; ++tries) {
        if (!dataSet->GetIMData(first, 0, &error, &entry))
            break;
        if (error == E_ZV7_OK && entry.valid == 1) {
            indexes.push_back(entry.index);
            first = 0;
        } else {
            std::this_thread::sleep_for(25ms);
        }
    }
    ASSERT_EQ(18u, indexes.size());
    for (LONG i = 0; i < 18; ++i)
        EXPECT_EQ(i, indexes[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(dataSet->GetIMData(1, 18, &error, &entry)) << "slots end at 17";

    // The documentation's table shows what was read, one row per entry.
    const T_VERSION_INFO version{CComBSTR(L"DTM"), CComBSTR(L"BRENK"), CComBSTR(L"1.0"), CComBSTR(L"2026-12-17")};
    CComBSTR table;
    ASSERT_TRUE(dataSet->GetDocumentation(1005, version, &table));
    const std::wstring text(table.m_str);
    std::size_t rows = 0;
    // The space at the end of the search text keeps longer element names with the same beginning
    // from being counted.
    for (std::size_t at = text.find(L"<DocumentVariable "); at != std::wstring::npos;
         at = text.find(L"<DocumentVariable ", at + 1))
        ++rows;
    EXPECT_EQ(18u, rows);
}

TEST_F(KPXServices, OneFrameLockServesThePageAndTheUpload)
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    // Two locks in a row are both granted, but the frame sees only the first: its count for the
    // node stays at 1.
    ASSERT_TRUE(dataSet->LockDataSet(&answer));
    EXPECT_EQ(VARIANT_TRUE, answer);
    ASSERT_TRUE(dataSet->LockDataSet(&answer));
    EXPECT_EQ(VARIANT_TRUE, answer);
    EXPECT_EQ(1, core->Node(Tag)->locks);

    Connect();
    const CComBSTR id(core->NewInvokeId(Tag).c_str());
    ASSERT_EQ(S_OK, dataSet->UploadRequest(id, CComBSTR(L"FDT"), &answer));
    ASSERT_EQ(VARIANT_TRUE, answer);
    // The invoke id ties the finishing event to this upload, which may still be running after
    // UploadRequest has returned.
    ASSERT_TRUE(core->Recorder().WaitFor(
        FrameEventMatch{"OnUploadFinished", "", {{"invokeId", zv7::com::WideToUtf8(id.m_str)}}}, 20s));
    EXPECT_EQ(1, core->Node(Tag)->locks) << "the page still holds it";
    EXPECT_EQ(0u, Count("UnlockDataSet"));

    // The upload's own locking stayed inside the data set. Two unlocks answer the two locks above,
    // and over the whole test the frame is asked once to lock and once to unlock.
    ASSERT_TRUE(dataSet->UnlockDataSet(&answer));
    EXPECT_EQ(VARIANT_TRUE, answer);
    ASSERT_TRUE(dataSet->UnlockDataSet(&answer));
    EXPECT_EQ(VARIANT_TRUE, answer);
    EXPECT_EQ(0, core->Node(Tag)->locks);
    EXPECT_EQ(1u, Count("LockDataSet"));
    EXPECT_EQ(1u, Count("UnlockDataSet"));
}

TEST_F(KPXServices, StatusFollowsTheLinkAndTheStation)
{
    // Each status read as one record "step function: changed function
    // connection diagnosis", compared with the golden file at the end.
    std::string records;
    T_DTM_STATUS state;
    // The state is cleared before the read, so a field that the data set leaves alone shows its
    // default and not the value of the step before. Without a connection the line for function
    // 1001 ends in "1 0", the connection and diagnosis state.
    auto record = [&](const char* step, LONG function) {
        state = T_DTM_STATUS{};
        ASSERT_TRUE(dataSet->GetStatus(function, &state)) << step;
        records += std::string(step) + " " + std::to_string(function) + ": " + std::to_string(state.changed) + " " +
                   std::to_string(state.functionState) + " " + std::to_string(state.connectionState) + " " +
                   std::to_string(state.diagnosisState) + "\n";
    };
    // The device status: "ok" (0) only with a diagnosis over a good link, else "error" (2).
    auto deviceStatus = [&] {
        CComBSTR document;
        EXPECT_EQ(S_OK, dataSet->GetDeviceStatusDocument(std::addressof(document)));
        const std::wstring text = document.m_str ? document.m_str : L"";
        // If neither flag is found, the whole document is returned, so that the failing comparison
        // shows it.
        for (const wchar_t* flag : {L"ok", L"error"})
            if (text.find(std::wstring(L"statusFlag=\"") + flag + L"\"") != std::wstring::npos)
                return std::wstring(flag);
        return text;
    };
    record("offline", 1001);
    EXPECT_EQ(L"error", deviceStatus());
    Connect();
    record("set-no-diagnosis", 1001);
    EXPECT_EQ(L"error", deviceStatus());
    // The fault is set and taken back around one record. It has to be cleared before cyclic
    // reading starts, as the steps below describe a good link.
    dataSet->SetCommunicationFault(true);
    record("link-fault", 1001);
    dataSet->SetCommunicationFault(false);

    ASSERT_TRUE(dataSet->StartCyclicRead(1));
    ASSERT_TRUE(WaitReady());
    T_KPX_DIAGNOSIS diagnosis;
    LONG status = 0;
    // Being ready and delivering a diagnosis record are asked separately, so the test waits up to
    // 10 seconds more for status 1.
    for (int i = 0; i < 400 && status != 1; ++i) {
        dataSet->ReadKpxDiagnosis(&diagnosis, &status);
        if (status != 1)
            std::this_thread::sleep_for(25ms);
    }
    ASSERT_EQ(1, status);
    // Project and station at change id 1; slot 5 reports an error.
    record("station-read", 1001);
    // The first read took the new-data flag.
    record("offline-function", 1000);

    // A change the station has not got: the project's id differs, and the
    // signals ask for it before anything else.
    LONG id = 0;
    ASSERT_EQ(S_OK, dataSet->GetNewChangeID(0, &id));
    // 0xFFFF keeps the new id, where 0 would roll it back. The station still has id 1, so the two
    // differ and ReadSignalValue answers status 0 instead of delivering a value.
    ASSERT_EQ(S_OK, dataSet->CommitChangeID(0xFFFF));
    record("change-id-differs", 1001);
    T_ZV7_VALUE value;
    EXPECT_TRUE(dataSet->ReadSignalValue(1, 0, &value, &status));
    EXPECT_EQ(0, status);
    std::ifstream golden(ZV7_SOURCE_ROOT "/kpxdtm/tests/golden/status-records.txt");
    ASSERT_TRUE(golden.good());
    std::stringstream expected;
    expected << golden.rdbuf();
    // The records are compared as one text, so the names, order and number of the steps must match
    // the golden file; changing any of them means changing that file too.
    EXPECT_EQ(expected.str(), records);

    // The device status of a good link with a diagnosis.
    EXPECT_EQ(L"ok", deviceStatus());
    EXPECT_TRUE(dataSet->ResetOnlineData());
    EXPECT_FALSE(dataSet->IsStationReady());
}

TEST_F(KPXServices, OfflineParameterSetIsAuditedAndEndsWithANewChangeId)
{
    Offline();
    T_ZV7_VALUE value;
    LONG status = -1;
    ASSERT_TRUE(dataSet->ReadParameterValue(1, 0, &value, &status));
    ASSERT_EQ(1, status);
    T_ZV7_VALUE changed = value;
    CComVariant watchdog(750L);
    // The new value is brought to the variant type the data set delivered, so the write differs
    // from the read in the number alone.
    ASSERT_EQ(S_OK, watchdog.ChangeType(value.value.vValue.vt));
    changed.value.vValue = watchdog;
    const USHORT before = ChangeId();

    // The last value of a set: written into the data set, reported to the
    // frame's audit trail as one event, the new change id committed.
    ASSERT_TRUE(dataSet->WriteParameterValue(1, changed, &status));
    EXPECT_EQ(1, status);
    EXPECT_NE(before, ChangeId());
    EXPECT_EQ(1u, Count("Begin"));
    EXPECT_EQ(1u, Count("AddEvent"));
    EXPECT_EQ(1u, Count("End"));
    const auto event = core->Recorder().Find(FrameEventMatch{"AddEvent", "", {}});
    ASSERT_TRUE(event.has_value());
    const std::string audit = event->Arg("document");
    EXPECT_NE(std::string::npos, audit.find("500")) << "the old value, " << audit;
    EXPECT_NE(std::string::npos, audit.find("750")) << "the new value, " << audit;
    T_ZV7_VALUE read;
    ASSERT_TRUE(dataSet->ReadParameterValue(1, 0, &read, &status));
    CComVariant stored(read.value.vValue);
    ASSERT_EQ(S_OK, stored.ChangeType(VT_I4));
    EXPECT_EQ(750, stored.lVal);

    // Refused (a user without the right) or failed (a value the data set
    // does not hold): nothing reported, the change id as it was.
    const USHORT after = ChangeId();
    T_ZV7_VALUE unknown = changed;
    unknown.handle = 999999;
    ASSERT_TRUE(dataSet->WriteParameterValue(1, unknown, &status));
    EXPECT_EQ(2, status);
    ASSERT_TRUE(functions.SetUserInformation(
        CComBSTR(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='Plant' "
                 L"userName='Bo' userLevel='observer' oemService='false' administrator='false'/></FDT>")));
    // The same value was accepted above; now the user level alone makes the difference.
    ASSERT_TRUE(dataSet->WriteParameterValue(1, changed, &status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(after, ChangeId());
    EXPECT_EQ(1u, Count("AddEvent"));
    // A signal the module does not have: refused, no save asked, no change id.
    const std::size_t saves = Count("SaveRequest");
    ASSERT_TRUE(dataSet->WriteSignalValue(1, unknown, &status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(saves, Count("SaveRequest"));
    EXPECT_EQ(after, ChangeId());
}

TEST_F(KPXServices, AChoiceParameterIsAuditedWithTheTextsOfItsTwoEntriesInTheUsersLanguage)
{
    // The PROFIBUS central module, whose redundancy is a choice.
    dataSet = std::make_unique<CKPXParameter>(&functions, &language, database);
    dataSet->SetEnvironment(&xmlMsg, properties.get());
    ASSERT_EQ(S_OK, dataSet->InitNew());
    ASSERT_TRUE(dataSet->InitNewDeviceType(DTMDeviceTypeElement(ProfibusModule)));
    dataSet->SetCommunicationHolder(&communication);
    Offline();
    T_ZV7_VALUE value;
    LONG status = -1;
    bool found = false;
    // Walks the parameters, 1 for the first and 0 for the next, and stops at the first one with a
    // choice. After the loop value still holds that parameter and is the base of the writes below.
    for (BYTE first = 1; !found && dataSet->ReadParameterValue(first, 0, &value, &status) && status == 1; first = 0)
        found = value.choice.bValid != 0;
    ASSERT_TRUE(found) << "the module has a choice parameter";
    T_ZV7_CHOICE entry;
    ULONG other = 0;
    // The variable other is result and stop flag at once: 0 means that no different entry has been
    // found yet.
    for (ULONG position = 0;
         !other && database->getChoiceInformation(static_cast<LONG>(value.choice.uChoicelistHandle),
                                                  E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, position, &entry);
         ++position)
        if (entry.uChoiceHandle != value.choice.uCurrentChoiceHandle)
            other = entry.uChoiceHandle;
    ASSERT_NE(0u, other) << "the choice list has a second entry";

    struct Case {
        BYTE language;
        E_IF_BRENK_LANGUAGE_INDEX index;
    };
    const Case cases[] = {{ILanguageResources::German, E_IF_BRENK_LANGUAGE_INDEX_GERMAN},
                          {ILanguageResources::English, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH}};
    // The two passes write there and back: the first changes from the current entry to the other
    // one, and the swap at the end lets the second change back. So both writes are real changes
    // with an old and a new text.
    ULONG from = value.choice.uCurrentChoiceHandle;
    ULONG to = other;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        language.SetLanguage(c.language);
        LONG fromRaw = 0;
        LONG toRaw = 0;
        CComBSTR fromText;
        CComBSTR toText;
        ASSERT_TRUE(database->getAllowedValueInformation(static_cast<LONG>(from), c.index, &fromRaw, fromText));
        ASSERT_TRUE(database->getAllowedValueInformation(static_cast<LONG>(to), c.index, &toRaw, toText));
        // An empty text would let the quoted search below succeed on any empty attribute.
        ASSERT_GT(fromText.Length(), 0u);
        ASSERT_GT(toText.Length(), 0u);
        // The choice handle, its text and the raw value describe the same entry, so they are
        // changed together.
        T_ZV7_VALUE changed = value;
        changed.choice.uCurrentChoiceHandle = to;
        changed.choice.currentChoiceString = toText;
        CComVariant raw(toRaw);
        ASSERT_EQ(S_OK, raw.ChangeType(value.value.vValue.vt));
        changed.value.vValue = raw;
        const std::size_t events = Count("AddEvent");
        ASSERT_TRUE(dataSet->WriteParameterValue(1, changed, &status));
        ASSERT_EQ(1, status);
        ASSERT_EQ(events + 1, Count("AddEvent"));
        // The last event is the one of this pass; the recorder still holds the earlier ones.
        const std::string audit = core->Recorder().FindAll(FrameEventMatch{"AddEvent", "", {}}).back().Arg("document");
        const std::string oldText = zv7::com::WideToUtf8(fromText.m_str);
        const std::string newText = zv7::com::WideToUtf8(toText.m_str);
        EXPECT_NE(std::string::npos, audit.find("\"" + oldText + "\"")) << "the old entry, " << audit;
        EXPECT_NE(std::string::npos, audit.find("\"" + newText + "\"")) << "the new entry, " << audit;
        value = changed;
        std::swap(from, to);
    }

    // An observer's write is refused in the user's language.
    ASSERT_TRUE(functions.SetUserInformation(
        CComBSTR(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='Plant' "
                 L"userName='Bo' userLevel='observer' oemService='false' administrator='false'/></FDT>")));
    language.SetLanguage(ILanguageResources::German);
    // Taken before the write, so that WaitFor accepts later events alone.
    const std::uint64_t before = core->Recorder().LastSeq();
    ASSERT_TRUE(dataSet->WriteParameterValue(1, value, &status));
    EXPECT_EQ(2, status);
    const FrameEventMatch refused{"OnErrorMessage", "", {{"text", "Fehlende Nutzerrechte f\u00fcr diese Aktion"}}};
    EXPECT_TRUE(core->Recorder().WaitFor(refused, std::chrono::seconds(10), before).has_value());
}

}  // namespace
