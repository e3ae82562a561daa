// The signal-list file: what an export writes byte by byte, how the import
// reads the forms a spreadsheet saves, and what stands in the report.
#include "kpxdtm/CKPXCSVImportExport.h"
#include "platform/win/tests/support/OtherUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs CKPXCSVImportExport in both directions: entries built in memory are exported and compared
// byte for byte, and rows given as raw bytes are read in and checked by slot and position. Tests
// that need real files share a fixture with a temporary folder, whose helpers read and write raw
// bytes so that byte order marks and line ends stay visible. The table tests build a new importer
// for each row, so an entry taken in one row cannot be found in the next. Refused lines are
// checked in the vector that ReadSignalList fills or in the report that ImportFrom puts beside its
// input.
T_SIGNAL_LIST_ENTRY Entry(LONG module, LONG signal, const wchar_t* tag, const wchar_t* note, float phys0, float phys100,
                          const wchar_t* unit, ULONG address = 126)
{
    T_SIGNAL_LIST_ENTRY entry;
    entry.stationAddress = address;
    entry.module = module;
    entry.signal = signal;
    entry.tag = tag;
    entry.note = note;
    entry.phys0 = phys0;
    entry.phys100 = phys100;
    entry.unit = unit;
    return entry;
}

// UTF-16LE bytes of ASCII text.
std::string Utf16(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        bytes.push_back(c);
        // Low byte first, so 'A' becomes 41 00. The zero high byte is right for ASCII only, which
        // is why callers splice in other characters as their own two bytes, such as B0 00 for the
        // degree sign.
        bytes.push_back('\0');
    }
    return bytes;
}

