// The DTMs' database client against the real server program: what it reads
// equals what the queries answer in this process, and without a server
// every wrapper answers false and nothing throws.
#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "hwdb/CBrenkHWDBInterfaceProxy.h"
#include "hwdb/CBrenkHWDBRecordCodec.h"
#include "hwdb/CBrenkHWDBTableRelations.h"
#include "hwdb/CBrenkIdlConvert.h"
#include "hwdb/CExeModule.h"
#include "platform/com/CRemoteObject.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>

using namespace zv7::com;

namespace {

// Both paths are macros set by the build: the server program to spawn, and the catalogue folder
// that is handed to setXMLSchemaPath.
const std::string kProgram = ZV7_BRENKHWDB_PATH;
const std::string kCatalogue = ZV7_HWDB_CATALOGUE_DIR;
constexpr E_IF_BRENK_LANGUAGE_INDEX kEnglish = E_IF_BRENK_LANGUAGE_INDEX_ENGLISH;
// From the bundled catalogue: an I/O module with signals, central modules
// on PROFIBUS and on Ethernet.
constexpr LONG kIoModule = 1;
// The pair gives isProfibusKPX one module for each answer: true for 29, false for 30.
constexpr LONG kProfibusModule = 29;
constexpr LONG kEthernetModule = 30;
// An id the catalogue does not hold, used to make a connected server refuse a query.
constexpr LONG kUnknownModule = 987654;

// Gives each test a sandbox and an initialized COM, but registers no server; a test that needs one
// calls InstallServer, so the tests without a server can use this fixture as it is.
class CBrenkHWDBProxyTest : public ::testing::Test {
protected:
    // The idle timeout goes into the environment before COM starts, so that it is in place before
    // a test can cause a server to be launched.
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override
    {
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    // Lets the server program register itself and waits for exit code 0. When this fails inside
    // SetUp, googletest records a fatal failure and skips the test body, so no test runs against a
    // missing server.
    static void InstallServer()
    {
        ASSERT_EQ(LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({kProgram, "-RegServer"})), 0);
    }

    LocalServerSandbox m_sandbox{{CLSID_CBrenkHWDB}};
};

TEST_F(CBrenkHWDBProxyTest, WithoutAServerEveryWrapperAnswersFalse)
{
    // Not registered at all, then registered with a program that is not there.
    for (bool registered : {false, true}) {
        // The first pass leaves the class unknown to COM; the second makes the lookup succeed and
        // the launch fail. The proxy is created after this step, so that each pass meets its own
        // state.
        if (registered) {
            ClassRegistration r;
            r.clsid = CLSID_CBrenkHWDB;
            r.localServer = L"/nonexistent/BrenkHWDB";
            ASSERT_EQ(RegisterClass(r), S_OK);
        }
        CBrenkHWDBProxy proxy;
        EXPECT_FALSE(proxy.IsConnected());
        CComBSTR text(L"unchanged");
        EXPECT_FALSE(proxy.setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())));
        EXPECT_FALSE(proxy.getText(100, kEnglish, text));
        EXPECT_EQ(std::wstring(text), L"unchanged");
        bool profibus = true;
        EXPECT_FALSE(proxy.isProfibusKPX(kProfibusModule, &profibus));
        T_ZV7_VALUE value;
        EXPECT_FALSE(proxy.getSignalInformation(kIoModule, kEnglish, 0, &value));
    }
}

