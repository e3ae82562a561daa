// The documentation converter against the database server serving the
// bundled catalogue (or a copy with a changed text): the entries of each
// section, their labels from the database, and a whole document built
// from them as the central module's data set assembles "all sections".
#include "dtmcore/CDocumentationConverter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/IZV7ValueList.h"
#include "hwdb/CExeModule.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace zv7::com;
using ::testing::Each;
using ::testing::ElementsAre;

namespace {

// Both paths are macros handed in by the build, so the tests run the server and read the catalogue
// that belong to that build.
const std::string kProgram = ZV7_BRENKHWDB_PATH;
const std::string kCatalogue = ZV7_HWDB_CATALOGUE_DIR;

// The DTM's own texts the converter reads: the HART channel states and the identity.
const T_STRING_ENTRY kOwnTexts[] = {
    {148, L"HART-Kommunikation OK"},
    {10148, L"HART communication OK"},
    {10149, L"no response from HART device"},
    {10150, L"Scan deactivated"},
    {10151, L"no HART module detected"},
    {10152, L"Reset GRT"},
    {10212, L"ZV7 KPX"},
    {10213, L"1.2.0"},
    {10214, L"1.2"},
    {10215, L"Maker"},
    {10216, L"support@maker.example"},
    {10217, L"www.maker.example"},
    {10218, L"www.station.example"},
};
// English texts have the id plus 10000, while 148 without the offset is the German one. The
// language test relies on this pair.
const T_STRING_TABLE kOwnTable{kOwnTexts, std::size(kOwnTexts)};

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// Flattens the variables into pairs of label and value, so whole sections can be compared at once.
// A value that is not a string becomes "?", which keeps a missing attribute apart from an empty
// text.
Entries EntriesOf(const XmlDocumentVariableList& variables)
{
    Entries entries;
    for (const DocumentVariableElement& variable : variables.entries) {
        auto text = [](const XmlAttribute& attribute) {
            return attribute.value.vt == VT_BSTR ? CComBSTR(attribute.value.bstrVal).ToWString() : std::wstring(L"?");
        };
        entries.emplace_back(text(variable.attributes[0]), text(variable.attributes[1]));
    }
    return entries;
}

// A module's values as the value collections hand them out; one position
// cannot be read.
class FixedValues final : public IZV7ValueList {
public:
    std::vector<T_ZV7_VALUE> values;
    // The default lies beyond any position used here, so nothing is unreadable until a test names
    // a position.
    ULONG unreadable = 0xFFFFFFFFu;

    // Access by id always fails, so a converter that gets values out of this list must have walked
    // it by position.
    bool GetValue(LONG, T_ZV7_VALUE&) override { return false; }
    int GetValueCount() override { return static_cast<int>(values.size()); }
    bool GetValueAt(ULONG position, T_ZV7_VALUE& out) override
    {
        if (position >= values.size() || position == unreadable)
            return false;
        out = values[position];
        return true;
    }
    // Only a value with a choice text gets the valid flag, and the converter then shows that text
    // in place of the raw value.
    void Add(const wchar_t* name, CComVariant value, const wchar_t* choice = nullptr, std::int8_t visible = 1)
    {
        T_ZV7_VALUE record;
        record.visible = visible;
        record.name.vValue = CComVariant(name);
        record.value.vValue = value;
        if (choice) {
            record.choice.bValid = 1;
            record.choice.currentChoiceString = choice;
        }
        values.push_back(record);
    }
};

// Runs the real database server in a sandbox. A test calls Serve to name the catalogue folder and
// then takes converters from Converter, which borrow the proxy and the language object of the
// fixture.
class DocumentationConverterTest : public ::testing::Test {
protected:
    // The idle timeout goes into the environment before the server program is started, because a
    // child process receives its variables at its start.
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        // Registration has to be finished before the first proxy needs the server, so the test
        // waits for the program to end with exit code 0.
        ASSERT_EQ(LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({kProgram, "-RegServer"})), 0);
    }
    void TearDown() override { ::unsetenv(CExeModule::IdleTimeoutVariable); }

    // The factory's proxy names the database folder, as the DTM's factory does.
    void Serve(const std::string& folder = kCatalogue)
    {
        // The fixture keeps ownership and the converters receive only the raw pointer. A converter
        // must therefore not be used after Serve has been called again.
        m_factoryProxy = std::make_unique<CBrenkHWDBProxy>();
        ASSERT_TRUE(m_factoryProxy->setXMLSchemaPath(CComBSTR(Utf8ToWide(folder).c_str())));
    }
    CDocumentationConverter Converter() { return CDocumentationConverter(m_factoryProxy.get(), &m_language); }
    // A copy of the catalogue with one English text changed.
    std::string CatalogueWithText(int textId, const std::string& text)
    {
        const std::filesystem::path copy = std::filesystem::path(m_sandbox.Folder()) / "catalogue";
        std::filesystem::copy(kCatalogue, copy, std::filesystem::copy_options::recursive);
        std::ifstream in(copy / "Text.xml");
        std::stringstream read;
        read << in.rdbuf();
        // Closed before the same file is opened for writing further down.
        in.close();
        // The match covers the id, language 1 and the opening tag, then the old text up to the
        // next tag. Texts of the same id in another language stay as they are.
        const std::regex entry("(<TextID>" + std::to_string(textId) +
                               "</TextID>\\s*<Language>1</Language>\\s*<Text>)[^<]*");
        // The new text follows "$1" directly, so it must not begin with a digit, which could be
        // read as part of the group number, nor contain a dollar sign.
        std::ofstream(copy / "Text.xml") << std::regex_replace(read.str(), entry, "$1" + text);
        return copy.string() + "/";
    }

    // Declared first and so destroyed last, after the proxy that talks to the server inside it.
    LocalServerSandbox m_sandbox{{CLSID_CBrenkHWDB}};
    std::unique_ptr<CBrenkHWDBProxy> m_factoryProxy;
    CLanguageResources m_language{&kOwnTable};
};

