// The station's files, documents and labels of the central module's data
// set, with fake I/O-module children, over a copy of the bundled catalogue
// (module 31 renamed "1234/56-78") through the real database server: the
// signal list out and back in, the module and slot lists, the import tool
// started as a stub from its folder, the schema copy, the documentation
// sections, the label lines and the functions run by the DTM.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDocumentationConverter.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "hwdb/CExeModule.h"
#include "kpxdtm/CKPXCSVImportExport.h"
#include "kpxdtm/CKPXControllerProject.h"
#include "kpxdtm/CKPXDTMFunctions.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXChildRecords.h"
#include "kpxdtm/KPXStringTable.h"
#include "kpxdtm/tests/support/FileText.h"
#include "kpxdtm/tests/support/PageSettings.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "platform/ui/FileDialog.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/tests/support/OtherUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zv7::com::Utf8ToWide;

constexpr LONG ProfibusModule = 29;
constexpr LONG EthernetModule = 30;
// Renamed "1234/56-78" in the test's catalogue copy.
constexpr LONG RenamedModule = 31;
// Names the fake node in the frame and the container the properties are built on, so SetUp must
// use the same tag for both.
const wchar_t* const Tag = L"KPX1";

using kpxtest::ReadBytes;
using kpxtest::ReadUtf16;

// I/O-module children: their entries, module records and labels per slot,
// and what the data set handed to them.
class FakeChildRecords final : public IKPXChildRecords {
public:
    // Walks a slot's entries one per call. -1 as first rewinds the slot's cursor and still
    // delivers an entry; any other value just carries on. With one entry, the call with -1 returns
    // it and the next returns false.
    bool GetChildSignalListEntry(BYTE slot, SHORT first, T_SIGNAL_LIST_ENTRY* entry) override
    {
        auto it = entries.find(slot);
        // A slot without entries is refused before its cursor is touched.
        if (it == entries.end())
            return false;
        if (first == -1)
            cursor[slot] = 0;
        // The map creates a missing cursor as 0, so a walk that never passed -1 also starts at the
        // front. At the end the caller's entry stays as it was.
        if (cursor[slot] >= it->second.size())
            return false;
        *entry = it->second[cursor[slot]++];
        return true;
    }
    // Takes an entry only for a slot that has a list in entries, even an empty one. This is what
    // makes slot 7 of the import test end up in the report.
    bool SetChildSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry) override
    {
        if (!entries.count(static_cast<BYTE>(entry.module)))
            return false;
        received.push_back(entry);
        return true;
    }
    // Keeps the module numbers in call order, so a test can check both who was asked to save and
    // in which sequence.
    void RequestChildSave(const T_SIGNAL_LIST_ENTRY& entry) override { saved.push_back(entry.module); }
    // Reads modules, which is independent of entries: a slot may have a module and no signals, or
    // the reverse. For an empty slot neither info nor status is written.
    bool GetChildModuleInfo(BYTE slot, T_MODUL_RECORD* info, LONG* status) override
    {
        auto it = modules.find(slot);
        if (it == modules.end())
            return false;
        *info = it->second;
        *status = 1;
        return true;
    }
    // Answers for any slot, even one without a module, so the label test can walk all sixteen
    // slots without setting up children.
    bool GetChildLabelTexts(BYTE slot, T_MODUL_LABEL* label, LONG* status) override
    {
        label->valid = 1;
        label->slot = slot;
        *status = 1;
        return true;
    }

    std::map<BYTE, std::vector<T_SIGNAL_LIST_ENTRY>> entries;
    // Next position per slot, so walks over different slots do not disturb each other.
    std::map<BYTE, std::size_t> cursor;
    std::map<BYTE, T_MODUL_RECORD> modules;
    // Whole entries as the data set passed them, so tests can also check fields that Entry does
    // not set, such as stationAddress.
    std::vector<T_SIGNAL_LIST_ENTRY> received;
    std::vector<LONG> saved;
};

// The station address is not set here, so the 126 in the exported lines does not come from this
// helper. The range 4 to 20 appears in the file as 4.0000 and 20.000, five digits each.
T_SIGNAL_LIST_ENTRY Entry(LONG module, LONG signal, const wchar_t* tag, const wchar_t* note)
{
    T_SIGNAL_LIST_ENTRY entry;
    entry.module = module;
    entry.signal = signal;
    entry.tag = tag;
    entry.note = note;
    entry.phys0 = 4;
    entry.phys100 = 20;
    entry.unit = L"mA";
    return entry;
}

// The flags stand in the order of the slot list's last four columns: Module(L"ZV7-AI8-H", 1, 3, 8,
// 0) in slot 1 becomes "1;ZV7-AI8-H;1;3;8;0".
T_MODUL_RECORD Module(const wchar_t* type, BYTE id, BYTE dataType, BYTE hart, BYTE extended)
{
    T_MODUL_RECORD record;
    record.typeNumber = type;
    record.flags[0] = id;
    record.flags[1] = dataType;
    record.flags[2] = hart;
    record.flags[3] = extended;
    return record;
}

