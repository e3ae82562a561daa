// The store's index against the XPath selection it replaced: every query
// of the database interface, over every key the bundled catalogue holds and
// some it does not, must answer the same both ways, record for record.
#include <gtest/gtest.h>

#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "hwdb/CBrenkHWDBRecordCodec.h"
#include "hwdb/CBrenkHWDBTableRelations.h"
#include "hwdb/CBrenkIdlConvert.h"
#include "common/xmlhelperclass/CModulRow.h"
#include "common/xmlhelperclass/CTextRow.h"
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNode.h"
#include "platform/xml/CXmlNodeList.h"

#include <limits>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keys no row holds, next to those the catalogue has.
constexpr LONG kAbsentKeys[] = {-1, 0, 9999, 65536, std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()};
constexpr LONG kLanguages[] = {0, 1, 2, 3, -1};
constexpr LONG kModulKinds[] = {
    E_IF_GRT, E_IF_KPX_PB, E_IF_KPX_ETH, E_IF_KPX_ETH_IP, CBrenkHWDBTableRelations::ModulKindEthernetMode5, 0, 5};
// Enumerations end long before this; a few positions past the end are asked too.
constexpr ULONG kPositionsPastTheEnd = 2;
// Upper bound for positioned queries, so that one which never fails still ends. Rows from position
// 400 on would not be compared.
constexpr ULONG kMostPositions = 400;

using T_KEYS = std::set<LONG>;

// The numbers of the bundled catalogue by column (the element name of the
// column in the table files).
std::map<std::wstring, T_KEYS> CatalogueColumns()
{
    // Walks every table file and files each number it finds under the name of its element. The
    // queries are later asked with these numbers, so a new table or row in the catalogue is
    // covered without touching the test.
    std::map<std::wstring, T_KEYS> columns;
    for (const auto& entry : fs::directory_iterator(ZV7_HWDB_CATALOGUE_DIR)) {
        if (entry.path().extension() != ".xml")
            continue;
        CXmlDocument document = CXmlDocument::create();
        // A file that does not load just adds no keys. The size checks at the start of the
        // catalogue test catch the case where too little was read.
        if (!document.load(entry.path().wstring()))
            continue;
        // An explicit stack instead of recursion. The order of the visit does not matter, because
        // the numbers end up in sets.
        std::vector<CXmlNode> pending{document.documentElement()};
        while (!pending.empty()) {
            const CXmlNode node = pending.back();
            pending.pop_back();
            const CXmlNodeList children = node.childNodes();
            for (LONG i = 0; i < children.length(); ++i)
                pending.push_back(children.item(i));
            // A column such as <TextID>5</TextID> is an element with exactly one child, its text
            // node. Empty elements and rows with several columns are passed over here, though the
            // children of a row are already on the stack.
            if (node.nodeType() != NODE_ELEMENT || children.length() != 1)
                continue;
            // stoll throws for a text that does not start with a number and for one too large for
            // long long; both only mean that the column has no key here. It skips leading blanks
            // and stops at the first other character, so "05" gives 5 and "12a" gives 12.
            try {
                std::size_t used = 0;
                const long long value = std::stoll(node.text(), &used);
                // The range is checked before the cast, so a number too large for LONG is dropped
                // instead of turning into some other key.
                if (used > 0 && value >= std::numeric_limits<LONG>::min() && value <= std::numeric_limits<LONG>::max())
                    columns[node.nodeName()].insert(static_cast<LONG>(value));
            } catch (...) {
            }
        }
    }
    return columns;
}

// The values of the columns and the keys no row holds.
T_KEYS KeysOf(const std::map<std::wstring, T_KEYS>& columns, std::initializer_list<const wchar_t*> names)
{
    // Starting from the absent keys means every group of queries is also asked for rows that do
    // not exist. The set removes duplicates and fixes the order of the calls.
    T_KEYS keys(std::begin(kAbsentKeys), std::end(kAbsentKeys));
    for (const wchar_t* name : names) {
        const auto found = columns.find(name);
        // A column name the catalogue lacks is skipped without an error, so a misspelt name would
        // quietly shrink the test.
        if (found != columns.end())
            keys.insert(found->second.begin(), found->second.end());
    }
    return keys;
}

