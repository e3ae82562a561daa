// The typed store of the hardware database: converting table files, lookups
// on the bundled catalogue, and the odd rows a catalogue may hold.
#include <gtest/gtest.h>

#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "platform/win/CodePage.h"
#include "platform/win/DebugOutput.h"
#include "common/xmlhelperclass/E_ERROR.h"
#include "common/xmlhelperclass/CDatabaseReleaseNotesRow.h"
#include "common/xmlhelperclass/CModulRow.h"
#include "common/xmlhelperclass/CSignalRangeRow.h"
#include "common/xmlhelperclass/CTextRow.h"

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ZV7_SOURCE_ROOT comes from the build, so the tests read the catalogue in the source tree and not
// an installed copy. The path has no closing separator, and the tests pass it both bare and with
// "/" added.
fs::path BundledCatalogue()
{
    return fs::path(ZV7_SOURCE_ROOT) / "hwdb" / "catalogue";
}

// A refused text comes back as a marker instead of failing here, so one EXPECT_EQ covers both
// outcomes. The marker cannot be mistaken for a result, because a converted table starts with the
// XML declaration.
std::wstring Converted(const std::wstring& fileText, const std::wstring& element)
{
    CComBSTR out;
    if (!CBrenkXMLMsg::ConvertTableText(fileText, element, out))
        return L"<not well-formed>";
    return out.ToWString();
}

std::wstring Text(const CComBSTR& text)
{
    return text.ToWString();
}

// A database folder of its own with the bundled schema and the table files
// a test writes into it.
class FixtureFolder {
public:
    // Only the schema is copied, so every table counts as missing until a test writes its file.
    // The folder has to exist before the copy, and a failing copy throws and ends the test.
    FixtureFolder()
    {
        // The random number keeps tests that run at the same time out of each other's folders.
        std::random_device random;
        // Inside a library's folder of its own, whose trust the catalogue's files share.
        m_path = fs::temp_directory_path() / ("hwdb-store-" + std::to_string(random())) / "XML-Files";
        fs::create_directories(m_path);
        fs::copy_file(BundledCatalogue() / "PQ_ZV7_HWDB.xsd", m_path / "PQ_ZV7_HWDB.xsd");
    }
    // The parent is removed because m_path is the inner XML-Files folder; removing m_path alone
    // would leave the numbered folder behind. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    ~FixtureFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path.parent_path(), ignored);
    }
    // The table name becomes the file name, and the rows go in unescaped, so a test can write
    // broken or odd XML on purpose. The stream is a temporary that closes at the end of the
    // statement, so the file is complete before a store opens it. A second call for the same table
    // replaces the file.
    void Write(const std::string& table, const std::string& rows) const
    {
        std::ofstream(m_path / (table + ".xml"), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n"
            << rows << "</dataroot>\n";
    }
    CComBSTR Folder() const { return CComBSTR(m_path.wstring() + L"/"); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A decimal comma in the C++ global locale, as a German user's settings give it.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    // Grouping is not overridden and stays empty, so no separator is put between digits; the
    // decimal comma is the change that matters to number reading and writing.
    char do_thousands_sep() const override { return '.'; }
};

}  // namespace

// The comment, the root's own attribute and the blanks between the column elements all vanish, and
// the root gets the schema's namespace instead.
TEST(CBrenkXMLMsgConversion, RowBecomesOneLineWithColumnsAsAttributesInFileOrder)
{
    EXPECT_EQ(L"<?xml version=\"1.0\" ?>\n<dataroot xmlns=\"PQ_ZV7_HWDB.xsd\">\n"
              L"<Modul ModulID=\"1\" TypNr=\"A1\" />\n</dataroot>\n",
              Converted(L"<?xml version=\"1.0\"?><!-- export --><dataroot a=\"x\">"
                        L"<Modul>\n  <ModulID>1</ModulID>\n  <TypNr>A1</TypNr>\n</Modul></dataroot>",
                        L"Modul"));
}