TEST_F(DocumentationConverterTest, HartLiveListAlwaysHas128EntriesByChannelState)
{
    Serve();
    // Filled with zeros, so slots 2 to 16 stand for places the station reported nothing about.
    T_IF_HLL_DATA slots[ZV7_KPX_SLOT_COUNT] = {};
    // Slot 1's channels: every state with and without a device answering.
    struct Channel {
        // A plain number and not the enumeration, so that the table can also hold 9, a state the
        // converter does not know.
        LONG state;
        BYTE present;
        const wchar_t* shown;
    };
    // The device flag matters for some states only. A channel that is OK or deactivated shows "no
    // response" when no device is present, whereas a reset is shown even without one. The unknown
    // state 9 gives an empty text but still an entry.
    const Channel channels[ZV7_IF_HART_CHANNELS] = {
        {E_ZV7_HLL_OK, 1, L"HART communication OK"},
        {E_ZV7_HLL_OK, 0, L"no response from HART device"},
        {E_ZV7_HLL_SCAN_DEACTIVATED, 1, L"Scan deactivated"},
        {E_ZV7_HLL_SCAN_DEACTIVATED, 0, L"no response from HART device"},
        {E_ZV7_HLL_RESET_IN_PROGRESS, 0, L"Reset GRT"},
        {E_ZV7_HLL_INVALID_CHANNELNUMBER, 1, L"no response from HART device"},
        {E_ZV7_HLL_NO_HART_SUPPORT, 1, L"no HART module detected"},
        {9, 1, L""},
    };
    for (int c = 0; c < ZV7_IF_HART_CHANNELS; ++c) {
        slots[0].channel[c].state = static_cast<E_ZV7_HART_STATE>(channels[c].state);
        slots[0].channel[c].present = channels[c].present;
    }
    XmlDocumentVariableList variables;
    Converter().ConvertHartLiveList(slots, variables);

    const Entries entries = EntriesOf(variables);
    // 16 slots with 8 channels each, whatever their state.
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(entries.front().first, L"Slot 1 channel 0");
    // Index 9 is 1 * 8 + 1, the second slot's second channel. Slots are counted from 1 and
    // channels from 0, hence "Slot 2 channel 1".
    EXPECT_EQ(entries[9].first, L"Slot 2 channel 1");
    EXPECT_EQ(entries.back().first, L"Slot 16 channel 7");
    for (int c = 0; c < ZV7_IF_HART_CHANNELS; ++c)
        EXPECT_EQ(entries[c].second, channels[c].shown) << c;
    // A slot the station left empty: no HART module.
    EXPECT_EQ(entries.back().second, L"no HART module detected");

    // Labels and own texts follow the DTM's language.
    m_language.SetLanguage(CLanguageResources::German);
    // The converters append to the list they are given, so it has to be emptied before a second
    // run.
    variables.Clear();
    Converter().ConvertHartLiveList(slots, variables);
    EXPECT_EQ(EntriesOf(variables).front(),
              (std::pair<std::wstring, std::wstring>(L"Steckplatz 1 Kanal 0", L"HART-Kommunikation OK")));
}