// Fills every output with a marker, 7 or "kept" (5 for the position), runs the wrappers one after
// another and checks the markers at the end. A wrapper that clears its output before asking the
// server would fail here.
TEST_F(CBrenkHWDBProxyTest, WithoutAServerNoWrapperTouchesItsOutputs)
{
    // No server program registered: every query is refused before any
    // output is written, whatever the caller handed in.
    CBrenkHWDBProxy proxy;
    ASSERT_FALSE(proxy.IsConnected());
    ULONG position = 5;
    ULONG input = 7;
    ULONG output = 7;
    LONG number = 7;
    LONG handle = 7;
    CComBSTR name(L"kept");
    CComBSTR tooltip(L"kept");
    T_ZV7_MODULINFO info;
    info.uModulID = 7;
    PQ_IF_ZV7ConfigInfo config{};
    config.group = 7;
    T_ZV7_BMCP_MODULE bytes;
    bytes.dataLength = 7;
    T_ZV7_VALUE value;
    value.handle = 7;
    T_ZV7_CHOICE choice;
    choice.uChoiceHandle = 7;
    T_ZV7_OPERATIONMODE mode;
    mode.modulID = 7;
    T_ZV7_DBVERSION version;
    version.uDBVersion = 7;
    // The lambdas capture by reference and share outputs, so one check after the loop covers
    // several wrappers; a changed marker therefore does not tell which of them wrote it.
    // isProfibusKPX is left out: a later test expects it to set its flag to false when the call
    // fails.
    const std::function<bool()> wrappers[] = {
        [&] { return proxy.getModulInformation(E_IF_GRT, kEnglish, &position, &info); },
        [&] { return proxy.getModulInformationByModulID(kIoModule, kEnglish, &info); },
        [&] { return proxy.getRegisterCoilRanges(kIoModule, &input, &output); },
        [&] { return proxy.getModulSignalsToPrint(kIoModule, &number); },
        [&] { return proxy.getModulHartChannels(kIoModule, &number); },
        [&] { return proxy.getModulInformationByHardwareID(0x01, kEnglish, &info); },
        [&] { return proxy.getModulConfigInformation(kIoModule, &config); },
        [&] { return proxy.getModulConfigInformationBMCP(kProfibusModule, &bytes); },
        [&] { return proxy.getParameterInformation(kIoModule, kEnglish, 0, &value); },
        [&] { return proxy.getSignalParameterInformation(1, kEnglish, 0, &value); },
        [&] { return proxy.getParameterName(1, kEnglish, name, tooltip); },
        [&] { return proxy.getDiagnoseName(1, kEnglish, name, tooltip); },
        [&] { return proxy.getSignalName(1, kEnglish, name, tooltip); },
        [&] { return proxy.getChoiceInformation(1, kEnglish, 0, &choice); },
        [&] { return proxy.getChoiceInformationByValue(1, 0, kEnglish, &handle, name); },
        [&] { return proxy.getKPXStateByValue(0, kEnglish, name); },
        [&] { return proxy.getSignalInformation(kIoModule, kEnglish, 0, &value); },
        [&] { return proxy.getSignalNumber(kIoModule, 1, &handle); },
        [&] { return proxy.getSignalHandle(kIoModule, 0, &handle); },
        [&] { return proxy.getDiagnoseInformation(kIoModule, kEnglish, 0, &value); },
        [&] { return proxy.getSignalDiagnoseInformation(1, kEnglish, 0, &value); },
        [&] { return proxy.getOperationMode(kIoModule, kEnglish, 0, &mode); },
        [&] { return proxy.getAllowedValueInformation(1, kEnglish, &number, name); },
        [&] { return proxy.getDatabaseReleaseNotesInformation(&version); },
        [&] { return proxy.getText(100, kEnglish, name); },
    };
    for (std::size_t i = 0; i < std::size(wrappers); ++i)
        EXPECT_FALSE(wrappers[i]()) << "wrapper " << i;
    EXPECT_EQ(position, 5u);
    // Two untouched values of 7 make 14; if one of them had been cleared to 0, the sum would be 7.
    EXPECT_EQ(input + output, 14u);
    EXPECT_EQ(number + handle, 14);
    EXPECT_EQ(std::wstring(name), L"kept");
    EXPECT_EQ(std::wstring(tooltip), L"kept");
    EXPECT_EQ(info.uModulID, 7u);
    EXPECT_EQ(config.group, 7u);
    EXPECT_EQ(bytes.dataLength, 7u);
    EXPECT_EQ(value.handle, 7);
    EXPECT_EQ(choice.uChoiceHandle, 7u);
    EXPECT_EQ(mode.modulID, 7);
    EXPECT_EQ(version.uDBVersion, 7u);
}

// The copies of received records, as the wrappers run them.
struct ProxyCopies : CBrenkHWDBProxy {
    using CBrenkHWDBProxy::CopyValue;
};

