// The function list of a DTM: the DTMFunctions document with the central
// module's rows, the availability of each row, the frame control of a
// function, the per-signal rows of the I/O module and the request to open a
// function. The user interfaces open on the DTM come from a real registry
// whose controls announce themselves as the frame controls would.
#include "common/helperclass/CGUID.h"
#include "common/helperclass/ModuleIdentity.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CFunctionEntryList.h"
#include "dtmcore/CGUIObserver.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/T_STRING_TABLE.h"
#include "frame/core/CDocumentChecker.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/ComObject.h"
#include "platform/com/CComError.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/tests/support/PrivateRegistry.h"
#include "platform/win/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Rows with a frame control name this ProgID, so the calls that take a ProgID, IsAnyFunctionOpen
// and CopyFunctions, address them as one group. Rows without a control carry an empty string
// instead.
constexpr const wchar_t* FrameControl = L"BrenkDlgs.KPXFrameCtrl";
// Text 10192 below holds this same name behind a backslash. Both have to change together, because
// the listed path is built from the text while PlaceManual creates the file under this name.
constexpr const wchar_t* ManualFile = L"Operating Instruction_ZV7_DTM_DP_Mod_e.pdf";

// The English texts the central module's list reads (ids + 10000).
const T_STRING_ENTRY englishTexts[] = {
    {10190, L"Online Help"},
    {10191, L"Help"},
    {10192, L"\\Operating Instruction_ZV7_DTM_DP_Mod_e.pdf"},
    {10204, L"I&&M"},
    {10205, L"HART Livelist"},
    {10207, L"Parameter"},
    {10208, L"Signals / Diagnosis KPX"},
    {10209, L"Diagnosis overview"},
    {10210, L"About"},
    {10219, L"Comment"},
    {10220, L"Print module labels"},
    {10300, L"Terminals"},
    {10305, L"Import CSV-File"},
    {10306, L"Export CSV-File"},
    {10357, L"Export Module Configuration"},
    {10358, L"Create Rockwell AOI "},
};
// The entry count is computed from the array, so a text added above needs no second edit. A row's
// text id 209 reads entry 10209, "Diagnosis overview".
const T_STRING_TABLE stringTable{englishTexts, sizeof(englishTexts) / sizeof(englishTexts[0])};

// The fields stand in the order of AddFunction's parameters, so a table line below reads like one
// registration call.
struct Row {
    LONG functionId;
    const wchar_t* progId;
    LONG textId;
    BYTE hasGUI;
    // As the tests show, 0 is enabled only with the station link, 1 only without it, 2 in both
    // cases and 3 not at all. Row 1003 has 0 and row 1002 has 1, so exactly one of the two
    // parameter rows is enabled at a time.
    LONG availability;
    BYTE resizable;
    BYTE printable;
    // Decides the element written for the row: 3, 6, 7 and 1 become the standard functions
    // observe, offline and online parameterize and diagnosis, and 0 becomes a plain function.
    // Further down, 8 gives a separator and 9 keeps the row out of the document.
    LONG kind;
};

// The central module's rows in the order its factory registers them.
const Row centralModuleRows[] = {
    {1009, FrameControl, 209, 1, 2, 1, 1, 1}, {1003, FrameControl, 207, 1, 0, 1, 1, 7},
    {1002, FrameControl, 207, 1, 1, 1, 1, 6}, {1001, FrameControl, 208, 1, 2, 1, 1, 3},
    {1008, FrameControl, 220, 1, 2, 1, 1, 0}, {1000, FrameControl, 210, 1, 2, 1, 1, 0},
    {20000, L"", 305, 0, 1, 0, 0, 0},         {20001, L"", 306, 0, 2, 0, 0, 0},
    {20002, L"", 357, 0, 2, 0, 0, 0},         {20003, L"", 358, 0, 2, 0, 0, 0},
    {1004, FrameControl, 205, 1, 2, 1, 1, 0}, {1005, FrameControl, 204, 1, 2, 1, 1, 0},
    {1006, FrameControl, 219, 1, 2, 1, 1, 0}, {1007, FrameControl, 300, 1, 2, 1, 1, 0},
    {5000, FrameControl, 357, 0, 3, 1, 1, 0},
};