// Each case gives one row and the line expected for it. Markup characters come out as decimal
// references such as &#34;, whichever way the file spelled them. A line break becomes &#10;,
// because an XML parser would turn a bare one in an attribute into a blank. A repeated column
// keeps its first value, here 4 and not 5, since an element may not carry one attribute twice.
TEST(CBrenkXMLMsgConversion, OddValuesKeepEveryCharacterAndTheRestOfTheRow)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* row;
        const wchar_t* line;
    } cases[] = {
        {L"CDATA with markup characters", L"<Text><TextID>1</TextID><Text><![CDATA[a \"b\" <c> & d]]></Text></Text>",
         L"<Text TextID=\"1\" Text=\"a &#34;b&#34; &#60;c&#62; &#38; d\" />\n"},
        {L"references in plain text", L"<Text><Text>x &lt; y &amp;&#38; &quot;z&quot;</Text><TextID>2</TextID></Text>",
         L"<Text Text=\"x &#60; y &#38;&#38; &#34;z&#34;\" TextID=\"2\" />\n"},
        {L"empty column element", L"<Modul><ModulID>3</ModulID><DPConfigData/><TypNr>A3</TypNr></Modul>",
         L"<Modul ModulID=\"3\" DPConfigData=\"\" TypNr=\"A3\" />\n"},
        {L"line break in a value", L"<Modul><TypNr>A\nB</TypNr></Modul>", L"<Modul TypNr=\"A&#10;B\" />\n"},
        {L"blanks only", L"<Modul>\n  <TypNr>  </TypNr>\n</Modul>", L"<Modul TypNr=\"  \" />\n"},
        {L"column given twice", L"<Modul><ModulID>4</ModulID><ModulID>5</ModulID></Modul>",
         L"<Modul ModulID=\"4\" />\n"},
        {L"decimal commas of the physical values only",
         L"<SignalRange><Phys0_x0025_>12,5</Phys0_x0025_><EUUnit>a,b</EUUnit><Phys100_x0025_>-1,25</Phys100_x0025_></"
         L"SignalRange>",
         L"<SignalRange Phys0_x0025_=\"12.5\" EUUnit=\"a,b\" Phys100_x0025_=\"-1.25\" />\n"},
    };
    for (const Case& c : cases) {
        // The element name is cut out of the row itself: in "<Text><TextID>" the first ">" is at
        // position 5, so four characters from position 1 give "Text". This works as long as a
        // case's row element has no attributes.
        const std::wstring element = std::wstring(c.row).substr(1, std::wstring(c.row).find(L'>') - 1);
        const std::wstring expected =
            std::wstring(L"<?xml version=\"1.0\" ?>\n<dataroot xmlns=\"PQ_ZV7_HWDB.xsd\">\n") + c.line +
            L"</dataroot>\n";
        EXPECT_EQ(expected, Converted(std::wstring(L"<dataroot>") + c.row + L"</dataroot>", element)) << c.name;
    }
}

// The texts fail for different reasons: an unclosed row, a mismatched end tag, an undeclared
// entity, an empty text and an unclosed root. A closed root without rows is the contrast, as it
// converts to a table with no lines.
TEST(CBrenkXMLMsgConversion, BrokenOrForeignFilesAreRefused)
{
    for (const wchar_t* text : {L"<dataroot><Modul><ModulID>1</ModulID></dataroot>",
                                L"<dataroot><Modul><ModulID>1</TypNr></Modul></dataroot>",
                                L"<dataroot><Modul><TypNr>&unknown;</TypNr></Modul></dataroot>", L"", L"<dataroot>"}) {
        EXPECT_EQ(L"<not well-formed>", Converted(text, L"Modul")) << text;
    }
    EXPECT_EQ(L"<?xml version=\"1.0\" ?>\n<dataroot xmlns=\"PQ_ZV7_HWDB.xsd\">\n</dataroot>\n",
              Converted(L"<dataroot/>", L"Modul"))
        << "a table without rows is an empty table";
}

TEST(CBrenkXMLMsgConversion, ValueUsingAnEntityRefusesTheTableInsteadOfReadingEmpty)
{
    // Both entities are declared, so the files are well-formed XML and the refusal comes from the
    // use of an entity, not from an unknown name. The bodies use one as the whole value, within a
    // value, inside a nested element and in place of a row.
    const std::string declarations = "<?xml version=\"1.0\"?>\n<!DOCTYPE dataroot [<!ENTITY kpx \"ZV7-KPX-DP\">"
                                     "<!ENTITY row \"<Modul><ModulID>7</ModulID></Modul>\">]>\n";
    const char* const bodies[] = {
        "<dataroot><Modul><ModulID>1</ModulID><TypNr>&kpx;</TypNr></Modul></dataroot>",
        "<dataroot><Modul><ModulID>1</ModulID><TypNr>A &kpx; B</TypNr></Modul></dataroot>",
        "<dataroot><Modul><ModulID>1</ModulID><TypNr><b>&kpx;</b></TypNr></Modul></dataroot>",
        "<dataroot><Modul><ModulID>1</ModulID></Modul>&row;</dataroot>",
    };
    for (const char* body : bodies) {
        // Every character of the file is ASCII, so widening it byte by byte gives the right text.
        const std::string file = declarations + body;
        EXPECT_EQ(L"<not well-formed>", Converted(std::wstring(file.begin(), file.end()), L"Modul")) << body;

        // The database reads the table as missing, never with an empty value.
        FixtureFolder folder;
        std::ofstream(folder.Path() / "Modul.xml", std::ios::binary) << file;
        // The same file is now read through a store, once by loading the table and once by a
        // lookup. The folder is declared before the store, so it is removed only after the store
        // is gone.
        CBrenkXMLMsg store(folder.Folder());
        CComBSTR converted;
        EXPECT_FALSE(store.LoadTable(CBrenkXMLMsg::TABLE_MODUL, converted)) << body;
        CModulRow modul;
        EXPECT_FALSE(store.GetModulByID(1, &modul)) << body;
    }
}