TEST_F(DocumentationConverterTest, DiagnosisOverviewListsFlagsStateAndKnownSlots)
{
    Serve();
    T_KPX_DIAGNOSIS diagnosis;
    diagnosis.valid = 1;
    diagnosis.cyclic = 2;  // only 1 counts as set
    diagnosis.primaryClass = 2;
    diagnosis.primaryStateText = L"Run";
    XmlDocumentVariableList variables;
    Converter().ConvertDiagnosisOverview(diagnosis, variables);
    Entries entries = EntriesOf(variables);
    // Three flags and the state text make 4, the operating state adds 1 and the slots 16.
    ASSERT_EQ(entries.size(), 4u + 1u + 16u);
    EXPECT_THAT(Entries(entries.begin(), entries.begin() + 5),
                ElementsAre(std::pair<std::wstring, std::wstring>(L"Collective fault", L"Yes"),
                            std::pair<std::wstring, std::wstring>(L"Redundancy", L"No"),
                            std::pair<std::wstring, std::wstring>(L"Communication", L"No"),
                            std::pair<std::wstring, std::wstring>(L"State", L"Run"),
                            std::pair<std::wstring, std::wstring>(L"Operating state", L"Error")));
    // All 16 slots in state 0.
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(entries[4 + slot], (std::pair<std::wstring, std::wstring>(L"GRT " + std::to_wstring(slot), L"OK")));

    // States outside 0 to 2 add nothing.
    diagnosis.primaryClass = 5;
    diagnosis.slotStates[0] = 1;
    diagnosis.slotStates[1] = 7;
    diagnosis.slotStates[2] = -1;
    variables.Clear();
    Converter().ConvertDiagnosisOverview(diagnosis, variables);
    entries = EntriesOf(variables);
    // The operating state is gone, and of the 16 slots the two with 7 and -1 are missing.
    ASSERT_EQ(entries.size(), 4u + 14u);
    EXPECT_EQ(entries[4], (std::pair<std::wstring, std::wstring>(L"GRT 1", L"Warning")));
    // Slots 2 and 3 are skipped, but the label keeps the real slot number and does not count the
    // entries.
    EXPECT_EQ(entries[5].first, L"GRT 4");
}

TEST_F(DocumentationConverterTest, ValueCollectionShowsVisibleValues)
{
    Serve();
    FixedValues values;
    values.Add(L"Filter", CComVariant(12.5F));
    values.Add(L"Mode", CComVariant(3), L"Current 4-20 mA");
    values.Add(L"Hidden", CComVariant(1), nullptr, 0);
    values.Add(L"Unreadable", CComVariant(1));
    values.Add(L"Count", CComVariant(-7));
    values.Add(L"Tag", CComVariant(L"TI-100"));
    values.Add(L"Nothing", CComVariant());
    // Position 3 is the entry "Unreadable". A value that cannot be read is skipped, and the walk
    // goes on with the ones behind it.
    values.unreadable = 3;
    XmlDocumentVariableList variables;
    Converter().ConvertValueCollection(&values, variables);
    // Numbers are written with six decimals even when they are integers, so -7 becomes
    // "-7.000000". A choice text replaces the number 3, a string passes unchanged, and an empty
    // variant keeps its entry with an empty value.
    EXPECT_EQ(EntriesOf(variables), (Entries{{L"Filter", L"12.500000"},
                                             {L"Mode", L"Current 4-20 mA"},
                                             {L"Count", L"-7.000000"},
                                             {L"Tag", L"TI-100"},
                                             {L"Nothing", L""}}));
    // Without a collection nothing is added, and the five entries from before remain.
    Converter().ConvertValueCollection(nullptr, variables);
    EXPECT_EQ(variables.Count(), 5u);
}