// CopyValue must be all or nothing for the caller and must use up its source either way. The
// record is built so that the copy fails late, after handle, name and tag could already have been
// taken over.
TEST(CBrenkHWDBProxyCopy, ARecordThatCannotBeCopiedWholeLeavesTheCallersRecordAsItWas)
{
    PQ_IF_ZV7_VALUE received;
    // The record is declared without an initializer, so InitValue has to run before single fields
    // are set; the copy and the free look at the other fields too.
    CBrenkHWDBProxy::InitValue(&received);
    received.handle = 42;
    received.name.vValue.vt = VT_BSTR;
    // The strings allocated here belong to the record; the test never frees them itself, because
    // CopyValue does.
    received.name.vValue.bstrVal = SysAllocString(L"AI 1");
    received.signal.bValid = 1;
    received.signal.tag = SysAllocString(L"AI 1");
    // The last value copied is one no record can hold.
    received.signal.limitPhys.bValid = 1;
    // A VARIANT may carry VT_VARIANT only together with VT_BYREF, so copying this value fails.
    received.signal.limitPhys.upper.vValue.vt = VT_VARIANT;

    T_ZV7_VALUE mine;
    mine.handle = 7;
    mine.name.vValue = CComVariant(L"kept");
    mine.signal.tag = L"kept";
    EXPECT_FALSE(ProxyCopies::CopyValue(received, &mine));
    // The markers 7 and "kept" show that nothing of the received 42 and "AI 1" reached the
    // caller's record before the failure.
    EXPECT_EQ(mine.handle, 7);
    EXPECT_EQ(std::wstring(mine.name.vValue.bstrVal), L"kept");
    EXPECT_EQ(std::wstring(mine.signal.tag), L"kept");
    EXPECT_EQ(received.signal.tag, nullptr) << "the received record is freed all the same";

    // The same record without the odd value arrives whole.
    received.handle = 42;
    received.signal.bValid = 1;
    received.signal.tag = SysAllocString(L"AI 1");
    // The odd limit is not reset by hand above. This copy can succeed only because freeing the
    // record after the first attempt cleared the limit as well.
    EXPECT_TRUE(ProxyCopies::CopyValue(received, &mine));
    EXPECT_EQ(mine.handle, 42);
    EXPECT_EQ(std::wstring(mine.signal.tag), L"AI 1");
}

// Adds a registered server and, beside it, the same queries running in this process on the same
// catalogue. Tests take the in-process answer as the expected one instead of writing catalogue
// contents into the test.
class ServedProxyTest : public CBrenkHWDBProxyTest {
protected:
    void SetUp() override
    {
        CBrenkHWDBProxyTest::SetUp();
        InstallServer();
        m_store = std::make_unique<CBrenkXMLMsg>(CComBSTR(Utf8ToWide(kCatalogue).c_str()));
        // The queries get a plain pointer to the store, which m_store goes on owning; the store
        // has to be created first.
        m_queries = std::make_unique<CBrenkHWDBTableRelations>(m_store.get());
    }
    void TearDown() override
    {
        // Reverse order of creation: the queries go before the store they were built on, and both
        // go before the base class leaves COM.
        m_queries.reset();
        m_store.reset();
        CBrenkHWDBProxyTest::TearDown();
    }

    std::unique_ptr<CBrenkXMLMsg> m_store;
    std::unique_ptr<CBrenkHWDBTableRelations> m_queries;
};