// The test's folder with the catalogue copy and the files it writes.
class StationFiles : public ::testing::Test {
protected:
    // The order matters: the catalogue copy is edited before the database is pointed at it, the
    // server is registered before the proxy is created, and the node exists before its container
    // is asked for. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // A random number in the folder name keeps test runs at the same time out of each other's
        // files.
        std::random_device random;
        folder = fs::temp_directory_path() / ("zv7-station-files-" + std::to_string(random()));
        fs::create_directories(folder / "catalogue");
        fs::copy(ZV7_HWDB_CATALOGUE_DIR, folder / "catalogue", fs::copy_options::recursive);
        std::string table = ReadBytes(folder / "catalogue" / "Modul.xml");
        // The slash in the new type number is what the label test needs to see how a character
        // that cannot stand in a file name is replaced.
        table = std::regex_replace(table, std::regex("<TypNr>4170-KPX-EIP</TypNr>"), "<TypNr>1234/56-78</TypNr>");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server can read it.
        std::ofstream(folder / "catalogue" / "Modul.xml", std::ios::trunc | std::ios::binary) << table;

        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(Utf8ToWide((folder / "catalogue").string() + "/").c_str())));
        ASSERT_TRUE(core->AddFakeNode(Tag, nullptr));
        properties = std::make_unique<CDtmProperties>(core->Container(Tag), CComBSTR(Tag));
        functions.SetEnvironment(&xmlMsg, properties.get());
        language.SetProperties(properties.get());
        // The dialog provider is shared by the whole process, so the former one is kept and put
        // back in TearDown.
        previousFiles = zv7::ui::SetFileDialogProvider(&files);
    }
    // The proxy is released while COM is still initialised. The data sets share it, so they must
    // be gone by now too; they are, as long as tests keep them as locals and not in the fixture.
    void TearDown() override
    {
        zv7::ui::SetFileDialogProvider(previousFiles);
        database.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
        // With an error code remove_all does not throw, so a leftover file cannot fail a test that
        // passed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Builds a data set ready for use: environment first, then InitNew, device type, name and
    // children. It uses EXPECT because ASSERT cannot stand in a function that returns a value. The
    // data set gets plain pointers to fixture members, so it must not outlive the fixture.
    std::unique_ptr<CKPXParameter> Make(LONG moduleId, const wchar_t* name = L"Station 1")
    {
        auto made = std::make_unique<CKPXParameter>(&functions, &language, database);
        made->SetEnvironment(&xmlMsg, properties.get());
        EXPECT_EQ(S_OK, made->InitNew());
        EXPECT_TRUE(made->InitNewDeviceType(DTMDeviceTypeElement(moduleId)));
        made->SetName(CComBSTR(name));
        made->SetChildRecords(&children);
        return made;
    }
    std::wstring Path(const char* name) const { return Utf8ToWide((folder / name).string()); }
    // Queues the answer for a file dialog and so must come before the call that opens it. The
    // tests pass "-" for a dialog the user cancels.
    void Answer(const std::wstring& path) { files.Push(QString::fromStdWString(path)); }

    fs::path folder;
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    std::shared_ptr<zv7::frame::CFrameCore> core = zv7::frame::CFrameCore::Create();
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    // Members are destroyed in reverse order, so functions and language, which were given a plain
    // pointer to the properties, go before them. Keep them declared after this one.
    std::unique_ptr<CDtmProperties> properties;
    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
    FakeChildRecords children;
    zv7::ui::CQueuedFileAnswers files;
    zv7::ui::IFileDialogProvider* previousFiles = nullptr;
};