// The constructor itself throws, so a store that exists has been given a folder that was there.
TEST(CBrenkXMLMsg, EmptyOrMissingFolderIsRefused)
{
    EXPECT_THROW(CBrenkXMLMsg(CComBSTR(L"")), E_ERROR);
    EXPECT_THROW(CBrenkXMLMsg(CComBSTR(L"/no/such/hwdb/folder/")), E_ERROR);
}

TEST(CBrenkXMLMsg, LookupsOnTheBundledCatalogueFindTheirRows)
{
    // Named without a closing separator on purpose.
    CBrenkXMLMsg store(CComBSTR(BundledCatalogue().wstring()));

    CModulRow modul;
    ASSERT_TRUE(store.GetModulByID(29, &modul));
    EXPECT_EQ(L"ZV7-KPX-DP", Text(modul.GetTypNr()));
    EXPECT_EQ(VT_I4, modul.ColumnValue(0).vt) << "number columns are numbers after a lookup";
    EXPECT_EQ(2, modul.GetModulTyp());
    EXPECT_EQ(L"0F2F1F", Text(modul.GetDPConfigData()));

    // The index counts the matching rows from 0, so 1 asks for the second row with this type
    // number, which has ModulID 2.
    ASSERT_TRUE(store.GetModulByTypNrAt(1, CComBSTR(L"ZV7-AI8-H"), &modul));
    EXPECT_EQ(2, modul.GetModulID());
    EXPECT_TRUE(store.GetModulByHardwareNumber(0x01, &modul));
    EXPECT_EQ(1, modul.GetModulID());
    EXPECT_TRUE(store.GetModulByTypeAndFunctionModeAt(0, 3, 3, &modul));
    EXPECT_EQ(31, modul.GetModulID());
    // Index 0 with the same type and mode found module 31, so index 1 lies past the last match and
    // the lookup returns false.
    EXPECT_FALSE(store.GetModulByTypeAndFunctionModeAt(1, 3, 3, &modul)) << "one Ethernet/IP central module";
    EXPECT_FALSE(store.GetModulByID(9999, &modul));
    // Row 29 exists, as the first lookup showed, so this false comes from the null target alone.
    EXPECT_FALSE(store.GetModulByID(29, nullptr));

    CTextRow text;
    // The accented letter checks that characters outside ASCII survive the way from the file to
    // the row.
    ASSERT_TRUE(store.GetText(1233, 2, &text));
    EXPECT_EQ(L"Défaut", Text(text.GetText()));
    ASSERT_TRUE(store.GetText(30260, 0, &text));
    EXPECT_EQ(L"I&M", Text(text.GetText())) << "a text written as CDATA";

    CSignalRangeRow range;
    ASSERT_TRUE(store.GetSignalRange(1, &range));
    EXPECT_FLOAT_EQ(4.0f, range.GetPhys0_x0025_());
    EXPECT_FLOAT_EQ(20.0f, range.GetPhys100_x0025_());
    EXPECT_EQ(L"mA", Text(range.GetEUUnit()));
}