TEST_F(ServedProxyTest, AnswersThroughTheServerEqualTheQueriesInProcess)
{
    CBrenkHWDBProxy proxy;
    ASSERT_TRUE(proxy.IsConnected());
    // The server's object has to be told the catalogue folder before it can answer; the in-process
    // queries got the same folder in SetUp.
    ASSERT_TRUE(proxy.setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())));

    // The enumeration of the I/O modules, positions included.
    ULONG remotePosition = 0;
    // Each side moves its own position, so a wrong position coming back from the server shows at
    // once instead of being carried into the local query.
    ULONG localPosition = 0;
    // The limit of 100 only stops a run whose position never reaches the end; normally the loop
    // ends at the first position without a module.
    for (int i = 0; i < 100; ++i) {
        T_ZV7_MODULINFO remote;
        T_ZV7_MODULINFO local;
        const bool found = proxy.getModulInformation(E_IF_GRT, kEnglish, &remotePosition, &remote);
        // Compared before the loop may end, so both sides must run out of modules at the same
        // step; a list cut short by the server fails here.
        ASSERT_EQ(found, m_queries->getModulInformation(E_IF_GRT, kEnglish, &localPosition, &local));
        EXPECT_EQ(remotePosition, localPosition);
        if (!found)
            break;
        EXPECT_EQ(std::wstring(remote.sModulName), std::wstring(local.sModulName));
        EXPECT_EQ(std::wstring(remote.sTypNumber), std::wstring(local.sTypNumber));
        EXPECT_EQ(remote.uModulID, local.uModulID);
    }

    // A signal's value record with its range, limits and texts.
    T_ZV7_VALUE remote;
    T_ZV7_VALUE local;
    ASSERT_TRUE(proxy.getSignalInformation(kIoModule, kEnglish, 0, &remote));
    ASSERT_TRUE(m_queries->getSignalInformation(kIoModule, kEnglish, 0, &local));
    EXPECT_EQ(remote.handle, local.handle);
    EXPECT_TRUE(remote.name.vValue == local.name.vValue);
    // Makes sure the signal part was filled at all; two empty parts would pass the comparisons
    // around this line just as well.
    EXPECT_EQ(remote.signal.bValid, 1);
    EXPECT_EQ(std::wstring(remote.signal.tag), std::wstring(local.signal.tag));
    EXPECT_EQ(std::wstring(remote.signal.unit), std::wstring(local.signal.unit));
    EXPECT_TRUE(remote.signal.phys100.vValue == local.signal.phys100.vValue);
    EXPECT_TRUE(remote.signal.limitInt.upper.vValue == local.signal.limitInt.upper.vValue);
    EXPECT_EQ(remote.mapping.ubitLen, local.mapping.ubitLen);
    EXPECT_EQ(remote.signal.inputLen, local.signal.inputLen);

    // How a value is shown travels too: the I/O module's firmware reads as a version.
    T_ZV7_VALUE firmware;
    ASSERT_TRUE(proxy.getParameterInformation(kIoModule, kEnglish, 5, &firmware));
    EXPECT_EQ(E_ZV7_VALUE_DISPLAY_VERSION, firmware.display);
    // This is the signal record read further up, not the firmware: a plain number beside a version
    // shows that the display kind is not the same constant for every record.
    EXPECT_EQ(E_ZV7_VALUE_DISPLAY_NUMBER, remote.display);

    // Choices: the second entry of list 1, and the same choice by its raw value.
    T_ZV7_CHOICE remoteChoice;
    T_ZV7_CHOICE localChoice;
    ASSERT_TRUE(proxy.getChoiceInformation(1, kEnglish, 1, &remoteChoice));
    ASSERT_TRUE(m_queries->getChoiceInformation(1, kEnglish, 1, &localChoice));
    EXPECT_EQ(remoteChoice.uChoiceHandle, localChoice.uChoiceHandle);
    EXPECT_EQ(std::wstring(remoteChoice.name), std::wstring(localChoice.name));
    LONG raw = -1;
    CComBSTR rawText;
    // Starts a round trip: the choice's handle gives its raw value here, and the raw value must
    // lead back to the same handle below.
    ASSERT_TRUE(
        proxy.getAllowedValueInformation(static_cast<LONG>(remoteChoice.uChoiceHandle), kEnglish, &raw, rawText));
    EXPECT_EQ(std::wstring(rawText), std::wstring(localChoice.name));
    LONG handle = -1;
    CComBSTR byValue;
    // List 1 together with the raw value must name the entry found at position 1 again. The handle
    // starts at -1, so a call that wrote nothing would be noticed.
    ASSERT_TRUE(proxy.getChoiceInformationByValue(1, raw, kEnglish, &handle, byValue));
    EXPECT_EQ(handle, static_cast<LONG>(localChoice.uChoiceHandle));
    EXPECT_EQ(std::wstring(byValue), std::wstring(localChoice.name));

    T_ZV7_DBVERSION remoteVersion;
    T_ZV7_DBVERSION localVersion;
    ASSERT_TRUE(proxy.getDatabaseReleaseNotesInformation(&remoteVersion));
    ASSERT_TRUE(m_queries->getDatabaseReleaseNotesInformation(&localVersion));
    EXPECT_EQ(remoteVersion.uDBVersion, localVersion.uDBVersion);
    EXPECT_EQ(std::wstring(remoteVersion.sDBVersion), std::wstring(localVersion.sDBVersion));

    T_ZV7_BMCP_MODULE remoteBytes;
    T_ZV7_BMCP_MODULE localBytes;
    // The in-process answer decides whether bytes are expected at all; the server must agree on a
    // missing configuration too, and the contents are compared only when there is one.
    const bool bytes = m_queries->getModulConfigInformationBMCP(kProfibusModule, &localBytes);
    EXPECT_EQ(proxy.getModulConfigInformationBMCP(kProfibusModule, &remoteBytes), bytes);
    if (bytes) {
        EXPECT_EQ(remoteBytes.dataLength, localBytes.dataLength);
        // Only the first dataLength bytes count; the lengths were compared just before, so the
        // local one serves for both.
        EXPECT_EQ(0, std::memcmp(remoteBytes.bmcpConfig, localBytes.bmcpConfig, localBytes.dataLength));
    }
}