// Every test works in a folder of its own, removed with its contents afterwards, so no input or
// report carries over to another test.
class CsvFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps test processes that run at the same time in different folders; a
        // fixed name would let one delete the files of another.
        std::random_device random;
        folder = fs::temp_directory_path() / ("zv7-csv-" + std::to_string(random()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // With an error_code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be deleted is left behind and does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::wstring Path(const char* name) const { return (folder / name).wstring(); }
    static std::string Read(const std::wstring& path)
    {
        // Binary mode keeps CR LF and the mark as they are in the file. A file that cannot be
        // opened gives an empty string, the same as an empty file.
        std::ifstream in(fs::path(path), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const std::wstring& path, const std::string& bytes)
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before an import opens it. An existing file is replaced, not appended to.
        std::ofstream(fs::path(path), std::ios::binary) << bytes;
    }

    fs::path folder;
};

TEST_F(CsvFolder, ExportWritesUtf16TabLinesWithQuotedTexts)
{
    // The second argument is the decimal sign of the export: a point gives 12.500 here, a comma
    // gives 0,5000 in the address test below.
    CKPXCSVImportExport csv(L"", L'.');
    // The tab in the tag and the quote in the note each force quotes around their text, and the
    // inner quote is doubled: a"b is written as "a""b". The blank in TT 100 below needs none.
    ASSERT_TRUE(csv.AddEntry(Entry(2, 0, L"FT\t101", L"a\"b", 0, 100, L"m3/h")));
    ASSERT_TRUE(csv.AddEntry(Entry(1, 3, L"TT 100", L"", 12.5f, -1.5f, L"\u00B0C")));
    const std::wstring path = Path("signals.csv");
    ASSERT_TRUE(csv.ExportTo(path, CKPXCSVImportExport::AddressProfibus));

    // Slot 1 before slot 2 whatever the order of adding.
    const std::string expected =
        "\xFF\xFE" +
        Utf16("Addr0\tAddr1\tAddr2\tAddr3\tModul\tSignal\tSignalTag\tSignalNote\tPhys0\tPhys100"
              "\tEUUnit\r\n"
              "126\t0\t0\t0\t1\t3\tTT 100\t\t12.500\t-1.500\t") +
        std::string("\xB0\x00", 2) +
        Utf16("C\r\n126\t0\t0\t0\t2\t0\t\"FT\t101\"\t\"a\"\"b\"\t0.0000\t100.00\tm3/h\r\n");
    EXPECT_EQ(Read(path), expected);
}

TEST(CKPXCSVImportExportTest, NumberTextsAndAddresses)
{
    // Numbers are filled up to five digits: 12.5 gives 12.500 and 100 gives 100.00. From five
    // whole digits on there is neither a point nor a decimal, and longer numbers are not cut, so
    // 1234567 stays whole. The minus sign does not count as a digit.
    const struct {
        float value;
        const wchar_t* text;
    } numbers[] = {{12.5f, L"12.500"}, {0, L"0.0000"},        {100, L"100.00"},     {-1.5f, L"-1.500"},
                   {12345, L"12345"},  {1234567, L"1234567"}, {-123456, L"-123456"}};
    for (const auto& n : numbers)
        EXPECT_EQ(CKPXCSVImportExport::NumberText(n.value, false), n.text) << n.value;
    EXPECT_EQ(CKPXCSVImportExport::NumberText(12.5f, true), L"12,500");

    CKPXCSVImportExport comma(L"", L',');
    // The Ethernet address is split from its highest byte down: 0xC0A8000A gives C0, A8, 00, 0A,
    // written as 192, 168, 0 and 10. In PROFIBUS mode the whole address stands in Addr0 and the
    // other three are 0.
    const T_SIGNAL_LIST_ENTRY ethernet = Entry(3, 1, L"t", L"n", 0.5f, 1, L"u", 0xC0A8000A);
    // ExportLine returns the row without its line end; the file written by ExportTo has CR LF
    // after each row.
    EXPECT_EQ(comma.ExportLine(ethernet, CKPXCSVImportExport::AddressEthernet),
              L"192\t168\t0\t10\t3\t1\tt\tn\t0,5000\t1,0000\tu");
}

TEST(CKPXCSVImportExportTest, ImportReadsTheFormsOfASpreadsheet)
{
    const LONG profibus = CKPXCSVImportExport::AddressProfibus;
    const LONG ethernet = CKPXCSVImportExport::AddressEthernet;
    // Some rows rest on small differences. A decimal comma is taken between semicolons but refused
    // in an 8-bit file with tabs. 010 is slot 10, not octal 8. An empty Phys100 reads as 0. In
    // Ethernet mode only the low byte of each part counts: 300 is 0x12C, so 0x2C becomes the top
    // byte of 0x2CA8000A.
    const struct {
        const char* name;
        std::string bytes;
        LONG mode;
        // Taken: slot, signal, address, phys0, phys100; or nothing taken.
        bool taken;
        // Rows that expect a refusal leave these at their defaults; the loop does not look at them
        // then.
        LONG slot = 0;
        LONG signal = 0;
        ULONG address = 0;
        float phys0 = 0;
        float phys100 = 0;
    } cases[] = {
        {"no header reads comma rows", "126,0,0,0,3,4,tag,note,1.5,2,mA\n", profibus, true, 3, 4, 126, 1.5f, 2},
        {"semicolon rows with decimal commas",
         "Addr0;Addr1;Addr2;Addr3;Modul;Signal;SignalTag;SignalNote;Phys0;Phys100;EUUnit\r\n"
         "126;0;0;0;5;1;T;N;0,5;100,25;bar\r\n",
         profibus, true, 5, 1, 126, 0.5f, 100.25f},
        {"ANSI tab file with decimal commas",
         "Addr0\tAddr1\tAddr2\tAddr3\tModul\tSignal\tSignalTag\tSignalNote\tPhys0\tPhys100\tEUUnit\r\n"
         "126\t0\t0\t0\t5\t1\tT\tN\t0,5\t1\tbar\r\n",
         profibus, false},
        {"module 0", "126,0,0,0,0,1,t,n,0,0,u\n", profibus, false},
        {"module 17", "126,0,0,0,17,1,t,n,0,0,u\n", profibus, false},
        {"a leading zero is decimal", "126,0,0,0,010,1,t,n,0,0,u\n", profibus, true, 10, 1, 126, 0, 0},
        {"exponent", "126,0,0,0,1,1,t,n,1.5e3,,u\n", profibus, true, 1, 1, 126, 1500, 0},
        {"a number with letters", "126,0,0,0,1,1,t,n,12abc,0,u\n", profibus, false},
        {"PROFIBUS with Addr1", "126,1,0,0,1,1,t,n,0,0,u\n", profibus, false},
        {"Ethernet takes the low bytes", "300,168,0,10,1,1,t,n,0,0,u\n", ethernet, true, 1, 1, 0x2CA8000A, 0, 0},
        {"no sixth separator", "126,0,0,0,1,1\n", profibus, false},
        {"a 2000-character line", std::string(2000, 'x') + "\n", profibus, false},
    };
    for (const auto& c : cases) {
        CKPXCSVImportExport csv(L"", L'.');
        std::vector<std::wstring> rejected;
        csv.ReadSignalList(c.bytes, c.mode, &rejected);
        if (!c.taken) {
            // Exactly one: the header of the ANSI row must not be counted as a refused line
            // besides the data line.
            EXPECT_EQ(rejected.size(), 1u) << c.name;
            continue;
        }
        EXPECT_TRUE(rejected.empty()) << c.name;
        T_SIGNAL_LIST_ENTRY entry;
        // The second argument is the position among the entries of the slot, not the signal
        // number: the first row has signal 4 and is found at position 0. The assertion stops the
        // test, since the checks below would read an entry that was not filled.
        ASSERT_TRUE(csv.GetEntry(c.slot, 0, &entry)) << c.name;
        EXPECT_EQ(entry.signal, c.signal) << c.name;
        EXPECT_EQ(entry.stationAddress, c.address) << c.name;
        EXPECT_FLOAT_EQ(entry.phys0, c.phys0) << c.name;
        EXPECT_FLOAT_EQ(entry.phys100, c.phys100) << c.name;
    }
}

TEST(CKPXCSVImportExportTest, RefusedLinesCarryTheirReason)
{
    // The longest tag that is taken; the row with one more character must be refused. The
    // parentheses matter: with braces this would be a string of two characters.
    const std::string tag99(99, 'T');
    // The limits are met from both sides. 1e39 fits a double but not a float, whose largest value
    // is about 3.4e38, while 1e400 fits neither, and both get the same reason. 4294967296 is 2 to
    // the power of 32, one more than 32 bits can hold.
    const struct {
        const char* name;
        std::string line;
        const wchar_t* reason;  // null: taken
        // The report's line is refused again (one that ended before its
        // unit takes the reason for its unit).
        bool refusedAgain = true;
    } cases[] = {
        {"nan", "126,0,0,0,1,1,t,n,nan,0,u", L"Phys0 is no finite number"},
        {"inf", "126,0,0,0,1,1,t,n,0,inf,u", L"Phys100 is no finite number"},
        {"-infinity", "126,0,0,0,1,1,t,n,-infinity,0,u", L"Phys0 is no finite number"},
        {"beyond a float", "126,0,0,0,1,1,t,n,1e39,0,u", L"Phys0 is out of range"},
        {"beyond a double", "126,0,0,0,1,1,t,n,0,1e400,u", L"Phys100 is out of range"},
        {"a number with letters", "126,0,0,0,1,1,t,n,12abc,0,u", L"Phys0 is no number"},
        {"module 17", "126,0,0,0,17,1,t,n,0,0,u", L"Modul 17 is no slot (1 to 16)"},
        {"PROFIBUS with Addr1", "126,1,0,0,1,1,t,n,0,0,u", L"Addr1, Addr2 and Addr3 must be 0 for a PROFIBUS station"},
        {"no sixth separator", "126,0,0,0,1,1", L"SignalTag is missing"},
        {"a signal beyond 32 bits", "126,0,0,0,1,4294967296,t,n,0,0,u", L"Signal is no whole number of 32 bits"},
        {"an open quote", "126,0,0,0,1,1,\"t,n,0,0,u", L"SignalTag has no closing quote"},
        {"no unit", "126,0,0,0,1,1,t,n,0,0", L"EUUnit is missing", false},
        {"a blank line", "", L"the line is empty"},
        {"a tag of 100 characters", "126,0,0,0,1,1," + tag99 + "X,n,0,0,u", L"the tag is longer than 99 characters"},
        {"a tag of 99 characters", "126,0,0,0,1,1," + tag99 + ",n,0,0,u", nullptr},
    };
    for (const auto& c : cases) {
        CKPXCSVImportExport csv(L"", L'.');
        std::vector<std::wstring> rejected;
        csv.ReadSignalList(c.line + "\n", CKPXCSVImportExport::AddressProfibus, &rejected);
        if (!c.reason) {
            EXPECT_TRUE(rejected.empty()) << c.name;
            // Every row that is meant to be taken names module 1, so the count of slot 1 is
            // enough.
            EXPECT_EQ(csv.GetEntryCount(1), 1u) << c.name;
            continue;
        }
        EXPECT_EQ(csv.GetEntryCount(1), 0u) << c.name;
        ASSERT_EQ(rejected.size(), 1u) << c.name;
        // A refused line comes back unchanged, with the separator and the reason as one more
        // field; a blank line therefore becomes a comma and its reason. Widening character by
        // character is enough because the rows are ASCII.
        EXPECT_EQ(rejected[0], std::wstring(c.line.begin(), c.line.end()) + L"," + c.reason) << c.name;
        if (!c.refusedAgain)
            continue;
        // A user may import the report itself, so the added reason must not turn a bad line into a
        // good one. Only the refusal is compared, not its text: the blank line is no longer blank
        // the second time and may be refused for something else.
        CKPXCSVImportExport again(L"", L'.');
        std::vector<std::wstring> second;
        std::string bytes(rejected[0].begin(), rejected[0].end());
        again.ReadSignalList(bytes + "\n", CKPXCSVImportExport::AddressProfibus, &second);
        ASSERT_EQ(second.size(), 1u) << c.name;
    }
}

TEST(CKPXCSVImportExportTest, Utf8ReadsAsUtf8WithOrWithoutItsMarkAndAnythingElseAsWindows1252)
{
    // The semicolons of the header are what let 0,5 stand for one number in these rows instead of
    // two fields.
    const std::string header = "Addr0;Addr1;Addr2;Addr3;Modul;Signal;SignalTag;SignalNote;Phys0;Phys100;EUUnit\r\n";
    const struct {
        const char* name;
        // In the rows below the literal ends before the C of the unit, because a \x escape takes
        // every hex digit that follows and would swallow it.
        std::string bytes;
        // The euro sign is E2 82 AC in UTF-8 and the single byte 80 in Windows-1252, and both must
        // arrive as U+20AC. In the last row C3 BC is read byte by byte and gives two characters
        // instead of one.
        const wchar_t* tag;
        const wchar_t* unit;
    } cases[] = {
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF" + header +
             "126;0;0;0;1;1;F\xC3\xBCllstand \xE2\x82\xAC;n;0,5;1;\xC2\xB0"
             "C\r\n",
         L"F\u00fcllstand \u20ac", L"\u00b0C"},
        {"UTF-8 without a mark",
         header + "126;0;0;0;1;1;F\xC3\xBCllstand \xE2\x82\xAC;n;0,5;1;\xC2\xB0"
                  "C\r\n",
         L"F\u00fcllstand \u20ac", L"\u00b0C"},
        {"Windows-1252",
         header + "126;0;0;0;1;1;F\xFCllstand \x80;n;0,5;1;\xB0"
                  "C\r\n",
         L"F\u00fcllstand \u20ac", L"\u00b0C"},
        // One byte that is no UTF-8 makes the whole file Windows-1252.
        {"UTF-8 and one stray byte",
         header + "126;0;0;0;1;1;F\xC3\xBCllstand;n;0,5;1;\xB0"
                  "C\r\n",
         L"F\u00c3\u00bcllstand", L"\u00b0C"},
    };
    for (const auto& c : cases) {
        CKPXCSVImportExport csv(L"", L'.');
        std::vector<std::wstring> rejected;
        csv.ReadSignalList(c.bytes, CKPXCSVImportExport::AddressProfibus, &rejected);
        EXPECT_TRUE(rejected.empty()) << c.name;
        T_SIGNAL_LIST_ENTRY entry;
        ASSERT_TRUE(csv.GetEntry(1, 0, &entry)) << c.name;
        EXPECT_STREQ(entry.tag.m_str, c.tag) << c.name;
        EXPECT_STREQ(entry.unit.m_str, c.unit) << c.name;
        EXPECT_FLOAT_EQ(entry.phys0, 0.5f) << c.name;
    }
}