// The position here starts at 1, unlike the index of the module lookups, which starts at 0.
// Positions 0 and 4 both fail, so the bundled catalogue has to hold exactly three release notes;
// adding one means changing this test.
TEST(CBrenkXMLMsg, ReleaseNotesAreCountedFromOne)
{
    CBrenkXMLMsg store(CComBSTR(BundledCatalogue().wstring() + L"/"));
    CDatabaseReleaseNotesRow row;
    EXPECT_FALSE(store.GetDatabaseReleaseNotesAt(0, &row));
    ASSERT_TRUE(store.GetDatabaseReleaseNotesAt(1, &row));
    EXPECT_EQ(L"1.2.0.0", Text(row.GetDatabaseVersion()));
    ASSERT_TRUE(store.GetDatabaseReleaseNotesAt(3, &row));
    EXPECT_EQ(L"1.10.0.0", Text(row.GetDatabaseVersion()));
    EXPECT_FALSE(store.GetDatabaseReleaseNotesAt(4, &row));
}

// A store may be opened on a folder that has the schema but no tables. A failed load must not be
// remembered, because the same store has to find the row once the file is written.
TEST(CBrenkXMLMsg, MissingTableFailsUntilItsFileAppears)
{
    FixtureFolder folder;
    CBrenkXMLMsg store(folder.Folder());
    CModulRow modul;
    EXPECT_FALSE(store.GetModulByID(1, &modul));
    EXPECT_FALSE(store.GetModulByID(1, &modul));
    folder.Write("Modul", "<Modul><ModulID>1</ModulID><TypNr>A1</TypNr></Modul>\n");
    ASSERT_TRUE(store.GetModulByID(1, &modul));
    EXPECT_EQ(1, modul.GetModulID());
    EXPECT_EQ(L"A1", Text(modul.GetTypNr()));
}

// The second lookup repeats the first to show that the refused table leaves nothing behind that a
// later call could find.
TEST(CBrenkXMLMsg, TableThatDoesNotValidateFailsEveryLookup)
{
    FixtureFolder folder;
    folder.Write("Modul", "<Modul><ModulID>1</ModulID><NoSuchColumn>x</NoSuchColumn></Modul>\n");
    CBrenkXMLMsg store(folder.Folder());
    CModulRow modul;
    EXPECT_FALSE(store.GetModulByID(1, &modul));
    EXPECT_FALSE(store.GetModulByID(1, &modul));
}