// The return value tells whether the question was answered, the flag what the answer is. A caller
// that looks at the flag alone would take an unknown module for an Ethernet one.
TEST_F(ServedProxyTest, IsProfibusKPXTellsAFalseAnswerFromAFailedCall)
{
    CBrenkHWDBProxy proxy;
    ASSERT_TRUE(proxy.setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())));
    bool profibus = true;
    EXPECT_TRUE(proxy.isProfibusKPX(kEthernetModule, &profibus));
    EXPECT_FALSE(profibus);
    EXPECT_TRUE(proxy.isProfibusKPX(kProfibusModule, &profibus));
    EXPECT_TRUE(profibus);
    // The flag is still true from the call before, so finding it false afterwards shows that the
    // failed call itself reset it.
    EXPECT_FALSE(proxy.isProfibusKPX(kUnknownModule, &profibus));
    EXPECT_FALSE(profibus);
}

// A parameter has no signal data, so the wrapper must not write that part of the caller's record.
// The tag "kept" and the length 77 are markers that would be lost if the whole record were
// replaced.
TEST_F(ServedProxyTest, AParameterRecordLeavesTheCallersSignalPartAlone)
{
    CBrenkHWDBProxy proxy;
    ASSERT_TRUE(proxy.setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())));
    T_ZV7_VALUE value;
    value.signal.tag = L"kept";
    value.signal.inputLen = 77;
    ASSERT_TRUE(proxy.getParameterInformation(kIoModule, kEnglish, 0, &value));
    EXPECT_EQ(std::wstring(value.signal.tag), L"kept");
    EXPECT_EQ(value.signal.inputLen, 77u);
    // A failed call leaves the whole record as it was.
    const LONG handle = value.handle;
    EXPECT_FALSE(proxy.getParameterInformation(kUnknownModule, kEnglish, 0, &value));
    EXPECT_EQ(value.handle, handle);
}

// Assigning a proxy hands on the connection together with the folder already named on it. The
// converter's proxy never calls setXMLSchemaPath, fails before the assignment and answers after
// it.
TEST_F(ServedProxyTest, AnAssignedProxyReachesTheSameServerObject)
{
    CBrenkHWDBProxy factoryProxy;
    CBrenkHWDBProxy converterProxy;
    // Before anyone named the folder, the lookups fail.
    CComBSTR text;
    EXPECT_FALSE(converterProxy.getText(100, kEnglish, text));
    ASSERT_TRUE(factoryProxy.setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())));
    converterProxy = factoryProxy;
    EXPECT_TRUE(converterProxy.IsConnected());
    ASSERT_TRUE(converterProxy.getText(100, kEnglish, text));
    EXPECT_EQ(std::wstring(text), L"Central module PROFIBUS DP");
}

// Every question the bundled catalogue answers, asked through the interface
// the DTMs use, each answer written down as the wire carries it.
class CatalogueWalk {
public:
    // The interface is borrowed without AddRef, so the caller must hold its reference until Walk
    // has returned.
    explicit CatalogueWalk(ICBrenkHWDB* db) : m_db(db) { }