// One key set for each group of queries, usually merged from the column that defines a key and
// those that refer to it. Both transcripts read the same instance, which is what keeps their calls
// in step.
struct T_CATALOGUE_KEYS {
    T_KEYS modules, signals, signalNumbers, handles, lists, texts;
};

T_CATALOGUE_KEYS CatalogueKeys()
{
    const auto columns = CatalogueColumns();
    T_CATALOGUE_KEYS keys;
    keys.modules = KeysOf(columns, {L"ModulID", L"HardwareNumber"});
    // The names have to match the elements of the table files letter by letter, unusual spellings
    // included.
    keys.signals = KeysOf(columns, {L"SignalID", L"SiganalRef", L"SignalPrmRef", L"SignalDiagRef"});
    keys.signalNumbers = KeysOf(columns, {L"SignalNumber"});
    // Parameters, diagnoses, signals and allowed values share one set because PerSignalAndHandle
    // puts each key to all four queries. A key that is valid in one table is thus also tried
    // against the others.
    keys.handles = KeysOf(columns, {L"ParameterID", L"ParameterRef", L"DiagID", L"DiagnosticRef", L"DiacnosticRef",
                                    L"SignalID", L"SiganalRef", L"AllowedValueID", L"AllowedValueRef"});
    keys.lists = KeysOf(columns, {L"AllowedListID", L"AllowedListRef"});
    keys.texts = KeysOf(columns, {L"TextID", L"TextRef", L"ToolTipRef"});
    return keys;
}