TEST(CKPXCSVImportExportTest, QuotedTextsComeBackWhole)
{
    CKPXCSVImportExport csv(L"", L'.');
    std::vector<std::wstring> rejected;
    // Within quotes a comma belongs to the text and a doubled quote stands for one, so the first
    // text is a,"b. The unquoted note between them shows that the reader leaves the quoted state
    // again.
    csv.ReadSignalList("126,0,0,0,2,7,\"a,\"\"b\",plain,0,0,\"x,y\"\n", CKPXCSVImportExport::AddressProfibus,
                       &rejected);
    T_SIGNAL_LIST_ENTRY entry;
    ASSERT_TRUE(csv.GetEntry(2, 0, &entry));
    EXPECT_STREQ(entry.tag.m_str, L"a,\"b");
    EXPECT_STREQ(entry.note.m_str, L"plain");
    EXPECT_STREQ(entry.unit.m_str, L"x,y");
}

TEST_F(CsvFolder, ReportHoldsRejectedLinesAsUtf16)
{
    // A UTF-16 file: the header, a good line, a blank line, a line with module 99.
    const std::wstring path = Path("in.csv");
    // The expected counts follow from this input: one row taken, two refused, and the header
    // counted as neither.
    Write(path,
          "\xFF\xFE" + Utf16("Addr0\tAddr1\tAddr2\tAddr3\tModul\tSignal\tSignalTag\tSignalNote\tPhys0\tPhys100\tEUUnit"
                             "\r\n126\t0\t0\t0\t1\t1\tt\tn\t0,5\t1\tu\r\n\r\n126\t0\t0\t0\t99\t1\tt\tn\t0\t0\tu\r\n"));
    CKPXCSVImportExport csv(L"", L'.');
    std::wstring report;
    // Refused lines do not make the import fail. It returns true and names its report, and false
    // is kept for a file that cannot be read.
    ASSERT_TRUE(csv.ImportFrom(path, CKPXCSVImportExport::AddressProfibus, &report));
    EXPECT_EQ(report, path + L".err");
    EXPECT_EQ(csv.GetEntryCount(1), 1u);
    T_SIGNAL_LIST_ENTRY entry;
    ASSERT_TRUE(csv.GetEntry(1, 0, &entry));
    EXPECT_FLOAT_EQ(entry.phys0, 0.5f) << "UTF-16 files take decimal commas";
    // The report has no header, keeps the order of the input and uses its tab before the reason,
    // even for the blank line.
    EXPECT_EQ(Read(report), "\xFF\xFE" + Utf16("\tthe line is empty\r\n126\t0\t0\t0\t99\t1\tt\tn\t0\t0\tu\t"
                                               "Modul 99 is no slot (1 to 16)\r\n"));
    EXPECT_EQ(csv.GetOutcome().taken, 1u);
    EXPECT_EQ(csv.GetOutcome().refused, 2u);

    // An 8-bit file's rejected line is converted; a good import leaves the report empty.
    Write(path, "126,0,0,0,0,1,\xE4\n");
    ASSERT_TRUE(csv.ImportFrom(path, CKPXCSVImportExport::AddressProfibus, &report));
    // The line also has module 0, but the missing note is what gets reported: the fields are
    // looked for before the slot is judged. Byte E4 becomes E4 00.
    EXPECT_EQ(Read(report),
              "\xFF\xFE" + Utf16("126,0,0,0,0,1,") + std::string("\xE4\x00", 2) + Utf16(",SignalNote is missing\r\n"));
    Write(path, "126,0,0,0,1,1,t,n,0,0,u\n");
    ASSERT_TRUE(csv.ImportFrom(path, CKPXCSVImportExport::AddressProfibus, &report));
    // The report of the import before is replaced, and with nothing refused not even the mark is
    // written.
    EXPECT_EQ(Read(report), "");

    EXPECT_FALSE(csv.ImportFrom(Path("missing.csv"), CKPXCSVImportExport::AddressProfibus, &report));
    EXPECT_EQ(csv.GetOutcome().failure, CKPXCSVImportExport::T_IMPORT_OUTCOME::Unreadable);
    // The export does not create missing folders; it returns false.
    EXPECT_FALSE(csv.ExportTo(Path("no/such/folder.csv"), CKPXCSVImportExport::AddressProfibus));
}