    // Later questions are built from earlier answers: the enumeration yields module ids, the
    // modules yield choice lists. The bytes and the choice lists pile up in the object, so a
    // walker serves for one run only; two walks are compared through two walkers.
    std::vector<std::uint8_t> Walk()
    {
        for (auto language : {E_IF_BRENK_LANGUAGE_INDEX_GERMAN, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH}) {
            m_language = language;
            std::set<LONG> modules;
            for (auto kind : {E_IF_GRT, E_IF_KPX_PB, E_IF_KPX_ETH, E_IF_KPX_ETH_IP}) {
                ULONG position = 0;
                for (int i = 0; i < kLimit; ++i) {
                    PQ_IF_ZV7ModulInfo info{};
                    const HRESULT hr = m_db->getModulInformation(kind, language, &position, &info);
                    // Written before the result is looked at, so the position left by the last,
                    // failing call is compared as well.
                    m_out.WriteU32(position);
                    if (!Record(hr, info))
                        break;
                    // The id is taken while the record is still filled. The set drops duplicates
                    // and sorts, which gives each walk the same order of questions.
                    modules.insert(static_cast<LONG>(info.uModulID));
                    CBrenkIdlConvert::Free(&info);
                }
            }
            for (LONG module : modules)
                Module(module);
            // Must follow the modules, because Value collects the list handles while the modules
            // are being asked.
            for (LONG list : m_choiceLists)
                ChoiceList(list);
            // Covers all 256 values a BYTE can take, including those without a text; a refusal is
            // an answer to compare too.
            for (int state = 0; state < 256; ++state) {
                BSTR text = nullptr;
                Text(m_db->getKPXStateByValue(static_cast<BYTE>(state), language, &text), text);
            }
            // Asks for ids 0 to 399, twice the common limit of 200.
            for (LONG id = 0; id < 2 * kLimit; ++id) {
                BSTR text = nullptr;
                Text(m_db->getText(id, language, &text), text);
            }
            for (LONG hardware = 0; hardware < kLimit; ++hardware) {
                PQ_IF_ZV7ModulInfo info{};
                if (Record(m_db->getModulInformationByHardwareID(hardware, language, &info), info))
                    CBrenkIdlConvert::Free(&info);
            }
        }
        // The release notes take no language, so they are asked once, after both language passes.
        PQ__IF_ZV7DBVersion version{};
        if (Record(m_db->getDatabaseReleaseNotesInformation(&version), version))
            CBrenkIdlConvert::Free(&version);
        return m_out.Bytes();
    }

private:
    // Bounds the loops over positions and ids. A position loop normally ends earlier, at the first
    // answer that is not S_OK; the limit keeps a faulty answer from running it forever.
    static constexpr int kLimit = 200;