std::string Bytes(const zv7::com::CWireWriter& out)
{
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

// A record as it goes over the server channel.
template <class Record, class Interface>
std::string Wire(bool (CBrenkIdlConvert::*convert)(Record, Interface*) const, const Record& record)
{
    // Zeroed first, so that no stray bytes can enter the comparison. A failed conversion becomes a
    // marker text, which is compared like any other answer.
    Interface converted{};
    if (!(CBrenkIdlConvert().*convert)(record, &converted))
        return "<no copy>";
    zv7::com::CWireWriter out;
    const bool written = CBrenkHWDBRecordCodec::Write(out, converted);
    // Free is called only for record types that have an overload of it; for the others the branch
    // is not compiled at all. It comes after Write, which still reads the texts of the record.
    if constexpr (requires { CBrenkIdlConvert::Free(&converted); })
        CBrenkIdlConvert::Free(&converted);
    return written ? Bytes(out) : "<not written>";
}

// The configuration query already fills the interface record, so this overload writes it without
// converting it first.
std::string Wire(const PQ_IF_ZV7ConfigInfo& record)
{
    zv7::com::CWireWriter out;
    return CBrenkHWDBRecordCodec::Write(out, record) ? Bytes(out) : "<not written>";
}

std::string Wire(const T_ZV7_BMCP_MODULE& record)
{
    return Wire(&CBrenkIdlConvert::ToBMCPModule, record);
}

// Keeps the low seven bits of each character, so that a text fits into a plain string; an ü (0xFC)
// becomes 0x7C. Texts() records the full character numbers instead.
std::string Narrow(const CComBSTR& text)
{
    std::string out;
    for (wchar_t c : text.View())
        out += static_cast<char>(c & 0x7F);
    return out;
}

// Every answer of every query, one line per call, in a fixed order.
class Transcript {
public:
    // Both arguments are kept as references and must outlive the transcript.
    Transcript(CBrenkHWDBTableRelations& db, const T_CATALOGUE_KEYS& keys) : m_db(db), m_keys(keys) { }

    // Runs the groups in a fixed order, since the two transcripts are later compared by index. The
    // lines are moved out at the end, so call this once per transcript; the count behind
    // Successes() stays.
    std::vector<std::string> Take()
    {
        Modules();
        PerModule();
        PerSignalAndHandle();
        Choices();
        Texts();
        T_ZV7_DBVERSION version;
        const bool found = m_db.getDatabaseReleaseNotesInformation(&version);
        Line("releaseNotes", found, Wire(&CBrenkIdlConvert::ToDBVersion, version));
        return std::move(m_lines);
    }

    int Successes() const { return m_successes; }

private:
    // Records failed calls as well, with whatever the query left in its output, so both ways must
    // also agree on what a failure leaves behind. Bytes are written as numbers to keep binary
    // answers readable: a handle of 12 gives "signalNumber(3,1,) -> true 2:49,50,".
    void Line(const std::string& call, bool result, const std::string& answer)
    {
        if (result)
            ++m_successes;
        std::ostringstream line;
        line << call << (result ? " -> true " : " -> false ") << answer.size() << ":";
        for (unsigned char c : answer)
            line << static_cast<int>(c) << ',';
        m_lines.push_back(line.str());
    }
    static std::string Args(std::initializer_list<long long> values)
    {
        std::string text = "(";
        for (long long v : values)
            text += std::to_string(v) + ",";
        return text + ")";
    }

    // Positioned queries: from 0 until they fail, and a few steps further.
    template <class Ask>
    void Positions(const std::string& call, Ask ask)
    {
        // Failures are counted in total, not in a row, and the third one ends the loop. A list of
        // five rows gives true for positions 0 to 4 and false for 5, 6 and 7, eight lines in all.
        // A single gap in the middle does not stop the walk.
        ULONG failures = 0;
        for (ULONG position = 0; position < kMostPositions && failures <= kPositionsPastTheEnd; ++position) {
            std::string answer;
            const bool found = ask(position, answer);
            Line(call + "@" + std::to_string(position), found, answer);
            if (!found)
                ++failures;
        }
    }

    void Modules()
    {
        for (LONG kind : kModulKinds) {
            for (LONG language : kLanguages) {
                // The position goes in by pointer, so the query may move it. The line records the
                // value after the call, and the next step asks from one past it.
                ULONG position = 0;
                // The limit of 60 steps ends the walk even if the query never fails; normally the
                // first failure does.
                for (int step = 0; step < 60; ++step) {
                    T_ZV7_MODULINFO info;
                    const bool found = m_db.getModulInformation(kind, language, &position, &info);
                    Line("modulInformation" + Args({kind, language, position}), found,
                         Wire(&CBrenkIdlConvert::ToModulInfo, info));
                    if (!found)
                        break;
                    ++position;
                }
            }
        }
    }

    void PerModule()
    {
        // The set holds both module IDs and hardware numbers, and each number is asked as both.
        for (LONG id : m_keys.modules) {
            for (LONG language : {0L, 1L, 2L, 7L}) {
                T_ZV7_MODULINFO info;
                bool found = m_db.getModulInformationByModulID(id, language, &info);
                Line("modulByID" + Args({id, language}), found, Wire(&CBrenkIdlConvert::ToModulInfo, info));
                // A record of its own, so nothing from the query by module ID can show up in this
                // answer.
                T_ZV7_MODULINFO byHardware;
                found = m_db.getModulInformationByHardwareID(id, language, &byHardware);
                Line("modulByHardware" + Args({id, language}), found, Wire(&CBrenkIdlConvert::ToModulInfo, byHardware));
            }
            bool isPb = false;
            Line("isProfibusKPX" + Args({id}), m_db.isProfibusKPX(id, &isPb), std::to_string(isPb));
            ULONG input = 0, output = 0;
            Line("registerCoil" + Args({id}), m_db.getRegisterCoilRanges(id, &input, &output),
                 std::to_string(input) + "/" + std::to_string(output));
            LONG count = -7;
            Line("signalsToPrint" + Args({id}), m_db.getModulSignalsToPrint(id, &count), std::to_string(count));
            count = -7;
            Line("hartChannels" + Args({id}), m_db.getModulHartChannels(id, &count), std::to_string(count));
            // Zeroed because the whole record goes into the line: fields the query leaves alone
            // must not differ between the two transcripts by chance.
            PQ_IF_ZV7ConfigInfo config{};
            Line("configInformation" + Args({id}), m_db.getModulConfigInformation(id, &config), Wire(config));
            T_ZV7_BMCP_MODULE bmcp;
            Line("configBMCP" + Args({id}), m_db.getModulConfigInformationBMCP(id, &bmcp), Wire(bmcp));
            // Every signal number of the catalogue is tried with every module, so pairs that do
            // not belong together are asked too.
            for (LONG number : m_keys.signalNumbers) {
                // A start value of -7 makes a handle the query did not touch visible in the line.
                LONG handle = -7;
                const bool found = m_db.getSignalNumber(id, number, &handle);
                Line("signalNumber" + Args({id, number}), found, std::to_string(handle));
            }
            Positions("signalHandle" + Args({id}), [&](ULONG position, std::string& answer) {
                LONG handle = -7;
                const bool found = m_db.getSignalHandle(id, position, &handle);
                answer = std::to_string(handle);
                return found;
            });
            for (LONG language : {0L, 1L}) {
                Positions("parameter" + Args({id, language}), [&](ULONG position, std::string& answer) {
                    // Each position gets a new record. After a failed query the line then holds
                    // the defaults plus anything the query wrote, never the row before it.
                    T_ZV7_VALUE value;
                    const bool found = m_db.getParameterInformation(id, language, position, &value);
                    answer = Wire(&CBrenkIdlConvert::ToValue, value);
                    return found;
                });
                Positions("signal" + Args({id, language}), [&](ULONG position, std::string& answer) {
                    T_ZV7_VALUE value;
                    const bool found = m_db.getSignalInformation(id, language, position, &value);
                    answer = Wire(&CBrenkIdlConvert::ToValue, value);
                    return found;
                });
                Positions("diagnosis" + Args({id, language}), [&](ULONG position, std::string& answer) {
                    T_ZV7_VALUE value;
                    const bool found = m_db.getDiagnoseInformation(id, language, position, &value);
                    answer = Wire(&CBrenkIdlConvert::ToValue, value);
                    return found;
                });
                Positions("operationMode" + Args({id, language}), [&](ULONG position, std::string& answer) {
                    T_ZV7_OPERATIONMODE mode;
                    const bool found = m_db.getOperationMode(id, language, position, &mode);
                    answer = Wire(&CBrenkIdlConvert::ToOperationMode, mode);
                    return found;
                });
            }
        }
    }

    void PerSignalAndHandle()
    {
        for (LONG id : m_keys.handles) {
            for (LONG language : {0L, 1L, 5L}) {
                CComBSTR name, tooltip;
                bool found = m_db.getParameterName(id, language, name, tooltip);
                Line("parameterName" + Args({id, language}), found, Narrow(name) + "|" + Narrow(tooltip));
                // The same two strings serve three queries. Without emptying them, a query that
                // fails without writing would seem to answer with the name found by the one
                // before.
                name.Empty();
                tooltip.Empty();
                found = m_db.getDiagnoseName(id, language, name, tooltip);
                Line("diagnoseName" + Args({id, language}), found, Narrow(name) + "|" + Narrow(tooltip));
                name.Empty();
                tooltip.Empty();
                found = m_db.getSignalName(id, language, name, tooltip);
                Line("signalName" + Args({id, language}), found, Narrow(name) + "|" + Narrow(tooltip));
                LONG raw = -7;
                CComBSTR choice;
                found = m_db.getAllowedValueInformation(id, language, &raw, choice);
                Line("allowedValue" + Args({id, language}), found, std::to_string(raw) + "|" + Narrow(choice));
            }
        }
        // These two queries start from a signal and walk its parameters and diagnoses by position,
        // so they take the narrower set of signal keys.
        for (LONG id : m_keys.signals) {
            for (LONG language : {0L, 1L}) {
                Positions("signalParameter" + Args({id, language}), [&](ULONG position, std::string& answer) {
                    T_ZV7_VALUE value;
                    const bool found = m_db.getSignalParameterInformation(id, language, position, &value);
                    answer = Wire(&CBrenkIdlConvert::ToValue, value);
                    return found;
                });
                Positions("signalDiagnosis" + Args({id, language}), [&](ULONG position, std::string& answer) {
                    T_ZV7_VALUE value;
                    const bool found = m_db.getSignalDiagnoseInformation(id, language, position, &value);
                    answer = Wire(&CBrenkIdlConvert::ToValue, value);
                    return found;
                });
            }
        }
    }

    void Choices()
    {
        for (LONG list : m_keys.lists) {
            for (LONG language : {0L, 1L, 4L}) {
                Positions("choice" + Args({list, language}), [&](ULONG position, std::string& answer) {
                    T_ZV7_CHOICE choice;
                    const bool found = m_db.getChoiceInformation(list, language, position, &choice);
                    answer = Wire(&CBrenkIdlConvert::ToChoice, choice);
                    return found;
                });
                Positions("choiceText" + Args({list, language}), [&](ULONG position, std::string& answer) {
                    CComBSTR text;
                    ULONG handle = 7;
                    // The position stays below kMostPositions, so the cast to the signed type this
                    // query takes cannot change it.
                    const bool found = m_db.GetChoiceText(list, static_cast<LONG>(position), language, text, &handle);
                    answer = Narrow(text) + "|" + std::to_string(handle);
                    return found;
                });
            }
            // Fixed raw values, asked of every list whether or not it holds them. The argument
            // after the value is always 1 and is therefore left out of the recorded call.
            for (LONG value : {-1L, 0L, 1L, 2L, 3L, 4L, 5L, 10L, 255L}) {
                LONG handle = -7;
                CComBSTR text;
                const bool found = m_db.getChoiceInformationByValue(list, value, 1, &handle, text);
                Line("choiceByValue" + Args({list, value}), found, std::to_string(handle) + "|" + Narrow(text));
            }
        }
        // Covers every value a BYTE can hold. The counter is an int because a BYTE would wrap from
        // 255 to 0 and the loop would never end.
        for (int state = 0; state < 256; ++state) {
            for (LONG language : {0L, 1L, 2L}) {
                CComBSTR text;
                const bool found = m_db.getKPXStateByValue(static_cast<BYTE>(state), language, text);
                Line("kpxState" + Args({state, language}), found, Narrow(text));
            }
        }
    }

    void Texts()
    {
        for (LONG id : m_keys.texts) {
            for (LONG language : kLanguages) {
                CComBSTR text;
                const bool found = m_db.getText(id, language, text);
                std::string answer;
                // Each character is written as its number, so "AB" becomes "65.66." and characters
                // outside ASCII are compared in full.
                for (wchar_t c : text.View())
                    answer += std::to_string(static_cast<unsigned>(c)) + ".";
                Line("text" + Args({id, language}), found, answer);
            }
        }
    }

    CBrenkHWDBTableRelations& m_db;
    const T_CATALOGUE_KEYS& m_keys;
    std::vector<std::string> m_lines;
    // Calls that answered true, kept apart from the lines so that it can still be read after
    // Take() has handed them over.
    int m_successes = 0;
};

}  // namespace