// The table starts with 1009 and 1003 and is registered unsorted, which gives the ordering test
// something to prove.
void RegisterRows(CDTMFunctions& functions)
{
    for (const Row& row : centralModuleRows)
        functions.AddFunction(row.functionId, CComBSTR(row.progId), row.textId, row.hasGUI, row.availability,
                              row.resizable, row.printable, row.kind);
}

// A control as the registry sees it: nothing but its event sink.
class SilentControl final : public zv7::com::ComObject<SilentControl, zv7::com::DispatchImpl<IPQ_GUIEvent>> {
public:
    // Accepts the event and does nothing; the tests need the control only as something to
    // register.
    HRESULT OnLanguageChanged() override { return S_OK; }
};

// Gives each test a folder of its own that passes for the library's folder, plus the message and
// language objects a function list needs. The lists receive the address of m_observer, so a test
// can set or clear the registry pointer after building the list and the next call sees it.
class DTMFunctions : public ::testing::Test {
protected:
    DTMFunctions() : m_language(&stringTable) { }
    void SetUp() override
    {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("zv7-functions-" + std::to_string(random()));
        fs::create_directories(m_folder);
        // The library file itself is never created. Only its folder matters, because the manual is
        // looked for beside it.
        SetModuleFilePathForTesting(zv7::win::FromNativePath((m_folder / "libZV7KPX.so").string()));
    }
    void TearDown() override
    {
        // The path is set for the whole process, so it is reset here to keep a deleted folder from
        // reaching later tests.
        SetModuleFilePathForTesting(L"");
        // With an error code the removal reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Four bytes are enough, since the tests look only at how the file is listed. The temporary
    // stream is closed at the end of the statement, so the file is complete before the next call.
    void PlaceManual() const { std::ofstream(m_folder / ManualFile) << "%PDF"; }

    // The document; fails the test unless it is answered with S_OK.
    CComBSTR Document(CDTMFunctions& functions)
    {
        BSTR document = nullptr;
        EXPECT_EQ(S_OK, functions.GetFunctions(nullptr, &document));
        CComBSTR text;
        // Attach takes over the returned string without copying it, so it is freed with the
        // CComBSTR and must not be freed by the caller as well.
        text.Attach(document);
        return text;
    }

    CComBSTR CallOf(LONG functionId)
    {
        CComBSTR call;
        EXPECT_TRUE(m_xmlMsg.CreateFunctionCall(functionId, call));
        return call;
    }

    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    CLanguageResources m_language;
    // Null stands for a DTM without a registry of open user interfaces; rows are then treated as
    // not open.
    CGUIObserver* m_observer = nullptr;
    fs::path m_folder;
};

// The XPath prefix "def" in the tests stands for this schema's namespace, so paths without it
// would not match the elements.
fdttest::DocumentProbe Probe(const CComBSTR& document)
{
    return fdttest::DocumentProbe(document, L"x-schema:DTMFunctionsSchema.xml");
}

std::wstring StatusOf(const fdttest::DocumentProbe& probe, LONG functionId, const wchar_t* attribute)
{
    // The star covers both element names a row can get, Function and StandardFunction, so callers
    // need only the id.
    const std::wstring path = L"//def:Functions/*[@functionId='" + std::to_wstring(functionId) + L"']/def:Status";
    return probe.Attribute(path.c_str(), attribute);
}

TEST_F(DTMFunctions, CentralModuleRowsAreListedInAscendingIdsWithTheirStandardFunctions)
{
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    RegisterRows(functions);
    const CComBSTR document = Document(functions);
    // The schema check is an EXPECT, so the single attributes below are still compared when it
    // fails.
    EXPECT_EQ("", zv7::frame::CDocumentChecker(fdttest::SchemaFolder().wstring()).Check(document.ToWString()));

    const auto probe = Probe(document);
    ASSERT_TRUE(probe.Loaded());
    const std::vector<LONG> expected = {1000, 1001, 1002, 1003,  1004,  1005,  1006, 1007,
                                        1008, 1009, 5000, 20000, 20001, 20002, 20003};
    ASSERT_EQ(static_cast<long>(expected.size()), probe.Count(L"//def:Functions/*[@functionId]"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // XPath counts from 1, hence i + 1. The brackets around the path apply the index to the
        // whole result and not to the children of each parent: i = 0 asks for the first row of the
        // document and expects 1000.
        const std::wstring nth = L"(//def:Functions/*[@functionId])[" + std::to_wstring(i + 1) + L"]";
        EXPECT_EQ(std::to_wstring(expected[i]), probe.Attribute(nth.c_str(), L"functionId")) << i;
    }

    const struct {
        LONG functionId;
        const wchar_t* applicationId;
    } standard[] = {{1001, L"fdtObserve"},
                    {1002, L"fdtOfflineParameterize"},
                    {1003, L"fdtOnlineParameterize"},
                    {1009, L"fdtDiagnosis"}};
    // The total makes sure that no fifth row was turned into a standard function, which the loop
    // over the four known ones would not notice.
    EXPECT_EQ(4, probe.Count(L"//def:StandardFunction"));
    for (const auto& row : standard) {
        const std::wstring path =
            L"//def:StandardFunction[@functionId='" + std::to_wstring(row.functionId) + L"']/appId:ApplicationId";
        EXPECT_EQ(row.applicationId, probe.Attribute(path.c_str(), L"applicationId")) << row.functionId;
    }
    // A standard function carries its text in fdt:name, a plain function in label.
    EXPECT_EQ(L"Diagnosis overview", probe.Attribute(L"//def:StandardFunction[@functionId='1009']", L"fdt:name"));
    EXPECT_EQ(L"HART Livelist", probe.Attribute(L"//def:Function[@functionId='1004']", L"label"));
    EXPECT_EQ(L"1", probe.Attribute(L"//def:Function[@functionId='1004']", L"hasGUI"));

    // The documentation row is listed for printing only.
    EXPECT_EQ(L"1", StatusOf(probe, 5000, L"hidden"));
    EXPECT_EQ(L"0", StatusOf(probe, 5000, L"enabled"));
    // The row was registered with resizable 1 but without a user interface, and the document gives
    // 0.
    EXPECT_EQ(L"0", probe.Attribute(L"//def:Function[@functionId='5000']", L"resizable"));
    EXPECT_EQ(0, probe.Count(L"//def:Document"));
}

TEST_F(DTMFunctions, ManualBesideTheLibraryIsListedAsDocument)
{
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    RegisterRows(functions);
    // The file is created after the rows are registered and is still found, so the lookup belongs
    // to GetFunctions and not to AddFunction.
    PlaceManual();
    const auto probe = Probe(Document(functions));
    ASSERT_EQ(1, probe.Count(L"//def:Document"));
    EXPECT_EQ(L"Help", probe.Attribute(L"//def:Document", L"label"));
    EXPECT_EQ(L"Online Help", probe.Attribute(L"//def:Document", L"help"));
    // The expected path is the library's folder joined with the manual's name and brought into the
    // same notation as the module path set in SetUp.
    const std::wstring expectedPath = zv7::win::FromNativePath((m_folder / ManualFile).string());
    EXPECT_EQ(expectedPath, probe.Attribute(L"//def:Document", L"path"));
    EXPECT_EQ(L"application/pdf", probe.Attribute(L"//def:Document/def:MimeType", L"mime-type"));
}

TEST_F(DTMFunctions, ManualIsNotListedWithoutItsTextOrWhenItsNameIsAFolder)
{
    // A folder of the manual's name is no manual.
    fs::create_directories(m_folder / ManualFile);
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    RegisterRows(functions);
    EXPECT_EQ(0, Probe(Document(functions)).Count(L"//def:Document"));

    // Without the text the path would be the library's folder itself.
    fs::remove(m_folder / ManualFile);
    // Now the file does exist, so the missing text 10192 is the only thing left that can keep the
    // manual off the list.
    PlaceManual();
    const T_STRING_ENTRY noManual[] = {{10210, L"About"}};
    const T_STRING_TABLE table{noManual, 1};
    CLanguageResources language(&table);
    CDTMFunctions withoutText(&m_xmlMsg, &m_observer, nullptr, &language);
    // One ordinary row makes sure there is a real document to search; with no rows and no manual
    // the answer would be an empty string, and the count of 0 would prove nothing.
    withoutText.AddFunction(1000, CComBSTR(FrameControl), 210, 1, 2, 1, 1, 0);
    EXPECT_EQ(0, Probe(Document(withoutText)).Count(L"//def:Document"));
}

TEST_F(DTMFunctions, EmptyListWithoutManualIsAnEmptyDocument)
{
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    BSTR document = nullptr;
    ASSERT_EQ(S_OK, functions.GetFunctions(nullptr, &document));
    // SysStringLen is 0 for a null pointer too, so this check is what tells an empty string from
    // no string at all.
    ASSERT_NE(nullptr, document);
    EXPECT_EQ(0u, SysStringLen(document));
    SysFreeString(document);
}

TEST_F(DTMFunctions, RowThatCannotBeWrittenGivesNoDocument)
{
    // A standard function cannot start a document.
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    // Rows are written by ascending id, so the standard function 1001 would come first here. In
    // the central module's list the plain row 1000 stands before it.
    functions.AddFunction(1001, CComBSTR(FrameControl), 208, 1, 2, 1, 1, 3);
    functions.AddFunction(1004, CComBSTR(FrameControl), 205, 1, 2, 1, 1, 0);
    // The out value is filled beforehand to show that S_FALSE leaves it alone. The string
    // therefore still belongs to the test, which frees it.
    BSTR document = SysAllocString(L"untouched");
    EXPECT_EQ(S_FALSE, functions.GetFunctions(nullptr, &document));
    EXPECT_STREQ(L"untouched", document);
    SysFreeString(document);
}

TEST_F(DTMFunctions, AvailabilityFollowsTheStationLinkAndTheOpenUserInterfaces)
{
    CGUIObserver observer{CComPtr<IUnknown>()};
    m_observer = &observer;
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    RegisterRows(functions);

    // A new list starts without the station link. Rows 1002 and 20000 have availability 1 and are
    // enabled, 1003 has 0 and is not, and 1004 has 2 and does not depend on the link.
    auto offline = Probe(Document(functions));
    EXPECT_EQ(L"1", StatusOf(offline, 1002, L"enabled"));
    EXPECT_EQ(L"1", StatusOf(offline, 20000, L"enabled"));
    EXPECT_EQ(L"0", StatusOf(offline, 1003, L"enabled"));
    EXPECT_EQ(L"1", StatusOf(offline, 1004, L"enabled"));

    functions.SetCommunicationAvailable(true);
    auto online = Probe(Document(functions));
    EXPECT_EQ(L"0", StatusOf(online, 1002, L"enabled"));
    EXPECT_EQ(L"0", StatusOf(online, 20000, L"enabled"));
    EXPECT_EQ(L"1", StatusOf(online, 1003, L"enabled"));

    CComPtr<SilentControl> control(new SilentControl);
    const CGUID invokeId;
    // The registry learns only the function id and the sink. The ProgID asked for in the next
    // lines comes from the row with id 1004.
    ASSERT_TRUE(observer.Register(invokeId, 1004, control));
    EXPECT_TRUE(functions.IsAnyFunctionOpen(CComBSTR(FrameControl)));
    EXPECT_FALSE(functions.IsAnyFunctionOpen(CComBSTR(L"BrenkDlgs.GRTFrameCtrl")));
    auto open = Probe(Document(functions));
    // Only the function that is open is blocked. Row 1005 names the same control and stays
    // enabled.
    EXPECT_EQ(L"0", StatusOf(open, 1004, L"enabled"));
    EXPECT_EQ(L"1", StatusOf(open, 1005, L"enabled"));

    // While a user interface is open the DTM answers a copy with every
    // frame-control row never available.
    CDTMFunctions whileOpen(&m_xmlMsg, &m_observer, nullptr, &m_language);
    // Rows whose ProgID matches get availability 3 in the copy, the others keep their own. All 15
    // rows are taken over, and 20001, which has an empty ProgID and availability 2, stays enabled.
    whileOpen.CopyFunctions(functions, CComBSTR(FrameControl), 3);
    auto copy = Probe(Document(whileOpen));
    EXPECT_EQ(15, copy.Count(L"//def:Functions/*[@functionId]"));
    for (LONG functionId : {1000, 1001, 1002, 1003, 1005, 1009})
        EXPECT_EQ(L"0", StatusOf(copy, functionId, L"enabled")) << functionId;
    EXPECT_EQ(L"1", StatusOf(copy, 20001, L"enabled"));
    // The copy is built without the station link: offline-only rows stay
    // offered while the DTM is online.
    EXPECT_EQ(L"1", StatusOf(copy, 20000, L"enabled"));

    // The user interface is found by the id it was registered with, and its row is offered again
    // in the next document without any call to the list.
    ASSERT_TRUE(observer.Unregister(invokeId));
    EXPECT_EQ(L"1", StatusOf(Probe(Document(functions)), 1004, L"enabled"));
    EXPECT_FALSE(functions.IsAnyFunctionOpen(CComBSTR(FrameControl)));

    // The DTM let its registry go: nothing is open any more.
    ASSERT_TRUE(observer.Register(invokeId, 1004, control));
    m_observer = nullptr;
    EXPECT_EQ(L"1", StatusOf(Probe(Document(functions)), 1004, L"enabled"));
}

TEST_F(DTMFunctions, FrameControlOfAFunction)
{
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    RegisterRows(functions);

    // The list is asked with a function-call document, not with a bare id, so the id first has to
    // be read out of the XML.
    CComBSTR call = CallOf(1004);
    BSTR progId = nullptr;
    ASSERT_EQ(S_OK, functions.GetActiveXProgId(&call.m_str, &progId));
    EXPECT_STREQ(FrameControl, progId);
    // The returned ProgID is a string of its own that the caller has to free.
    SysFreeString(progId);

    // Row 20000 has an empty ProgID. That is a valid answer for GetActiveXProgId, but no class id
    // can be found for it, so GetActiveXGuid fails and leaves the out value null.
    call = CallOf(20000);
    progId = nullptr;
    ASSERT_EQ(S_OK, functions.GetActiveXProgId(&call.m_str, &progId));
    EXPECT_EQ(0u, SysStringLen(progId));
    SysFreeString(progId);
    BSTR classId = nullptr;
    EXPECT_EQ(E_FAIL, functions.GetActiveXGuid(&call.m_str, &classId));
    EXPECT_EQ(nullptr, classId);

    // A document that does not read names function 0, which has no row.
    CComBSTR unreadable(L"<FDT><no call/></FDT>");
    // The start value -1 shows that the 0 was really written and was not just left over.
    LONG functionId = -1;
    EXPECT_TRUE(functions.GetFunctionId(&unreadable.m_str, &functionId));
    EXPECT_EQ(0, functionId);
    EXPECT_EQ(E_FAIL, functions.GetActiveXProgId(&unreadable.m_str, &progId));
    EXPECT_EQ(E_FAIL, functions.GetActiveXGuid(&unreadable.m_str, &classId));
    VARIANT_BOOL result = VARIANT_TRUE;
    // An unreadable call is not an error here: the method returns S_OK, and the result still reads
    // VARIANT_TRUE afterwards.
    EXPECT_EQ(S_OK, functions.InvokeFunction(nullptr, &unreadable.m_str, &result));
    EXPECT_EQ(VARIANT_TRUE, result);

    // A missing out pointer gives E_INVALIDARG even though row 1004 exists; an id without a row,
    // such as 4711, gives E_FAIL.
    EXPECT_EQ(E_INVALIDARG, functions.GetProgIdOfFunction(1004, nullptr));
    EXPECT_EQ(E_FAIL, functions.GetProgIdOfFunction(4711, &progId));
}

TEST_F(DTMFunctions, ClassIdOfARegisteredFrameControlHasNoBraces)
{
    // Declared first, so it is in place before RegisterClass writes and is destroyed after
    // everything that reads from it.
    PrivateRegistry registry;
    const CGUID control(L"{2A7F3C11-5B9E-4D20-8E61-0F4B7A9C3D55}");
    zv7::com::ClassRegistration registration;
    registration.clsid = control.GetGUID();
    registration.progId = L"BrenkDlgs.KPXFrameCtrl.1";
    // The rows name the control without the version suffix ".1", so the lookup needs this ProgID
    // to be registered as well.
    registration.versionIndependentProgId = FrameControl;
    registration.inprocServer = L"libBrenkDlgs.so";
    ASSERT_EQ(S_OK, zv7::com::RegisterClass(registration));

    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    RegisterRows(functions);
    CComBSTR call = CallOf(1004);
    BSTR classId = nullptr;
    ASSERT_EQ(S_OK, functions.GetActiveXGuid(&call.m_str, &classId));
    // The same id as above, but without the braces the registry notation puts around it.
    EXPECT_STREQ(L"2A7F3C11-5B9E-4D20-8E61-0F4B7A9C3D55", classId);
    SysFreeString(classId);
}

TEST_F(DTMFunctions, SignalRowsReplaceTheRowsFromTheirFirstIdOnly)
{
    const T_STRING_ENTRY texts[] = {{10229, L"Parameter Signal 1"}, {10230, L"Parameter Signal 2"}};
    const T_STRING_TABLE table{texts, 2};
    CLanguageResources language(&table);
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &language);
    // Id 2000 lies below the first id 2100 and has to survive the replacement.
    functions.AddFunction(2000, CComBSTR(L"BrenkDlgs.GRTFrameCtrl"), 229, 1, 2, 1, 1, 0);
    functions.AddFunction(2100, CComBSTR(L"BrenkDlgs.GRTFrameCtrl"), 229, 1, 2, 1, 1, 0);
    functions.AddFunction(2101, CComBSTR(L"BrenkDlgs.GRTFrameCtrl"), 230, 1, 2, 1, 1, 0);
    // An id above 0x7FFFFFFF lies above 2100 as well.
    functions.AddFunction(static_cast<LONG>(0x80000000u), CComBSTR(L""), 229, 0, 2, 0, 0, 0);

    CFunctionEntryList list;
    CFunctionEntry signal;
    signal.functionId = 2100;
    signal.progId = L"BrenkDlgs.GRTFrameCtrl";
    signal.hasGUI = 1;
    // With 0 the label is taken from the text field and not from the language resources, which is
    // how a row shows the name of a signal.
    signal.textFromResources = 0;
    signal.text = L"Signal TT-101";
    list.Add(signal);
    // The entry is reused for the second row. The list keeps its own copy, since the label of 2100
    // is still "Signal TT-101" afterwards.
    signal.functionId = 2102;
    signal.text = L"Signal TT-103";
    list.Add(signal);
    // Rows from 2100 upwards are dropped before the list is inserted, so 2101, which the list does
    // not contain, disappears. The last argument decides whether the new rows are enabled.
    functions.AddFunctionList(2100, &list, false);

    const auto probe = Probe(Document(functions));
    // These are 2000, 2100 and 2102. Compared as a signed number, 0x80000000 would be negative and
    // lie below 2100; the row would then stay and the count would be 4.
    EXPECT_EQ(3, probe.Count(L"//def:Function"));
    EXPECT_EQ(L"1", StatusOf(probe, 2000, L"enabled"));
    EXPECT_EQ(L"Signal TT-101", probe.Attribute(L"//def:Function[@functionId='2100']", L"label"));
    EXPECT_EQ(L"0", StatusOf(probe, 2100, L"enabled"));
    EXPECT_EQ(L"0", StatusOf(probe, 2102, L"enabled"));
    EXPECT_EQ(0, probe.Count(L"//def:Function[@functionId='2101']"));

    // The same list can be handed over again: its rows replace those of the first call and are now
    // enabled.
    functions.AddFunctionList(2100, &list, true);
    EXPECT_EQ(L"1", StatusOf(Probe(Document(functions)), 2102, L"enabled"));
}

TEST_F(DTMFunctions, SecondRowOfAnIdChangesNothing)
{
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    functions.AddFunction(1000, CComBSTR(FrameControl), 210, 1, 2, 1, 1, 0);
    // The second row differs in each value but the id. Had it won, the label would be "Import
    // CSV-File" and the status 0.
    functions.AddFunction(1000, CComBSTR(L""), 305, 0, 3, 0, 0, 0);
    const auto probe = Probe(Document(functions));
    EXPECT_EQ(L"About", probe.Attribute(L"//def:Function[@functionId='1000']", L"label"));
    EXPECT_EQ(L"1", StatusOf(probe, 1000, L"enabled"));
}

TEST_F(DTMFunctions, SeparatorsAndUnlistedRows)
{
    CDTMFunctions functions(&m_xmlMsg, &m_observer, nullptr, &m_language);
    functions.AddFunction(1000, CComBSTR(FrameControl), 210, 1, 2, 1, 1, 0);
    // A separator ignores its availability: 3 would disable an ordinary row, but this one is
    // written as enabled. It has no text either.
    functions.AddFunction(1500, CComBSTR(L""), 0, 0, 3, 0, 0, 8);
    // Everything but kind 9 would make this an ordinary, enabled function, so the kind alone keeps
    // it out.
    functions.AddFunction(1600, CComBSTR(FrameControl), 205, 1, 2, 1, 1, 9);
    const auto probe = Probe(Document(functions));
    EXPECT_EQ(L"1", StatusOf(probe, 1500, L"separator"));
    EXPECT_EQ(L"1", StatusOf(probe, 1500, L"enabled"));
    EXPECT_EQ(0, probe.Count(L"//*[@functionId='1600']"));
}

TEST(FunctionEntryList, CursorModes)
{
    CFunctionEntryList list;
    CFunctionEntry entry;
    EXPECT_FALSE(list.GetNext(CFunctionEntryList::First, &entry));
    entry.functionId = 1;
    list.Add(entry);
    entry.functionId = 2;
    list.Add(entry);
    // A number that is neither First nor Next is refused, although the list has entries.
    EXPECT_FALSE(list.GetNext(2, &entry));
    ASSERT_TRUE(list.GetNext(CFunctionEntryList::First, &entry));
    EXPECT_EQ(1, entry.functionId);
    ASSERT_TRUE(list.GetNext(CFunctionEntryList::Next, &entry));
    EXPECT_EQ(2, entry.functionId);
    EXPECT_FALSE(list.GetNext(CFunctionEntryList::Next, &entry));
    // After the end has been reached, First goes back to the start, so a list can be walked as
    // often as needed.
    ASSERT_TRUE(list.GetNext(CFunctionEntryList::First, &entry));
    EXPECT_EQ(1, entry.functionId);
}

TEST(DTMFunctionsOpen, FrameIsAskedToOpenAFunctionWithTheDtmsTag)
{
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    CGUIObserver* observer = nullptr;
    auto frame = zv7::frame::CFrameCore::Create();
    ASSERT_TRUE(frame->AddFakeNode(L"KPX_1", nullptr));
    CDtmProperties properties(frame->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
    // No language resources are passed, because asking the frame to open a function reads no
    // texts.
    CDTMFunctions functions(&xmlMsg, &observer, &properties, nullptr);

    // This frame declines every request.
    EXPECT_FALSE(functions.RequestOpenFunction(2001));
    const auto request = frame->Recorder().Find({"IFrameGUI.OpenGUIRequest", "KPX_1", {}});
    ASSERT_TRUE(request);
    // Only the id is searched for in the call document, which leaves the rest of its wording free
    // to change.
    EXPECT_NE(std::string::npos, request->Arg("functionCall").find("2001"));

    // A frame without the user-interface side fails the caller.
    ASSERT_TRUE(frame->AddFakeNode(L"KPX_2", nullptr));
    // Withheld after the first request, so only the second list, built on KPX_2, meets a frame
    // without this interface.
    frame->Answers().Withhold("IFrameGUI");
    CDtmProperties plainProperties(frame->Container(L"KPX_2"), CComBSTR(L"KPX_2"));
    CDTMFunctions withoutGUI(&xmlMsg, &observer, &plainProperties, nullptr);
    // A try block is used because the error code inside the exception has to be compared too, not
    // just its type.
    try {
        withoutGUI.RequestOpenFunction(2001);
        FAIL() << "a frame without IFrameGUI must fail the request";
    } catch (const CComError& error) {
        EXPECT_EQ(E_POINTER, error.Error());
    }
}

}  // namespace