TEST_F(DocumentationConverterTest, IMTableListsValidEntries)
{
    Serve();
    T_IM_LIST_ENTRY entries[ZV7_IM_ENTRY_COUNT];
    entries[0].valid = 1;
    entries[0].orderNumber = L"6ZV7-1";
    entries[0].serialNumber = L"000123 - 0004";
    entries[0].hardwareRevision = L"B";
    entries[0].softwareRevision = L"V2.1";
    XmlDocumentVariableList variables;
    Converter().ConvertIMTable(entries, variables);
    EXPECT_EQ(EntriesOf(variables),
              (Entries{{L"Central module", L"Order id 6ZV7-1 | Serial number 000123 - 0004 | HW B | SW V2.1 | "}}));

    // Entry 1 and the slots; a valid flag other than 1 does not count.
    entries[1].valid = 1;
    entries[17].valid = 1;
    entries[5].valid = 2;
    variables.Clear();
    Converter().ConvertIMTable(entries, variables);
    const Entries all = EntriesOf(variables);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].first, L"Central module 2");
    EXPECT_EQ(all[2].first, L"Slot 16");
    // Empty fields keep their titles and separators, so the text has the same shape for each
    // module.
    EXPECT_EQ(all[2].second, L"Order id  | Serial number  | HW  | SW  | ");
}

TEST_F(DocumentationConverterTest, DatabaseLabelsAreNeverAFormat)
{
    // The slot label of the I&M table with placeholders that would read
    // arguments nobody passed.
    Serve(CatalogueWithText(22129, "%s %n %i"));
    T_IM_LIST_ENTRY entries[ZV7_IM_ENTRY_COUNT];
    // Index 2 is slot 1, and that 1 replaces the %i. The other two placeholders come out as plain
    // characters.
    entries[2].valid = 1;
    XmlDocumentVariableList variables;
    Converter().ConvertIMTable(entries, variables);
    ASSERT_EQ(variables.Count(), 1u);
    EXPECT_EQ(EntriesOf(variables).front().first, L"%s %n 1");
}

TEST_F(DocumentationConverterTest, WithoutTheDatabaseEveryEntryIsStillThereUnlabelled)
{
    // The server runs, but no one named its folder: every text lookup fails.
    m_factoryProxy = std::make_unique<CBrenkHWDBProxy>();
    CDocumentationConverter converter = Converter();
    // Filled beforehand to show that a failed lookup clears the text and does not leave the old
    // one standing.
    CComBSTR text(L"kept?");
    EXPECT_TRUE(converter.GetText(22096, std::addressof(text)));
    EXPECT_EQ(text, L"");
    XmlDocumentVariableList variables;
    // The values come from the caller and not from the database, so they appear even though their
    // labels are empty.
    converter.ConvertComment(L"one", L"two", L"three", variables);
    EXPECT_EQ(EntriesOf(variables), (Entries{{L"", L"one"}, {L"", L"two"}, {L"", L"three"}}));
}