TEST(IndexedLookup, EveryQueryOverEveryCatalogueKeyAnswersAsTheXPathSelection)
{
    const T_CATALOGUE_KEYS keys = CatalogueKeys();
    // If the catalogue were missing or unreadable, each set would hold only the six absent keys
    // and both ways would agree on nothing but failures. These limits stop the test before that
    // can pass.
    ASSERT_GT(keys.texts.size(), 100u);
    ASSERT_GT(keys.modules.size(), 20u);

    // Two separate stores over the same folder, so that the switch to XPath affects one of them
    // only. It is set before the first query is asked.
    CBrenkXMLMsg indexedStore{CComBSTR(ZV7_HWDB_CATALOGUE_DIR)};
    CBrenkHWDBTableRelations indexed{&indexedStore};
    CBrenkXMLMsg xpathStore{CComBSTR(ZV7_HWDB_CATALOGUE_DIR)};
    xpathStore.SetLookupByXPath(true);
    CBrenkHWDBTableRelations selected{&xpathStore};

    Transcript byIndex(indexed, keys);
    const std::vector<std::string> fromIndex = byIndex.Take();
    Transcript byXPath(selected, keys);
    const std::vector<std::string> fromXPath = byXPath.Take();

    // The loop indexes both lists with one counter, so the sizes have to match first. They differ
    // as soon as one way finds more or fewer rows, since the positioned queries then run for a
    // different number of steps.
    ASSERT_EQ(fromIndex.size(), fromXPath.size());
    // Stops at the first difference; the recorded line names the query and its arguments.
    for (std::size_t i = 0; i < fromIndex.size(); ++i)
        ASSERT_EQ(fromIndex[i], fromXPath[i]) << "call " << i;
    // The comparison is worth something only if the catalogue answered.
    EXPECT_EQ(byIndex.Successes(), byXPath.Successes());
    EXPECT_GT(byIndex.Successes(), 1000);
}