// Follows two entries out to a file and back to the children. Their texts are chosen for the
// quoting: a tab inside the tag and a quote inside the note.
TEST_F(StationFiles, SignalListGoesOutAndComesBackOnProfibus)
{
    auto dataSet = Make(ProfibusModule);
    children.entries[1] = {Entry(1, 0, L"FT\t101", L"flow")};
    children.entries[2] = {Entry(0, 1, L"TT 100", L"a\"b")};  // numbered by its slot on the way out
    CKPXCSVImportExport out(L"", L'.');
    ASSERT_TRUE(dataSet->FillSignalListExport(&out));
    const std::wstring path = Path("signals.csv");
    ASSERT_TRUE(out.ExportTo(path, CKPXCSVImportExport::AddressProfibus));
    const std::wstring text = ReadUtf16(path);
    // The line breaks on both sides make this a check of a complete line. The tag is quoted
    // because it holds the column separator; in the next line the quote in the note is doubled,
    // while the blank in "TT 100" needs no quoting.
    EXPECT_NE(text.find(L"\r\n126\t0\t0\t0\t1\t0\t\"FT\t101\"\tflow\t4.0000\t20.000\tmA\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"\r\n126\t0\t0\t0\t2\t1\tTT 100\t\"a\"\"b\"\t4.0000\t20.000\tmA\r\n"), std::wstring::npos);

    CKPXCSVImportExport in(L"", L'.');
    std::wstring report;
    // ImportFrom fills report and ApplySignalListImport is given it, so the two run in this order.
    // Refused lines end up in a file named like the input with ".err" added.
    ASSERT_TRUE(in.ImportFrom(path, CKPXCSVImportExport::AddressProfibus, &report));
    ASSERT_TRUE(dataSet->ApplySignalListImport(&in, report));
    ASSERT_EQ(children.received.size(), 2u);
    EXPECT_STREQ(children.received[0].tag.m_str, L"FT\t101");
    EXPECT_EQ(children.received[0].stationAddress, 126u);
    EXPECT_STREQ(children.received[1].note.m_str, L"a\"b");
    // Modules 1 and 2 are each asked to save once, in the order of the list.
    EXPECT_EQ(children.saved, (std::vector<LONG>{1, 2}));
    EXPECT_EQ(ReadBytes(folder / "signals.csv.err"), "");

    // Another station's entry and one without a child stand in the report.
    std::ofstream(folder / "other.csv", std::ios::binary) << "125,0,0,0,1,1,t,n,0,0,u\n126,0,0,0,7,1,t,n,0,0,u\n";
    // The export was UTF-16 with tabs, this file is plain bytes with commas: the same import
    // object reads both.
    ASSERT_TRUE(in.ImportFrom(Path("other.csv"), CKPXCSVImportExport::AddressProfibus, &report));
    ASSERT_TRUE(dataSet->ApplySignalListImport(&in, report));
    // The first line fails on its address, 125 against the station's 126, although slot 1 has a
    // child. The second has the right address but no child in slot 7. Both are written back with
    // tabs and formatted numbers, the reason as an extra last column.
    EXPECT_EQ(ReadUtf16(folder / "other.csv.err"),
              L"125\t0\t0\t0\t1\t1\tt\tn\t0.0000\t0.0000\tu\tanother station's address\r\n"
              L"126\t0\t0\t0\t7\t1\tt\tn\t0.0000\t0.0000\tu\tno I/O module in slot 7 took it\r\n");
    // The two entries taken earlier through the same object do not show here, so the outcome
    // covers only the latest import.
    EXPECT_EQ(in.GetOutcome().taken, 0u);
    EXPECT_EQ(in.GetOutcome().refused, 2u);
}

// The same three modules go through both lists. The module list fills the gaps at slots 3, 4 and 6
// to 16 with "-", while the slot list for the tool leaves those slots out.
TEST_F(StationFiles, ModuleListHasEverySlotTheSlotListOnlyTheModules)
{
    auto dataSet = Make(EthernetModule);
    children.modules[1] = Module(L"ZV7-AI8-H", 1, 3, 8, 0);
    // The type holds the slot list's separator and a tab. The slot list turns them into a comma
    // and a blank, giving "VQB,4 AIO"; the module list keeps both characters.
    children.modules[2] = Module(L"VQB;4\tAIO", 17, 3, 0, 0);
    children.modules[5] = Module(L"ZV7-DI16", 4, 1, 0, 0);

    Answer(Path("modules.csv"));
    ASSERT_TRUE(dataSet->ExportModuleList());
    const std::wstring list = ReadUtf16(folder / "modules.csv");
    std::wstring expected = L"Slot\tModule Type\tModule ID\r\n1\tZV7-AI8-H\t1\r\n2\tVQB;4\tAIO\t17\r\n3\t-\t-\r\n"
                            L"4\t-\t-\r\n5\tZV7-DI16\t4\r\n";
    for (int slot = 6; slot <= 16; ++slot)
        expected += std::to_wstring(slot) + L"\t-\t-\r\n";
    EXPECT_EQ(list, expected);
    // The file begins with the UTF-16 little-endian byte order mark. It is checked on the raw
    // bytes because the text from ReadUtf16 compared above does not contain it.
    EXPECT_EQ(ReadBytes(folder / "modules.csv").substr(0, 2), "\xFF\xFE");

    // A module type of nine characters gives its line; the separator and
    // control characters never reach the tool.
    EXPECT_EQ(CKPXControllerProject::SlotList(&children),
              "Slot;Module Type;Module ID;Data Type;HART;extended HART\r\n1;ZV7-AI8-H;1;3;8;0\r\n"
              "2;VQB,4 AIO;17;3;0;0\r\n5;ZV7-DI16;4;1;0;0\r\n");

    // Cancelling counts as success, so a true result does not prove that a file was written.
    Answer(L"-");
    EXPECT_TRUE(dataSet->ExportModuleList()) << "a cancelled dialog";
}