    // The result, then the record when there is one; whether there is.
    template <class Received>
    bool Record(HRESULT hr, const Received& record)
    {
        // The result code is written even when there is no record, so two walks that fail
        // differently do not compare equal. After false the callers have nothing to free.
        m_out.WriteI32(hr);
        if (hr != S_OK)
            return false;
        CBrenkHWDBRecordCodec::Write(m_out, record);
        return true;
    }
    // Takes over the string: it is written only after S_OK but freed in either case. Callers start
    // with a null pointer, which SysFreeString accepts.
    void Text(HRESULT hr, BSTR text)
    {
        m_out.WriteI32(hr);
        if (hr == S_OK)
            m_out.WriteBstr(text);
        SysFreeString(text);
    }
    void Number(HRESULT hr, LONG value)
    {
        m_out.WriteI32(hr);
        m_out.WriteI32(value);
    }
    // A value record; its handle and choice list are asked about too.
    bool Value(HRESULT hr, PQ_IF_ZV7_VALUE& value, std::set<LONG>* handles)
    {
        if (!Record(hr, value))
            return false;
        if (handles)
            handles->insert(value.handle);
        // Read before the record is freed below. The list is only remembered here; its entries are
        // asked once per language, however many values refer to it.
        if (value.choice.bValid == 1)
            m_choiceLists.insert(static_cast<LONG>(value.choice.uChoicelistHandle));
        CBrenkIdlConvert::Free(&value);
        return true;
    }
    using ValueQuery = HRESULT (ICBrenkHWDB::*)(LONG, E_IF_BRENK_LANGUAGE_INDEX, ULONG, PQ_IF_ZV7_VALUE*);
    // One loop for all value queries; the id is a module or a signal handle, depending on the
    // query passed in. The failing answer that ends the list is written too, so its length and its
    // closing code are both compared.
    void Values(ValueQuery query, LONG id, std::set<LONG>* handles)
    {
        for (ULONG position = 0; position < kLimit; ++position) {
            PQ_IF_ZV7_VALUE value{};
            // The record is passed by reference, so Value reads what the query has written into
            // it, whichever argument is evaluated first.
            if (!Value((m_db->*query)(id, m_language, position, &value), value, handles))
                break;
        }
    }
    using NameQuery = HRESULT (ICBrenkHWDB::*)(LONG, E_IF_BRENK_LANGUAGE_INDEX, BSTR*, BSTR*);
    // Both texts are written under the one result of their call, and Text frees each of them.
    void Names(NameQuery query, const std::set<LONG>& handles)
    {
        for (LONG handle : handles) {
            BSTR name = nullptr;
            BSTR tooltip = nullptr;
            const HRESULT hr = (m_db->*query)(handle, m_language, &name, &tooltip);
            Text(hr, name);
            Text(hr, tooltip);
        }
    }
    void Module(LONG module)
    {
        PQ_IF_ZV7ModulInfo info{};
        if (Record(m_db->getModulInformationByModulID(module, m_language, &info), info))
            CBrenkIdlConvert::Free(&info);
        VARIANT_BOOL profibus = VARIANT_FALSE;
        Number(m_db->isProfibusKPX(module, &profibus), profibus);
        ULONG input = 0, output = 0;
        Number(m_db->getRegisterCoilRanges(module, &input, &output), static_cast<LONG>(input + 65536 * output));
        LONG count = 0;
        Number(m_db->getModulSignalsToPrint(module, &count), count);
        Number(m_db->getModulHartChannels(module, &count), count);
        PQ_IF_ZV7ConfigInfo config{};
        Record(m_db->getModulConfigInformation(module, &config), config);
        T__IFZV7_CONFIG_BMCP_MODULE bmcp{};
        Record(m_db->getModulConfigInformationBMCP(module, &bmcp), bmcp);
        // Collected over the whole method: the module's own values come first, those of its
        // signals are added later, and the names are asked at the end. A handle met several times
        // is named once per module.
        std::set<LONG> parameters, signals, diagnoses;
        Values(&ICBrenkHWDB::getParameterInformation, module, &parameters);
        // No set is passed because the signal handles are gathered from getSignalHandle below.
        Values(&ICBrenkHWDB::getSignalInformation, module, nullptr);
        Values(&ICBrenkHWDB::getDiagnoseInformation, module, &diagnoses);
        for (ULONG position = 0; position < kLimit; ++position) {
            LONG signal = 0;
            const HRESULT hr = m_db->getSignalHandle(module, position, &signal);
            Number(hr, signal);
            if (hr != S_OK)
                break;
            // Stored before the next call, which writes the signal number into the same variable.
            signals.insert(signal);
            Number(m_db->getSignalNumber(module, static_cast<LONG>(position), &signal), signal);
        }
        for (LONG signal : signals) {
            Values(&ICBrenkHWDB::getSignalParameterInformation, signal, &parameters);
            Values(&ICBrenkHWDB::getSignalDiagnoseInformation, signal, &diagnoses);
        }
        for (ULONG position = 0; position < kLimit; ++position) {
            PQ__IF_ZV7OperationMode mode{};
            if (!Record(m_db->getOperationMode(module, m_language, position, &mode), mode))
                break;
            CBrenkIdlConvert::Free(&mode);
        }
        // Stands last because the sets are complete only after the signals have been walked.
        Names(&ICBrenkHWDB::getParameterName, parameters);
        Names(&ICBrenkHWDB::getDiagnoseName, diagnoses);
        Names(&ICBrenkHWDB::getSignalName, signals);
    }
    // Follows each choice in a circle: the position gives the handle, the handle the raw value,
    // and the raw value with the list gives a handle again.
    void ChoiceList(LONG list)
    {
        for (ULONG position = 0; position < kLimit; ++position) {
            PQ__IF_ZV7Choice choice{};
            if (!Record(m_db->getChoiceInformation(list, m_language, position, &choice), choice))
                break;
            // Copied out first, because the record is freed before the handle is used.
            const LONG handle = static_cast<LONG>(choice.uChoiceHandle);
            CBrenkIdlConvert::Free(&choice);
            LONG raw = 0;
            BSTR text = nullptr;
            HRESULT hr = m_db->getAllowedValueInformation(handle, m_language, &raw, &text);
            Number(hr, raw);
            Text(hr, text);
            LONG byValue = 0;
            // Text has just freed the previous string. Without the reset, a failing call could
            // leave the old pointer in place and it would be freed a second time.
            text = nullptr;
            hr = m_db->getChoiceInformationByValue(list, raw, m_language, &byValue, &text);
            Number(hr, byValue);
            Text(hr, text);
        }
    }