// The odd rows a catalogue may hold: keys written with a leading zero or a
// blank, a key given twice, and text keys with both quote kinds. The index
// must take them exactly as the XPath does.
TEST(IndexedLookup, OddKeyTextsAnswerAsTheXPathSelection)
{
    // Inside a library's folder of its own, whose trust the catalogue's files share.
    const fs::path folder =
        fs::temp_directory_path() / ("hwdb-index-" + std::to_string(std::random_device()())) / "XML-Files";
    // The random number in the folder name keeps test runs that happen at the same time out of
    // each other's files.
    fs::create_directories(folder);
    fs::copy_file(fs::path(ZV7_HWDB_CATALOGUE_DIR) / "PQ_ZV7_HWDB.xsd", folder / "PQ_ZV7_HWDB.xsd",
                  fs::copy_options::overwrite_existing);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any store opens the folder. "05" and " 6" equal 5 and 6 as numbers but not as texts,
    // and 7 occurs twice.
    std::ofstream(folder / "Text.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<dataroot>\n"
           "<Text><TextID>05</TextID><Language>1</Language><Text>zero five</Text></Text>\n"
           "<Text><TextID>5</TextID><Language>1</Language><Text>five</Text></Text>\n"
           "<Text><TextID> 6</TextID><Language>1</Language><Text>blank six</Text></Text>\n"
           "<Text><TextID>7</TextID><Language>1</Language><Text>first seven</Text></Text>\n"
           "<Text><TextID>7</TextID><Language>1</Language><Text>second seven</Text></Text>\n"
           "</dataroot>\n";
    // A type number with both quote kinds cannot be written as a single XPath 1.0 string literal,
    // which has no escape for quotes. Modules 1 and 3 share it, module 2 has an empty one, and
    // module 3 writes its type as "01".
    std::ofstream(folder / "Modul.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<dataroot>\n"
           "<Modul><ModulID>1</ModulID><TypNr>A\"'B</TypNr><ModulTyp>1</ModulTyp></Modul>\n"
           "<Modul><ModulID>2</ModulID><TypNr></TypNr><ModulTyp>1</ModulTyp></Modul>\n"
           "<Modul><ModulID>3</ModulID><TypNr>A\"'B</TypNr><ModulTyp>01</ModulTyp></Modul>\n"
           "</dataroot>\n";

    CBrenkXMLMsg indexed{CComBSTR(folder.wstring() + L"/")};
    CBrenkXMLMsg selected{CComBSTR(folder.wstring() + L"/")};
    selected.SetLookupByXPath(true);
    auto text = [](CBrenkXMLMsg& store, LONG id) {
        CTextRow row;
        return store.GetText(id, 1, &row) ? row.GetText().ToWString() : std::wstring(L"<none>");
    };
    for (LONG id : {5L, 6L, 7L, 0L, -1L})
        EXPECT_EQ(text(indexed, id), text(selected, id)) << id;
    // Agreement alone would also hold if both ways were wrong, so two answers are pinned. Key 5
    // must find "five" although the row with "05" comes first, and of the two rows with key 7 the
    // first wins.
    EXPECT_EQ(text(indexed, 5), L"five");
    EXPECT_EQ(text(indexed, 7), L"first seven");

    auto modul = [](CBrenkXMLMsg& store, LONG position, const wchar_t* typNr) {
        CModulRow row;
        return store.GetModulByTypNrAt(position, CComBSTR(typNr), &row) ? row.GetModulID() : -1;
    };
    // The full type number, the empty one, and "A", which is only the beginning of an existing one
    // and equals none.
    for (const wchar_t* typNr : {L"A\"'B", L"", L"A"}) {
        for (LONG position : {0L, 1L, 2L})
            EXPECT_EQ(modul(indexed, position, typNr), modul(selected, position, typNr)) << position;
    }
    // The position counts matching rows only: module 2 lies between the two matches and is not
    // counted, so position 1 is module 3.
    EXPECT_EQ(modul(indexed, 1, L"A\"'B"), 3);
    for (LONG position : {0L, 1L, 2L}) {
        // New rows for each position, so that when both lookups fail the IDs compared are those of
        // untouched rows.
        CModulRow a, b;
        EXPECT_EQ(indexed.GetModulByTypeAt(position, 1, &a), selected.GetModulByTypeAt(position, 1, &b));
        EXPECT_EQ(a.GetModulID(), b.GetModulID());
    }
    // Removes the numbered folder above XML-Files as well. The error code overload keeps a failed
    // cleanup from throwing and failing the test.
    std::error_code ignored;
    fs::remove_all(folder.parent_path(), ignored);
}