TEST_F(DocumentationConverterTest, AllSectionsMakeOneValidDocument)
{
    Serve();
    CDocumentationConverter converter = Converter();
    CComBSTR known;
    converter.GetText(22096, std::addressof(known));
    EXPECT_EQ(known, L"Central module");
    CComBSTR unknown(L"kept?");
    // An unknown id is handled like a missing database: GetText still returns true, and the text
    // is empty.
    EXPECT_TRUE(converter.GetText(987654, std::addressof(unknown)));
    EXPECT_EQ(unknown, L"");

    // The central module's sections in their order, each opened by its heading.
    XmlDocumentVariableList variables;
    XmlGraphicReferenceList pictures;
    // A heading is an ordinary variable with an empty name whose text stands in the value. GetText
    // gets the plain address through std::addressof, since CComBSTR may have an address operator
    // of its own.
    auto heading = [&](LONG id) {
        CComBSTR text;
        converter.GetText(id, std::addressof(text));
        variables.Append(DocumentVariableElement(L"", text));
    };
    FixedValues diagnoses;
    diagnoses.Add(L"Short circuit", CComVariant(0), L"No");
    FixedValues parameters;
    parameters.Add(L"Filter", CComVariant(12.5F));
    T_IF_HLL_DATA slots[ZV7_KPX_SLOT_COUNT] = {};
    T_IM_LIST_ENTRY entries[ZV7_IM_ENTRY_COUNT];
    entries[0].valid = 1;
    T_ID_TEXT version;
    version.id = 7;
    version.text = L"DB 7";
    heading(22103);
    converter.ConvertDiagnosisOverview(T_KPX_DIAGNOSIS(), variables);
    heading(22104);
    converter.ConvertValueCollection(&diagnoses, variables);
    heading(22105);
    converter.ConvertValueCollection(&parameters, variables);
    heading(22106);
    converter.ConvertHartLiveList(slots, variables);
    heading(22107);
    converter.ConvertIMTable(entries, variables);
    heading(22108);
    converter.ConvertComment(L"first", L"", L"<third & last>", variables);
    heading(22109);
    // The picture goes into its own list, so in the variables the heading 22109 is followed
    // directly by the heading 22110.
    converter.ConvertTerminals(L"/opt/zv7/pictures/KPX.svg", pictures);
    heading(22110);
    converter.ConvertLabelPrintSettings(L"Printer", L"Sans", L"10", L"5", L"7", variables);
    heading(22111);
    converter.ConvertDtmIdentity(version, 212, variables);

    const Entries all = EntriesOf(variables);
    // The identity is the last section and has eight entries, so it can be cut off from the end
    // without knowing the length of the others.
    const Entries identity(all.end() - 8, all.end());
    EXPECT_EQ(identity, (Entries{{L"Product", L"ZV7 KPX"},
                                 {L"Version", L"1.2.0"},
                                 {L"Database", L"DB 7"},
                                 {L"FDT version", L"1.2"},
                                 {L"Manufacturer", L"Maker"},
                                 {L"Support", L"support@maker.example"},
                                 {L"Internet", L"www.maker.example"},
                                 {L"Internet", L"www.station.example"}}));
    // Counted from the end: 8 identity entries, 1 heading and 5 print settings make 14. The range
    // stops at 9, just before the heading of the identity.
    const Entries printing(all.end() - 14, all.end() - 9);
    EXPECT_EQ(printing, (Entries{{L"Printer", L"Printer"},
                                 {L"Font", L"Sans"},
                                 {L"Font size", L"10"},
                                 {L"Top margin", L"5"},
                                 {L"Left margin", L"7"}}));

    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    CComBSTR document;
    ASSERT_TRUE(xmlMsg.CreateDocumentation(L"Brenk-ZV7",
                                           VersionInformationElement(L"ZV7 KPX", L"Maker", L"1.2.0", L"2026"),
                                           variables, pictures, document));
    fdttest::DocumentProbe probe(document, L"x-schema:DTMDocumentationSchema.xml");
    EXPECT_EQ(probe.Attribute(L"//def:DocumentVariables", L"fdt:name"), L"Brenk-ZV7");
    std::vector<std::wstring> children = probe.Children(L"//def:DocumentVariables");
    // One child for each variable plus the single picture. The picture comes last in the document,
    // although its section was converted before the print settings.
    ASSERT_EQ(children.size(), variables.Count() + 1);
    EXPECT_EQ(children.back(), L"GraphicReference");
    children.pop_back();
    EXPECT_THAT(children, Each(std::wstring(L"DocumentVariable")));
    EXPECT_EQ(probe.Attribute(L"//def:GraphicReference", L"title"), L"Connection picture");
    // The first variable is the heading 22103, which shows that the headings reach the document in
    // the order they were appended.
    EXPECT_EQ(probe.Attribute(L"//def:DocumentVariable[1]", L"fdt:display"), L"Central module diagnosis");
}

// Numbers go to %i and %d from left to right. Other placeholders and "%%" stay as written, and so
// does an integer placeholder for which no number is left: with 1 and 2, "%i %i %i" becomes "1 2
// %i".
TEST(DocumentationConverterFormat, OnlyTheFirstIntegerPlaceholdersAreFilled)
{
    struct Case {
        const wchar_t* format;
        std::vector<LONG> numbers;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"Slot %i channel %i", {3, 7}, L"Slot 3 channel 7"},
        {L"Slot %d", {16}, L"Slot 16"},
        {L"%s %n %i", {1}, L"%s %n 1"},
        {L"%i %i %i", {1, 2}, L"1 2 %i"},
        {L"100%% %", {1}, L"100%% %"},
        {L"%i", {-5}, L"-5"},
        {L"no placeholder", {1, 2}, L"no placeholder"},
        {L"ends in %", {1}, L"ends in %"},
    };
    for (const Case& c : cases) {
        std::wstring text;
        // The numbers are passed as a braced list whose length is fixed in the source, hence one
        // branch for each count. A case must have one or two numbers; with none, the second branch
        // would read past the end of the vector.
        if (c.numbers.size() == 1)
            text = CDocumentationConverter::FormatNumbers(c.format, {c.numbers[0]});
        else
            text = CDocumentationConverter::FormatNumbers(c.format, {c.numbers[0], c.numbers[1]});
        EXPECT_EQ(text, c.text) << c.format;
    }
}

}  // namespace