    ICBrenkHWDB* m_db;
    E_IF_BRENK_LANGUAGE_INDEX m_language = E_IF_BRENK_LANGUAGE_INDEX_ENGLISH;
    // Not cleared between the languages, so the second pass also asks for every list the first one
    // found.
    std::set<LONG> m_choiceLists;
    CWireWriter m_out;
};

// Walks the catalogue three times: without keeping, with keeping, and again with keeping. The
// bytes must be the same each time, and the number of calls shows where the answers came from.
TEST_F(ServedProxyTest, KeptAnswersAreTheServersAnswersAndAreAskedOnce)
{
    // This test creates the interface itself instead of going through CBrenkHWDBProxy, so it
    // registers the marshaller before asking COM for the object.
    CBrenkHWDBInterfaceProxy::RegisterMarshaller();
    ICBrenkHWDB* db = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CBrenkHWDB, nullptr, CLSCTX_LOCAL_SERVER, IID_ICBrenkHWDB,
                               reinterpret_cast<void**>(&db)),
              S_OK);
    ASSERT_EQ(db->setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())), S_OK);

    // Makes the first walk the yardstick: with keeping off, its answers come from the server and
    // its call count is the price of a full walk.
    CRemoteObject::SetKeeping(false);
    // The counter only runs on, so each walk is measured as a difference between two readings.
    const unsigned long start = CRemoteObject::CallCount();
    const auto asked = CatalogueWalk(db).Walk();
    const unsigned long questions = CRemoteObject::CallCount() - start;
    CRemoteObject::SetKeeping(true);
    const auto first = CatalogueWalk(db).Walk();
    const unsigned long afterFirst = CRemoteObject::CallCount();
    const auto kept = CatalogueWalk(db).Walk();
    EXPECT_EQ(CRemoteObject::CallCount(), afterFirst) << "every answer came from memory";
    // Guards against a walk that stops early: a few refused questions would compare equal three
    // times and prove nothing.
    EXPECT_GT(questions, 1000u);
    // The first keeping walk may cost at most as much as the plain one. With a start of 2 and 1500
    // questions, the counter may stand at 3002 at most.
    EXPECT_LE(afterFirst - start - questions, questions);
    EXPECT_TRUE(first == asked);
    EXPECT_TRUE(kept == asked);
    // A second client of the process asks nothing either.
    CBrenkHWDBProxy proxy;
    // Read after the proxy exists, so calls made while it connects are not counted. The walks
    // asked for text 100 in English, as one of ids 0 to 399, so the answer is already kept.
    const unsigned long beforeText = CRemoteObject::CallCount();
    CComBSTR text;
    ASSERT_TRUE(proxy.getText(100, kEnglish, text));
    EXPECT_EQ(std::wstring(text), L"Central module PROFIBUS DP");
    EXPECT_EQ(CRemoteObject::CallCount(), beforeText);
    // The walkers only borrowed the interface, so the one reference from CoCreateInstance is given
    // back here, after the last use.
    db->Release();
}

}  // namespace