TEST_F(CsvFolder, TheReportIsNotWrittenThroughALinkPlantedInItsPlace)
{
    const std::wstring path = Path("in.csv");
    // Module 0 is refused, so this import has a line to put in its report.
    Write(path, "126,0,0,0,0,1,t,n,0,0,u\n");
    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    // The link stands at exactly the path the report will get, the input's name with .err added.
    fs::create_symlink(victim, folder / "in.csv.err");
    CKPXCSVImportExport csv(L"", L'.');
    std::wstring report;
    // The report is made anew in the link's place.
    EXPECT_TRUE(csv.ImportFrom(path, CKPXCSVImportExport::AddressProfibus, &report));
    EXPECT_EQ(Read(victim.wstring()), "keep");
    // symlink_status looks at the entry itself. A plain is_regular_file on the path would follow a
    // link to the victim and be true even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "in.csv.err")));
}

TEST_F(CsvFolder, TheReportIsNotWrittenThroughALinkAnotherUserPlanted)
{
    if (!otheruser::CanActAsAnotherUser())
        GTEST_SKIP() << "only root can act as another user";
    const std::wstring path = Path("in.csv");
    Write(path, "126,0,0,0,0,1,t,n,0,0,u\n");
    // A file of root's own that the other user may not even read, and the
    // signal list's folder open to that user.
    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    // These permissions do not hold back root, who runs the import, so a write through the link
    // would succeed and show in the victim's content.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(otheruser::ShareFolder(folder.string()));
    // The target comes first and the link second, as with create_symlink.
    ASSERT_TRUE(otheruser::PlantLink(victim.string(), (folder / "in.csv.err").string()));
    CKPXCSVImportExport csv(L"", L'.');
    std::wstring report;
    EXPECT_TRUE(csv.ImportFrom(path, CKPXCSVImportExport::AddressProfibus, &report));
    EXPECT_EQ(Read(victim.wstring()), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "in.csv.err")));
}

}  // namespace