// The stub tool placed as the build places the real one beside the library.
class ControllerProject : public StationFiles {
protected:
    // The base class must run first because it creates the folder that library lies in. Only
    // ZV7PL5X is set up; the folder of the other tool is left out, which gives the export test its
    // missing tool.
    void SetUp() override
    {
        StationFiles::SetUp();
        library = folder / "library";
        fs::create_directories(library / "ZV7PL5X");
        fs::copy_file(ZV7_STUB_IMPORT_TOOL, library / "ZV7PL5X" / "ZV7PL5X");
    }
    // Returns what the stub wrote about its start, one item per line: the folder it ran in, then
    // its arguments. Without a record the result is empty.
    std::vector<std::string> Record() const
    {
        std::ifstream in(library / "ZV7PL5X" / "record.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path library;
};

// Checks the whole start of the tool: its working folder, the three switches with their values,
// the slot list it can read, and the output it leaves.
TEST_F(ControllerProject, ToolStartsFromItsFolderWithTheSlotList)
{
    children.modules[1] = Module(L"ZV7-AI8-H", 1, 3, 8, 0);
    CKPXControllerProject project(Utf8ToWide(library.string()));
    Answer(Path("station.L5X"));
    // The capture has to exist before the export, or the tool's output would be missed.
    zv7::win::CDebugOutputCapture debug;
    ASSERT_TRUE(project.Export(&children, L"4180-KPX-ETH", L"ZV7 KPX"));

    const std::vector<std::string> record = Record();
    ASSERT_EQ(record.size(), 7u);
    EXPECT_EQ(fs::path(record[0]), library / "ZV7PL5X");
    EXPECT_EQ(record[1], "/N");
    // The blank in "ZV7 KPX" has become an underscore, as the tool's naming rule demands.
    EXPECT_EQ(record[2], "ZV7_KPX");
    EXPECT_EQ(record[3], "/P");
    EXPECT_EQ(fs::path(record[4]), folder / "station.L5X");
    EXPECT_EQ(record[5], "/C");
    const fs::path slotList(record[6]);
    EXPECT_EQ(slotList.filename(), "ZV7_DTM.CSV");
    EXPECT_FALSE(fs::exists(slotList.parent_path())) << "the private folder goes with the export";
    // The slot list passed to the tool is deleted by the time Export returns, so its content is
    // checked on the copy the stub left beside itself.
    EXPECT_EQ(ReadBytes(library / "ZV7PL5X" / "slotlist.csv"),
              "Slot;Module Type;Module ID;Data Type;HART;extended HART\r\n1;ZV7-AI8-H;1;3;8;0\r\n");
    bool logged = false;
    for (const std::wstring& text : debug.Texts())
        logged = logged || text.find(L"Stub tool SUCCESS") != std::wstring::npos;
    EXPECT_TRUE(logged) << "the tool's output goes to the debug log";

    // A failing tool, one that runs too long, and a missing one fail the export.
    std::ofstream(library / "ZV7PL5X" / "exit-code.txt") << 3;
    Answer(Path("station.L5X"));
    EXPECT_FALSE(project.Export(&children, L"4180-KPX-ETH", L"ZV7 KPX"));
    // Truncating replaces the 3 of the previous case. With -1 the stub outlasts the limit of 200
    // given to the constructor below, and the export fails instead of waiting for it.
    std::ofstream(library / "ZV7PL5X" / "exit-code.txt", std::ios::trunc) << -1;
    Answer(Path("station.L5X"));
    EXPECT_FALSE(CKPXControllerProject(Utf8ToWide(library.string()), 200).Export(&children, L"4180-X", L"n"));
    Answer(Path("station.L5X"));
    // This type belongs to the tool ZV7L5X, whose folder the fixture does not create.
    EXPECT_FALSE(project.Export(&children, L"4170-KPX-EIP", L"ZV7 KPX"));
}

TEST_F(ControllerProject, ToolInAFolderOthersMayWriteIsNotStarted)
{
    children.modules[1] = Module(L"ZV7-AI8-H", 1, 3, 8, 0);
    // Adds one permission bit and leaves the others alone, so removing it later restores the
    // former state.
    fs::permissions(library / "ZV7PL5X", fs::perms::others_write, fs::perm_options::add);
    CKPXControllerProject project(Utf8ToWide(library.string()));
    Answer(Path("station.L5X"));
    EXPECT_FALSE(project.Export(&children, L"4180-KPX-ETH", L"ZV7 KPX"));
    // The stub writes this record whenever it runs, so a missing record shows that it was never
    // started, not merely that the export failed.
    EXPECT_FALSE(fs::exists(library / "ZV7PL5X" / "record.txt")) << "the tool ran";
    // Hides the fixture's folder for the rest of the test. Path still uses the member, so the
    // answer below lands in the test's own folder.
    const std::wstring folder = Utf8ToWide((library / "ZV7PL5X").string());
    EXPECT_NE(project.Refusal().find(L"\"" + folder + L"\" may be written by others than its owner"),
              std::wstring::npos);

    // Once the folder is the user's alone again, the same object starts it.
    fs::permissions(library / "ZV7PL5X", fs::perms::others_write, fs::perm_options::remove);
    Answer(Path("station.L5X"));
    EXPECT_TRUE(project.Export(&children, L"4180-KPX-ETH", L"ZV7 KPX"));
    // A successful export clears the reason left by the refused one.
    EXPECT_TRUE(project.Refusal().empty());
}

// A type without a tool is not an error: the export returns true and only leaves a message. The
// renamed type "1234/56-78" appears there by its part before the slash.
TEST_F(ControllerProject, CentralModuleWithoutToolOnlyLogs)
{
    auto dataSet = Make(RenamedModule);
    Answer(Path("station.L5X"));
    zv7::win::CDebugOutputCapture debug;
    EXPECT_TRUE(dataSet->ExportControllerProject());
    bool logged = false;
    for (const std::wstring& text : debug.Texts())
        logged = logged || text.find(L"AOI Export of CPU 1234 not supported") != std::wstring::npos;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(fs::exists(library / "ZV7PL5X" / "record.txt"));

    Answer(L"-");
    EXPECT_TRUE(dataSet->ExportControllerProject()) << "a cancelled dialog";
}

// Each character other than a plain letter, digit or underscore becomes one underscore, and a
// leading digit gets one put before it: 1st "station" turns into _1st__station_. The overlong name
// loses its last three characters.
TEST(ControllerProjectNames, DeviceNameFollowsTheToolsRule)
{
    const struct {
        const wchar_t* name;
        const wchar_t* tool;
    } cases[] = {{L"ZV7 KPX", L"ZV7_KPX"},
                 {L"1st \"station\"", L"_1st__station_"},
                 {L"_ok_9", L"_ok_9"},
                 {L"\u00C4nderung", L"_nderung"},
                 {L"A123456789012345678901234567890123456789012345", L"A123456789012345678901234567890123456789012"}};
    for (const auto& c : cases)
        EXPECT_EQ(CKPXControllerProject::ToolDeviceName(c.name), c.tool) << c.name;
    EXPECT_EQ(CKPXControllerProject::ToolOf(L"4180-KPX-ETH"), L"ZV7PL5X");
    EXPECT_EQ(CKPXControllerProject::ToolOf(L"4170-KPX-EIP"), L"ZV7L5X");
    // An empty name means that no tool exists for this central module.
    EXPECT_EQ(CKPXControllerProject::ToolOf(L"ZV7-KPX-DP"), L"");
}

// The copy goes into a subfolder of the given path. That path itself must already exist, as the
// last check with "missing/deeper" shows.
TEST_F(StationFiles, SchemaFilesAreCopiedOnlyIntoANewFolder)
{
    auto dataSet = Make(ProfibusModule);
    const fs::path target = folder / "schemas" / "3B0709A4-037D-4d97-AA7F-29145B95CEC2";
    fs::create_directories(folder / "schemas");
    ASSERT_TRUE(dataSet->CopySchemaFiles(CComBSTR(Path("schemas").c_str())));
    std::size_t count = 0;
    for (const auto& file : fs::directory_iterator(target))
        count += file.is_regular_file() ? 1 : 0;
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(fs::exists(target / "FDTProfibusIdentTransformation.xsl"));

    // One file is taken away so that a second copy would be noticed: it would bring the file back.
    // The second call also passes a trailing backslash, which must lead to the same folder.
    fs::remove(target / "FDTProfibusIdentSchema.xml");
    EXPECT_TRUE(dataSet->CopySchemaFiles(CComBSTR((Path("schemas") + L"\\").c_str())));
    EXPECT_FALSE(fs::exists(target / "FDTProfibusIdentSchema.xml")) << "an existing folder is left as it is";

    EXPECT_FALSE(dataSet->CopySchemaFiles(CComBSTR(Path("missing/deeper").c_str())));
}

// A first argument of 1 starts with the station's own label, and each call with 0 moves on by one
// slot. So call 4 gives slot 3, call 17 gives slot 16, and call 18 reports the end with status 4
// while still returning true.
TEST_F(StationFiles, LabelLinesNameTheStationAndSlot)
{
    auto profibus = Make(ProfibusModule);
    T_MODUL_LABEL label;
    LONG status = 0;
    ASSERT_TRUE(profibus->GetModulLabel(1, &label, &status));
    EXPECT_EQ(status, 1);
    // The number of blanks is fixed, not the width of the line: 17 characters plus 111 here, 26
    // plus 111 for the Ethernet station below. A slot's line gets 102.
    EXPECT_EQ(std::wstring(label.headerLine.m_str), L"FB 126  Station 1" + std::wstring(111, L' '));
    for (int call = 2; call <= 4; ++call)
        ASSERT_TRUE(profibus->GetModulLabel(0, &label, &status));
    EXPECT_EQ(label.slot, 3);
    EXPECT_EQ(std::wstring(label.headerLine.m_str), L"FB 126  Station 1  Slot 3" + std::wstring(102, L' '));
    for (int call = 5; call <= 17; ++call)
        ASSERT_TRUE(profibus->GetModulLabel(0, &label, &status));
    EXPECT_EQ(status, 1) << "slot 16";
    ASSERT_TRUE(profibus->GetModulLabel(0, &label, &status));
    EXPECT_EQ(status, 4) << "the eighteenth call";

    // The address is set below with its first part in the highest byte: C0, A8, 00 and 0A are 192,
    // 168, 0 and 10.
    auto ethernet = Make(EthernetModule);
    *ethernet->GetBusAddressField() = 0xC0A8000A;
    ASSERT_TRUE(ethernet->GetModulLabel(1, &label, &status));
    EXPECT_EQ(std::wstring(label.headerLine.m_str), L"IP 192.168.0.10  Station 1" + std::wstring(111, L' '));

    auto renamed = Make(RenamedModule, std::wstring(300, L'x').c_str());
    ASSERT_TRUE(renamed->GetModulLabel(1, &label, &status));
    CComBSTR library;
    // CComBSTR's own & operator yields the inner BSTR pointer, so std::addressof is needed where
    // the function wants the CComBSTR itself.
    ASSERT_TRUE(GetModuleDirectory(std::addressof(library)));
    EXPECT_EQ(std::wstring(label.metafilePath.m_str), std::wstring(library.m_str) + L"\\1234-56-78.emf");
    EXPECT_EQ(label.headerLine.Length(), 259u) << "an overlong name is cut";
}

// Asks for the complete documentation with 5000, a single section with 1001, and an id that has no
// section.
TEST_F(StationFiles, DocumentationSectionsInTheirOrder)
{
    auto dataSet = Make(EthernetModule);
    T_VERSION_INFO version{CComBSTR(L"GatewayDTM ZV7 KPX"), CComBSTR(L"BRENK"), CComBSTR(L"1.0"),
                           CComBSTR(L"2026-12-17")};
    CDocumentationConverter texts(database.get(), &language);
    auto heading = [&](LONG id) {
        CComBSTR text;
        texts.GetText(id, std::addressof(text));
        return std::wstring(text.m_str ? text.m_str : L"");
    };
    // The blank after DocumentVariable matters: it keeps this pattern from matching the enclosing
    // DocumentVariables element, which the next one is for.
    const std::wregex variable(L"<DocumentVariable fdt:name=\"([^\"]*)\" fdt:display=\"([^\"]*)\"");
    const std::wregex title(L"<DocumentVariables fdt:name=\"([^\"]*)\"");

    CComBSTR whole;
    ASSERT_TRUE(dataSet->GetDocumentation(5000, version, &whole));
    const std::wstring text(whole.m_str);
    std::wsmatch match;
    ASSERT_TRUE(std::regex_search(text, match, title));
    EXPECT_EQ(match[1].str(), L"Brenk-ZV7");
    std::vector<std::wstring> headings;
    // Heading rows are those with an empty name; their display text is the heading. Ordinary
    // values are passed over.
    for (std::wsregex_iterator it(text.begin(), text.end(), variable), end; it != end; ++it) {
        if ((*it)[1].str().empty())
            headings.push_back((*it)[2].str());
    }
    std::vector<std::wstring> expected;
    // Nine headings, 22103 to 22111, in ascending order of their ids. The section for 1001 carries
    // the second of them, 22104, as its title instead of a row.
    for (LONG id = 22103; id <= 22111; ++id)
        expected.push_back(heading(id));
    EXPECT_EQ(headings, expected);
    // Without this check, missing texts on both sides would compare equal and the test would prove
    // nothing.
    EXPECT_FALSE(expected[0].empty());

    CComBSTR values;
    ASSERT_TRUE(dataSet->GetDocumentation(1001, version, &values));
    const std::wstring valuesText(values.m_str);
    ASSERT_TRUE(std::regex_search(valuesText, match, title));
    EXPECT_EQ(match[1].str(), heading(22104));
    EXPECT_EQ(valuesText.find(L"fdt:name=\"\""), std::wstring::npos) << "no heading row";

    CComBSTR none;
    // An id without a section still succeeds and gives a document with no variables, whereas
    // PrintDocumentation refuses the same id.
    ASSERT_TRUE(dataSet->GetDocumentation(1234, version, &none));
    EXPECT_EQ(std::wstring(none.m_str).find(L"<DocumentVariable "), std::wstring::npos);
}

// Separates the two answers of InvokeFunction: the HRESULT tells whether the call could be read,
// and result tells whether the function succeeded. A missing file is therefore S_OK with
// VARIANT_FALSE, a malformed call E_FAIL.
TEST_F(StationFiles, FunctionsRunInsideTheDtm)
{
    auto dataSet = Make(EthernetModule);
    children.modules[1] = Module(L"ZV7-AI8-H", 1, 3, 8, 0);
    // The functions receive the address of this pointer, not the data set itself, so holder must
    // stay alive as long as they are used.
    CDtmParameter* holder = dataSet.get();
    CKPXDTMFunctions dtmFunctions(&xmlMsg, nullptr, properties.get(), &language, &holder);
    // The result is preset to true, so a false afterwards can only have been written by the call.
    auto invoke = [&](LONG id, VARIANT_BOOL* result) {
        CComBSTR call(zv7::frame::BuildFunctionCall(id).c_str());
        CComBSTR invokeId(L"{00000000-0000-0000-0000-000000000001}");
        *result = VARIANT_TRUE;
        return dtmFunctions.InvokeFunction(&invokeId.m_str, &call.m_str, result);
    };
    VARIANT_BOOL result = VARIANT_FALSE;
    Answer(Path("modules.csv"));
    ASSERT_EQ(invoke(20002, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_NE(ReadUtf16(folder / "modules.csv").find(L"1\tZV7-AI8-H\t1\r\n"), std::wstring::npos);

    Answer(L"-");
    ASSERT_EQ(invoke(20000, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE) << "a cancelled import";
    Answer(Path("missing.csv"));
    ASSERT_EQ(invoke(20000, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE) << "a file that cannot be read";
    Answer(Path("no/such/folder/out.csv"));
    ASSERT_EQ(invoke(20001, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE) << "a file that cannot be written";

    CComBSTR invokeId(L"x");
    CComBSTR broken(L"<not-a-call/>");
    EXPECT_EQ(dtmFunctions.InvokeFunction(&invokeId.m_str, &broken.m_str, &result), E_FAIL);
}

// Run as root, the links are the other user's in a folder both may write;
// otherwise the test's own. Either way no export writes through one.
TEST_F(StationFiles, ExportsReplaceALinkInTheirPlaceAndLeaveItsTargetAlone)
{
    auto dataSet = Make(EthernetModule);
    children.modules[1] = Module(L"ZV7-AI8-H", 1, 3, 8, 0);
    children.entries[1] = {Entry(1, 0, L"FT 101", L"flow")};
    CDtmParameter* holder = dataSet.get();
    CKPXDTMFunctions dtmFunctions(&xmlMsg, nullptr, properties.get(), &language, &holder);
    // The file the links point to. Its content is the evidence: an export that followed a link
    // would overwrite "keep".
    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const bool root = otheruser::CanActAsAnotherUser();
    if (root) {
        ASSERT_TRUE(otheruser::ShareFolder(folder.string()));
    }
    // Both exports are run through the DTM's function ids, each finding a link already in place
    // under its file name.
    struct Case {
        LONG function;
        const char* file;
        const wchar_t* line;  // a line the export holds
    } cases[] = {
        {20001, "signals.csv", L"\tFT 101\tflow\t"},
        {20002, "modules.csv", L"1\tZV7-AI8-H\t1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const fs::path target = folder / c.file;
        if (root) {
            ASSERT_TRUE(otheruser::PlantLink(victim.string(), target.string()));
        } else {
            fs::create_symlink(victim, target);
        }
        Answer(Path(c.file));
        CComBSTR call(zv7::frame::BuildFunctionCall(c.function).c_str());
        CComBSTR invokeId(L"{00000000-0000-0000-0000-000000000002}");
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(dtmFunctions.InvokeFunction(&invokeId.m_str, &call.m_str, &result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(ReadBytes(victim), "keep");
        // symlink_status looks at the entry itself. A check that follows links would see the
        // victim, a regular file, and pass even if the link were still there.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_NE(ReadUtf16(target).find(c.line), std::wstring::npos);
        struct stat status { };
        ASSERT_EQ(::lstat(target.c_str(), &status), 0);
        // The owner is read with lstat for the same reason. It must be the running user, which
        // under root differs from the user who planted the link.
        EXPECT_EQ(status.st_uid, ::geteuid());
    }
}

// Stores page settings through the shared helper, then reads them back from the documentation as
// pairs of name and value.
TEST_F(StationFiles, LabelSettingsAndCommentsAreDocumentedUnderTheirOwnNamesAndPrinted)
{
    auto dataSet = Make(EthernetModule);
    ASSERT_TRUE(functions.SetUserInformation(
        CComBSTR(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='Plant' "
                 L"userName='Ann' userLevel='planningEngineer' oemService='false' administrator='false'/></FDT>")));
    kpx_page_test::StorePageSettings(*dataSet);

    CDocumentationConverter texts(database.get(), &language);
    // Returns the pairs in document order, so the comparisons below also fix the sequence of the
    // rows.
    auto rows = [&](LONG functionId) {
        T_VERSION_INFO version{CComBSTR(L"GatewayDTM ZV7 KPX"), CComBSTR(L"BRENK"), CComBSTR(L"1.0"),
                               CComBSTR(L"2026-12-17")};
        CComBSTR document;
        EXPECT_TRUE(dataSet->GetDocumentation(functionId, version, &document));
        const std::wstring text(document.m_str ? document.m_str : L"");
        const std::wregex variable(L"<DocumentVariable fdt:name=\"([^\"]*)\" fdt:display=\"([^\"]*)\"");
        std::vector<std::pair<std::wstring, std::wstring>> found;
        for (std::wsregex_iterator it(text.begin(), text.end(), variable), end; it != end; ++it)
            found.emplace_back((*it)[1].str(), (*it)[2].str());
        return found;
    };
    auto label = [&](LONG id) {
        CComBSTR text;
        texts.GetText(id, std::addressof(text));
        return std::wstring(text.m_str ? text.m_str : L"");
    };
    using Rows = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(rows(1008), (Rows{{label(22138), L"PDF"},
                                {label(22139), L"Arial"},
                                {label(22140), L"8"},
                                {label(22141), L"10"},
                                {label(22142), L"15"}}));
    // Pins one label to its real wording, so the comparison above cannot pass on empty texts
    // alone.
    EXPECT_EQ(label(22141), L"Top margin");
    EXPECT_EQ(rows(1006), (Rows{{label(22134), L"one"}, {label(22135), L"two"}, {label(22136), L"three"}}));

    // Printing hands the frame the function whose documentation it prints.
    EXPECT_TRUE(dataSet->PrintDocumentation(1008));
    const auto printed = core->Recorder().Find({"OnPrint", "", {}});
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(zv7::frame::ReadFunctionCallId(Utf8ToWide(printed->Arg("functionCall"))), 1008);
    EXPECT_FALSE(dataSet->PrintDocumentation(1234)) << "nothing documents it";
    // The count is still one, so the refused print never reached the frame.
    EXPECT_EQ(1u, core->Recorder().Count({"OnPrint", "", {}}));
}

TEST_F(StationFiles, TheDeviceIconAndTheGsdFileLieBesideTheLibrary)
{
    auto dataSet = Make(ProfibusModule);
    CComBSTR icon;
    ASSERT_TRUE(dataSet->GetDeviceIconPath(std::addressof(icon)));
    CComBSTR library;
    ASSERT_TRUE(GetModuleDirectory(std::addressof(library)));
    EXPECT_EQ(std::wstring(icon.m_str), std::wstring(library.m_str) + L"\\ZV7_2_32_true.ico");
    // The icon path is built with backslashes and must be turned into a native path before the
    // file can be opened.
    const std::string ico = ReadBytes(zv7::win::ToNativePath(icon.m_str));
    // An icon file has a 6-byte header and 16 bytes per directory entry, so a file with one icon
    // must be longer than 22 bytes.
    ASSERT_GT(ico.size(), 22u);
    // The length is given because the string contains zero bytes and would otherwise end at the
    // first one.
    EXPECT_EQ(std::string("\0\0\x01\0\x01\0\x20\x20", 8), ico.substr(0, 8)) << "one 32 x 32 icon";

    // The GSD file of the language is the device type's first text.
    for (BYTE lang : {ILanguageResources::English, ILanguageResources::German}) {
        language.SetLanguage(lang);
        T_DEVICE_TYPE_INFO type;
        ASSERT_TRUE(dataSet->GetDeviceTypeInfo(&type));
        const std::wstring gsd(type.deviceTypeInformation.m_str ? type.deviceTypeInformation.m_str : L"");
        EXPECT_NE(gsd.find(L"Ident_Number        = 0x049A"), std::wstring::npos) << int(lang);
        EXPECT_NE(gsd.find(L"Vendor_Name         = \"BRENK\""), std::wstring::npos) << int(lang);
        EXPECT_EQ(gsd.find(L"failed with error code"), std::wstring::npos) << int(lang);
        // The identification number and vendor are the same in both languages; only this word
        // shows that the file of the chosen language was used.
        EXPECT_NE(gsd.find(lang == ILanguageResources::German ? L"Zentralmodul" : L"Central module"),
                  std::wstring::npos)
            << int(lang);
    }
    language.SetLanguage(ILanguageResources::English);
}

}  // namespace