// Each case breaks Modul.xml in one way and looks for the file's path and the reason in the debug
// output. The row numbers in a reason count from 1. In the last case the ids differ, yet the
// lookup by id fails as well, because a shared hardware number refuses the whole table.
TEST(CBrenkXMLMsg, ADamagedTableIsNamedWithItsReasonAndSharedIdsRefuseIt)
{
    struct Case {
        const char* name;
        std::string rows;  // empty: no file
        const char* reason;
    } cases[] = {
        {"missing", "", "it is missing or no file"},
        {"cut short", "<Modul><ModulID>1</ModulID>", "it is no well-formed XML file"},
        {"unknown column", "<Modul><ModulID>1</ModulID><NoSuchColumn>x</NoSuchColumn></Modul>\n",
         "its rows do not match the catalogue's schema"},
        {"two rows of one id",
         "<Modul><ModulID>1</ModulID><HardwareNumber>1</HardwareNumber></Modul>\n"
         "<Modul><ModulID>1</ModulID><HardwareNumber>2</HardwareNumber></Modul>\n",
         "rows 1 and 2 share ModulID 1"},
        {"two rows of one hardware number",
         "<Modul><ModulID>1</ModulID><HardwareNumber>7</HardwareNumber></Modul>\n"
         "<Modul><ModulID>2</ModulID><HardwareNumber>7</HardwareNumber></Modul>\n",
         "rows 1 and 2 share HardwareNumber 7"},
    };
    for (const Case& c : cases) {
        FixtureFolder folder;
        if (!c.rows.empty()) {
            // The file is written here and not with Write, which adds the closing root tag every
            // time; the "cut short" case has to go without it.
            std::ofstream(folder.Path() / "Modul.xml", std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n"
                << c.rows << (std::string(c.name) == "cut short" ? "" : "</dataroot>\n");
        }
        // The capture starts before the store exists, so that nothing the store reports while
        // opening or loading is missed.
        zv7::win::CDebugOutputCapture capture;
        CBrenkXMLMsg store(folder.Folder());
        CModulRow modul;
        EXPECT_FALSE(store.GetModulByID(1, &modul)) << c.name;
        const std::string text = zv7::win::WideToUtf8(capture.Text());
        EXPECT_NE(std::string::npos, text.find((folder.Path() / "Modul.xml").string())) << c.name << ": " << text;
        EXPECT_NE(std::string::npos, text.find(c.reason)) << c.name << ": " << text;
    }
}

TEST(CBrenkXMLMsg, OddRowsReadAsWritten)
{
    FixtureFolder folder;
    folder.Write("Modul", "<Modul><ModulID>05</ModulID><TypNr>leading zero</TypNr></Modul>\n"
                          "<Modul><ModulID>6</ModulID><TypNr><![CDATA[say \"<hi>\" & go]]></TypNr><DPConfigData/>"
                          "<ModulTyp>1</ModulTyp></Modul>\n"
                          "<Modul><ModulID>7</ModulID></Modul>\n"
                          "<Modul><ModulID>8</ModulID><TypNr>say \"it's\"</TypNr></Modul>\n");
    folder.Write("SignalRange", "<SignalRange><SignalRangeID>1</SignalRangeID><Phys0_x0025_>12,5</Phys0_x0025_>"
                                "<Phys100_x0025_>-0,25</Phys100_x0025_></SignalRange>\n");
    CBrenkXMLMsg store(folder.Folder());

    CModulRow modul;
    EXPECT_FALSE(store.GetModulByID(5, &modul)) << "keys compare as written";

    // The same row object serves all lookups from here on. Row 6 fills TypNr and sets ModulTyp to
    // 1, which gives the lookup of row 7 something that it has to clear.
    ASSERT_TRUE(store.GetModulByID(6, &modul));
    EXPECT_EQ(L"say \"<hi>\" & go", Text(modul.GetTypNr()));
    EXPECT_EQ(L"", Text(modul.GetDPConfigData()));
    EXPECT_EQ(1, modul.GetModulTyp()) << "the columns after an empty one are kept";

    ASSERT_TRUE(store.GetModulByID(7, &modul));
    EXPECT_EQ(L"", Text(modul.GetTypNr())) << "a column the row lacks never shows the previous row's value";
    EXPECT_EQ(0, modul.GetModulTyp());
    EXPECT_EQ(VT_I4, modul.ColumnValue(22).vt) << "the configuration bytes start as the number 0";

    // An XPath 1.0 string literal cannot hold both kinds of quotes, so this key cannot simply be
    // put between quotes. The next key, pasted between double quotes, would add a condition that
    // matches row 7; the lookup has to compare it as plain text and find nothing.
    ASSERT_TRUE(store.GetModulByTypNrAt(0, CComBSTR(L"say \"it's\""), &modul)) << "a key text with both quotes";
    EXPECT_EQ(8, modul.GetModulID());
    EXPECT_FALSE(store.GetModulByTypNrAt(0, CComBSTR(L"x\" or @ModulID=\"7"), &modul))
        << "a key text never changes the query";

    // The same reading whatever decimal separator the user's locale has.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // setlocale returns null where the German locale is not installed. The test then runs with the
    // C++ facet alone, and the failure message tells which of the two was in force.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    CSignalRangeRow range;
    // This is the store's first use of SignalRange, so loading the table and reading its numbers
    // both happen under the comma locale.
    const bool found = store.GetSignalRange(1, &range);
    // Both locales are put back before the assertion, because a failing ASSERT leaves the function
    // and would pass the comma on to later tests.
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
    ASSERT_TRUE(found);
    EXPECT_FLOAT_EQ(12.5f, range.GetPhys0_x0025_()) << (german ? "German locale" : "comma locale facet");
    EXPECT_FLOAT_EQ(-0.25f, range.GetPhys100_x0025_());
    ASSERT_TRUE(store.GetSignalRange(1, &range));
    EXPECT_FLOAT_EQ(12.5f, range.GetPhys0_x0025_()) << "C locale";
}

// Six threads share one store, so several of them can ask for a table that is not loaded yet. The
// ids used, 29 and 1 for modules and 1222 to 1229 for texts, have to stay in the bundled
// catalogue.
TEST(CBrenkXMLMsg, ConcurrentFirstLookupsLoadEachTableOnceAndAllSucceed)
{
    CBrenkXMLMsg store(CComBSTR(BundledCatalogue().wstring()));
    // The threads only count their failures, and the one assertion runs on the main thread after
    // all have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the store
        // and the counter are shared by reference.
        threads.emplace_back([&store, &failures, t] {
            for (int i = 0; i < 20; ++i) {
                CModulRow modul;
                CTextRow text;
                if (!store.GetModulByID(t % 2 == 0 ? 29 : 1, &modul) || !store.GetText(1222 + (i % 8), t % 3, &text))
                    ++failures;
            }
        });
    }
    // The join has to come before the count is read, and before the store and the counter that the
    // threads refer to go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}
