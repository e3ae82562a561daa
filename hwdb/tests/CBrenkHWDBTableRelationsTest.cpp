// The database queries over the bundled catalogue, and over small fixture
// tables for the edge cases the catalogue does not hold.
#include <gtest/gtest.h>

#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "hwdb/CBrenkHWDBTableRelations.h"
#include "common/xmlhelperclass/CModulPrmListRow.h"
#include "common/xmlhelperclass/CModulRow.h"
#include "common/xmlhelperclass/CParameterRow.h"
#include "common/xmlhelperclass/CSignalListRow.h"
#include "common/xmlhelperclass/CSignalPrmListRow.h"
#include "common/xmlhelperclass/CValueRow.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The queries take the language as a plain LONG. Some cases below pass the number 2 directly and
// expect French texts.
constexpr LONG German = E_IF_BRENK_LANGUAGE_INDEX_GERMAN;
constexpr LONG English = E_IF_BRENK_LANGUAGE_INDEX_ENGLISH;

std::wstring Text(const CComBSTR& text)
{
    return text.ToWString();
}
// Reads the text member only if the variant holds a string. Any other type gives a marker that
// matches no expected text, so the comparison fails instead of reading the wrong union member.
std::wstring Text(const VARIANT& value)
{
    return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"<no text>";
}

// Gives each test a store of its own over the bundled catalogue. The queries work through a
// pointer to the store, so the store is declared first: it is built before them and destroyed
// after them.
class BundledCatalogue : public ::testing::Test {
protected:
    CBrenkXMLMsg store{CComBSTR(ZV7_HWDB_CATALOGUE_DIR)};
    CBrenkHWDBTableRelations db{&store};
};

}  // namespace

// The position goes in as the row to start at and comes back as the row behind the one found. From
// 1 the query passes over row 1, a variant of module 1, finds module 3 in row 2 and returns 3. A
// caller only has to hand the position back unchanged.
TEST_F(BundledCatalogue, IoModuleEnumerationListsEachTypeInItsDefaultModeThenEnds)
{
    struct Step {
        ULONG modulID;
        ULONG positionAfter;
    } expected[] = {{1, 1}, {3, 3}, {4, 4}, {6, 6}, {7, 7}};
    // Kept across the loop and the final call; a position reset to 0 would find module 1 again.
    ULONG position = 0;
    for (const Step& step : expected) {
        T_ZV7_MODULINFO info;
        ASSERT_TRUE(db.getModulInformation(E_IF_GRT, English, &position, &info)) << step.modulID;
        EXPECT_EQ(step.modulID, info.uModulID);
        EXPECT_EQ(step.positionAfter, position);
    }
    T_ZV7_MODULINFO info;
    EXPECT_FALSE(db.getModulInformation(E_IF_GRT, English, &position, &info));
    EXPECT_EQ(7u, position) << "the position stays past every row examined";
}

// Unlike the enumeration of I/O modules, a central kind yields just one module, at position 0, and
// leaves the position as it was. A caller that does not advance it would get the same module for
// ever.
TEST_F(BundledCatalogue, CentralModuleKindsTakeTheirFixedFunctionMode)
{
    struct Case {
        LONG kind;
        ULONG modulID;
        const wchar_t* typNr;
    } cases[] = {{E_IF_KPX_PB, 29, L"ZV7-KPX-DP"},
                 {E_IF_KPX_ETH, 30, L"4180-KPX-ETH"},
                 {E_IF_KPX_ETH_IP, 31, L"4170-KPX-EIP"},
                 {CBrenkHWDBTableRelations::ModulKindEthernetMode5, 32, L"4180-KPX-ETH-R"}};
    for (const Case& c : cases) {
        ULONG position = 0;
        T_ZV7_MODULINFO info;
        ASSERT_TRUE(db.getModulInformation(c.kind, German, &position, &info)) << c.kind;
        EXPECT_EQ(c.modulID, info.uModulID);
        EXPECT_EQ(c.typNr, Text(info.sTypNumber));
        EXPECT_EQ(0u, position) << "the caller advances the position";
        // One step on, the kind has no further module.
        position = 1;
        EXPECT_FALSE(db.getModulInformation(c.kind, German, &position, &info)) << c.kind;
    }
}

TEST_F(BundledCatalogue, ModuleQueries)
{
    T_ZV7_MODULINFO info;
    // Module 2 is another mode of module 1, so its number is not the one reported. A caller must
    // take the number from the answer and not assume the one it asked for.
    ASSERT_TRUE(db.getModulInformationByModulID(2, English, &info));
    EXPECT_EQ(1u, info.uModulID) << "a variant reports the type's default variant";
    EXPECT_EQ(L"Analog input 8 x 4 ... 20 mA HART", Text(info.sModulName));
    ASSERT_TRUE(db.getModulInformationByModulID(28, 2, &info));
    EXPECT_EQ(28u, info.uModulID) << "central modules report themselves";
    EXPECT_EQ(L"Module central PROFIBUS DP redondant", Text(info.sModulName));
    // Looks the module up by its hardware number instead of its id; 0x31 belongs to module 6.
    ASSERT_TRUE(db.getModulInformationByHardwareID(0x31, German, &info));
    EXPECT_EQ(6u, info.uModulID);
    EXPECT_FALSE(db.getModulInformationByModulID(9999, German, &info));

    // Besides the PROFIBUS central modules 28 and 29, the I/O module 1 also answers true. Of the
    // modules listed, only the Ethernet ones give false.
    struct ProfibusCase {
        LONG modulID;
        bool profibus;
    } kinds[] = {{29, true}, {28, true}, {30, false}, {31, false}, {32, false}, {33, false}, {1, true}};
    for (const ProfibusCase& c : kinds) {
        // Starts as the opposite of the expected value, so a query that reports success without
        // writing the flag fails.
        bool flag = !c.profibus;
        ASSERT_TRUE(db.isProfibusKPX(c.modulID, &flag)) << c.modulID;
        EXPECT_EQ(c.profibus, flag) << c.modulID;
    }
    bool flag = false;
    // An unknown module is told by the return value, not by a flag of false.
    EXPECT_FALSE(db.isProfibusKPX(9999, &flag));

    ULONG in = 0, out = 0;
    ASSERT_TRUE(db.getRegisterCoilRanges(6, &in, &out));
    EXPECT_EQ(0u, in);
    EXPECT_EQ(8u, out);
    LONG count = 0;
    ASSERT_TRUE(db.getModulSignalsToPrint(1, &count));
    EXPECT_EQ(8, count);
    ASSERT_TRUE(db.getModulHartChannels(1, &count));
    EXPECT_EQ(8, count);

    PQ_IF_ZV7ConfigInfo config{};
    // Two lengths are kept per module because the same data takes a different number of bytes in
    // each: 18 in SB and 16 in DP for module 1.
    ASSERT_TRUE(db.getModulConfigInformation(1, &config));
    EXPECT_EQ(1u, config.group);
    EXPECT_EQ(0x01u, config.hardwareNumber);
    EXPECT_EQ(18u, config.lenByteInSB);
    EXPECT_EQ(16u, config.lenByteInDP);
    EXPECT_EQ(2u, config.lenByteAlarm);

    T_ZV7_BMCP_MODULE bmcp;
    ASSERT_TRUE(db.getModulConfigInformationBMCP(29, &bmcp));
    // The length counts bytes, not hexadecimal digits. It has to be checked before the bytes are,
    // as the rest of the array is only zero filling.
    ASSERT_EQ(3u, bmcp.dataLength);
    EXPECT_EQ(0x0F, bmcp.bmcpConfig[0]);
    EXPECT_EQ(0x1F, bmcp.bmcpConfig[2]);
}

// Position 0 is the type's default variant whichever variant was asked for: 2 at position 0 gives
// module 1, and 1 at position 1 gives module 2. The asked number comes back separately in
// currentModulID, so a caller can mark the present variant in the list.
TEST_F(BundledCatalogue, OperationModesEnumerateTheVariantsOfAType)
{
    struct Case {
        LONG asked;
        ULONG position;
        bool found;
        LONG mode;
        LONG modulID;
    } cases[] = {
        {1, 0, true, 1, 1},
        {1, 1, true, 2, 2},
        {2, 0, true, 1, 1},
        {1, 2, false, 0, 0},
        {29, 1, true, 1, 28},
        // A central module on Ethernet has no variants: itself, then the end.
        {30, 0, true, 2, 30},
        {30, 1, false, 0, 0},
        {33, 0, true, 2, 33},
        {33, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        T_ZV7_OPERATIONMODE mode;
        ASSERT_EQ(c.found, db.getOperationMode(c.asked, German, c.position, &mode)) << c.asked << "@" << c.position;
        // At the end of the list there is no answer to compare, only the return value.
        if (!c.found)
            continue;
        EXPECT_EQ(c.mode, mode.uMode);
        EXPECT_EQ(c.modulID, mode.modulID);
        EXPECT_EQ(c.asked, mode.currentModulID);
    }
}

// The state byte is split into bits. 9 (binary 1001) and 0x0F (1111) have bit 3 set and both start
// with "Fault"; with it clear, 2 starts with "Active" and 0 with a dash. The lower bits choose the
// last part: 0 "Off", 1 "Startup", 2 "Run", 7 "Error". The dash brings trailing blanks of its own,
// which come before the three blanks of the middle part.
TEST_F(BundledCatalogue, CentralModuleStateTextIsBuiltOfThreeParts)
{
    struct Case {
        BYTE state;
        const wchar_t* text;
    } cases[] = {{0, L"-       "
                     L"   "
                     L"Off"},
                 {9, L"Fault   Startup"},
                 {2, L"Active   Run"},
                 {0x0F, L"Fault   Error"}};
    for (const Case& c : cases) {
        CComBSTR text;
        ASSERT_TRUE(db.getKPXStateByValue(c.state, English, text)) << int(c.state);
        EXPECT_EQ(c.text, Text(text));
    }
}

// As texts, "1.9" would sort behind "1.10". The packed form puts each number into one byte, so 10
// becomes 0x0A and 0x010A0000 is greater than 0x01090000.
TEST_F(BundledCatalogue, NewestReleaseComparesVersionNumbersNotTexts)
{
    T_ZV7_DBVERSION version;
    ASSERT_TRUE(db.getDatabaseReleaseNotesInformation(&version));
    EXPECT_EQ(L"1.10.0.0", Text(version.sDBVersion));
    EXPECT_EQ(0x010A0000u, version.uDBVersion);
}

TEST_F(BundledCatalogue, ChoiceQueries)
{
    T_ZV7_CHOICE choice;
    // Positions count from 0 within list 2, so position 1 is the second entry. Its handle 4
    // identifies the entry itself and is neither its position nor its raw value.
    ASSERT_TRUE(db.getChoiceInformation(2, English, 1, &choice));
    EXPECT_EQ(L"4 ... 20 mA", Text(choice.name));
    EXPECT_EQ(4u, choice.uChoiceHandle);
    // The first position behind the list ends the enumeration.
    EXPECT_FALSE(db.getChoiceInformation(2, English, 3, &choice));

    LONG handle = 0;
    CComBSTR text;
    // Goes from a raw value to its entry: value 2 in list 2 belongs to handle 5. A value that the
    // list does not hold, such as 7, fails.
    ASSERT_TRUE(db.getChoiceInformationByValue(2, 2, German, &handle, text));
    EXPECT_EQ(5, handle);
    EXPECT_EQ(L"4 ... 20 mA mit HART", Text(text));
    EXPECT_FALSE(db.getChoiceInformationByValue(2, 7, German, &handle, text));

    LONG raw = -1;
    // The way back, from handle 5 to raw value 2. It needs no list, since the handle alone names
    // the entry.
    ASSERT_TRUE(db.getAllowedValueInformation(5, 2, &raw, text));
    EXPECT_EQ(2, raw);
    EXPECT_EQ(L"4 ... 20 mA avec HART", Text(text));
}

// Walks through the parameters of module 1 by position. The parts of the record that do not apply
// carry bValid 0, so a reader has to test that flag before it uses a choice, limit or signal part.
TEST_F(BundledCatalogue, ParametersOfAModule)
{
    T_ZV7_VALUE range;
    ASSERT_TRUE(db.getParameterInformation(1, English, 0, &range));
    EXPECT_EQ(1, range.handle);
    EXPECT_EQ(1, range.visible);
    EXPECT_EQ(0, range.nr.vValue.lVal);
    EXPECT_EQ(L"Measuring range", Text(range.name.vValue));
    EXPECT_EQ(L"Measuring range of the channel", Text(range.tooltip.vValue));
    EXPECT_EQ(VT_UI1, range.value.vValue.vt);
    EXPECT_EQ(1, range.choice.bValid);
    EXPECT_EQ(2u, range.choice.uChoicelistHandle);
    EXPECT_EQ(L"4 ... 20 mA", Text(range.choice.currentChoiceString)) << "the default is the choice's position";
    EXPECT_EQ(4u, range.choice.uCurrentChoiceHandle);
    EXPECT_EQ(0, range.limit.bValid);
    EXPECT_EQ(0, range.signal.bValid);

    T_ZV7_VALUE filter;
    // The second parameter is a number with a range, so here the limits are valid, 10 to 1000. Its
    // 16 bits begin at byte 1 of the DP data.
    ASSERT_TRUE(db.getParameterInformation(1, English, 1, &filter));
    EXPECT_EQ(1, filter.limit.bValid);
    EXPECT_EQ(10, filter.limit.lower.vValue.lVal);
    EXPECT_EQ(1000, filter.limit.upper.vValue.lVal);
    EXPECT_EQ(16u, filter.mapping.ubitLen);
    EXPECT_EQ(1, filter.mapping.uoffsetByteDP);

    T_ZV7_VALUE firmware, reserved, beyond;
    ASSERT_TRUE(db.getParameterInformation(1, English, 5, &firmware));
    // A value the device only reports is delivered like the others but marked as not writeable.
    EXPECT_EQ(0, firmware.value.bWriteable);
    EXPECT_EQ(E_ZV7_VALUE_DISPLAY_VERSION, firmware.display) << "the firmware reads as a version";
    EXPECT_EQ(E_ZV7_VALUE_DISPLAY_NUMBER, range.display);
    // A hidden parameter still takes up a position and is returned with success. Callers have to
    // look at the visible flag and go on; stopping here would be too early.
    ASSERT_TRUE(db.getParameterInformation(1, English, 6, &reserved));
    EXPECT_EQ(0, reserved.visible);
    EXPECT_FALSE(db.getParameterInformation(1, English, 7, &beyond)) << "entries of other versions do not count";

    T_ZV7_VALUE channel;
    // A signal's parameters have a list of their own, counted from 0 again; signal 1 has none at
    // position 3.
    ASSERT_TRUE(db.getSignalParameterInformation(1, German, 0, &channel));
    EXPECT_EQ(L"Kanal aktiv", Text(channel.name.vValue));
    EXPECT_FALSE(db.getSignalParameterInformation(1, German, 3, &channel));

    CComBSTR name, tip;
    ASSERT_TRUE(db.getParameterName(1, German, name, tip));
    EXPECT_EQ(L"Messbereich", Text(name));
    // An unknown parameter is a failure, not an empty name.
    EXPECT_FALSE(db.getParameterName(999, German, name, tip));
}

// Diagnoses are numbered from 0 within their module or signal, and the end of the list and an
// unknown module both answer false. A caller cannot tell the two apart by the result.
TEST_F(BundledCatalogue, DiagnosesOfModulesAndSignals)
{
    T_ZV7_VALUE diag;
    ASSERT_TRUE(db.getDiagnoseInformation(1, English, 0, &diag));
    EXPECT_EQ(L"Module fault", Text(diag.name.vValue));
    EXPECT_EQ(1, diag.value.bWriteable);
    EXPECT_EQ(VT_BOOL, diag.value.vValue.vt);
    EXPECT_FALSE(db.getDiagnoseInformation(1, English, 3, &diag));
    EXPECT_FALSE(db.getDiagnoseInformation(9999, English, 0, &diag));

    // The record is reused from the calls before, so the checks below also show that a successful
    // query replaces the old contents.
    ASSERT_TRUE(db.getSignalDiagnoseInformation(1, English, 4, &diag));
    EXPECT_EQ(L"HART communication error", Text(diag.name.vValue));
    EXPECT_EQ(4, diag.nr.vValue.lVal);

    CComBSTR name, tip;
    // The handle from the enumeration is the key for the name lookup; the position 4 would not do,
    // as it only counts within the signal.
    ASSERT_TRUE(db.getDiagnoseName(diag.handle, German, name, tip));
    EXPECT_EQ(L"HART-Kommunikationsfehler", Text(name));
}

// The offsets follow from the position. The eighth analogue input of module 1 lies 7 times 2 bytes
// in, at 14 in DP, and at 16 in SB, where the first channel begins at 2. The sixteenth digital
// input is bit 15, thus byte 1 in DP and 3 in SB. The module's data in SB therefore does not begin
// at the same byte as in DP.
TEST_F(BundledCatalogue, SignalsOfModules)
{
    struct Case {
        LONG modulID;
        ULONG position;
        LONG signalID;
        const wchar_t* name;
        BYTE offsetSB;
        BYTE offsetDP;
        E_IF_ZV7_CHECKBOX checkbox;
        BYTE output;
    } cases[] = {
        {1, 0, 1, L"AI 1", 2, 0, E_IF_ZV7_CHECKBOX_NONE, 0},    {1, 7, 8, L"AI 8", 16, 14, E_IF_ZV7_CHECKBOX_NONE, 0},
        {3, 0, 13, L"AO 1", 2, 0, E_IF_ZV7_CHECKBOX_ANALOG, 1}, {6, 0, 33, L"DO 1", 1, 0, E_IF_ZV7_CHECKBOX_DIGITAL, 1},
        {5, 15, 32, L"DI 16", 3, 1, E_IF_ZV7_CHECKBOX_NONE, 0},
    };
    // The direction and the checkbox go together in these cases: inputs have none, outputs have
    // the analogue or the digital one.
    for (const Case& c : cases) {
        T_ZV7_VALUE s;
        ASSERT_TRUE(db.getSignalInformation(c.modulID, English, c.position, &s)) << c.name;
        EXPECT_EQ(c.signalID, s.handle) << c.name;
        EXPECT_EQ(c.name, Text(s.name.vValue));
        EXPECT_EQ(c.offsetSB, s.mapping.uoffsetByteSB) << c.name;
        EXPECT_EQ(c.offsetDP, s.mapping.uoffsetByteDP) << c.name;
        EXPECT_EQ(c.checkbox, s.signal.checkbox) << c.name;
        EXPECT_EQ(c.output, s.signal.output) << c.name;
        EXPECT_EQ(1, s.signal.bValid);
        EXPECT_EQ(1, s.signal.limitInt.bValid);
    }

    T_ZV7_VALUE ai;
    ASSERT_TRUE(db.getSignalInformation(1, English, 0, &ai));
    EXPECT_EQ(L"1/2", Text(ai.signal.terminal));
    EXPECT_EQ(L"mA", Text(ai.signal.unit));
    // The type is checked before the member is read, because a variant's members share their
    // memory and the wrong one would give a meaningless number.
    EXPECT_EQ(VT_I2, ai.signal.digiMax.vValue.vt);
    EXPECT_EQ(32511, ai.signal.digiMax.vValue.iVal);
    // Physical values are floats, while the digital ones are integers; 0 on the digital side
    // stands for 4 mA here, not for 0 mA.
    EXPECT_FLOAT_EQ(4.0f, ai.signal.phys0.vValue.fltVal);
    EXPECT_FLOAT_EQ(20.0f, ai.signal.limitPhys.upper.vValue.fltVal);
    EXPECT_EQ(4, ai.signal.messPhys.vValue.iVal);
    EXPECT_EQ(18u, ai.signal.inputLen);
    T_ZV7_VALUE none;
    // Module 1 has eight signals, so position 8 is the first one past the end.
    EXPECT_FALSE(db.getSignalInformation(1, English, 8, &none));

    LONG handle = 0;
    // The signal number counts from 0 while the handles of module 1 begin at 1, so number 3 gives
    // handle 4.
    ASSERT_TRUE(db.getSignalNumber(1, 3, &handle));
    EXPECT_EQ(4, handle);
    // Handles run through the whole catalogue: the first signal of module 4 has handle 17, not 1.
    ASSERT_TRUE(db.getSignalHandle(4, 0, &handle));
    EXPECT_EQ(17, handle);
    EXPECT_FALSE(db.getSignalHandle(4, 16, &handle));

    CComBSTR name, tip;
    ASSERT_TRUE(db.getSignalName(1, German, name, tip));
    EXPECT_EQ(L"AI 1", Text(name));
    EXPECT_EQ(L"Analogeingang 4 ... 20 mA", Text(tip));
}

TEST_F(BundledCatalogue, TextsInEachLanguage)
{
    CComBSTR text;
    ASSERT_TRUE(db.getText(110, German, text));
    EXPECT_EQ(L"Analogeingabe 8 x 4 ... 20 mA HART", Text(text));
    ASSERT_TRUE(db.getText(30260, English, text));
    EXPECT_EQ(L"I&M", Text(text));
    EXPECT_FALSE(db.getText(30260, E_IF_BRENK_LANGUAGE_INDEX_FRENCH, text))
        << "user-interface texts: German and English";
    // An id without any row fails just as an id without a row in the asked language does above.
    EXPECT_FALSE(db.getText(424242, German, text));
}

// A module's parameters travel in its block of the station's parameter
// image: 10 bytes for a central module, 14 for an I/O module. A value past
// the block cannot be encoded, and the station would refuse every download.
TEST_F(BundledCatalogue, EveryValueOfEveryModuleLiesInsideItsParameterBlock)
{
    // Of the kinds visited below, only kind 1 is an I/O module; the others get the smaller block.
    constexpr LONG IoModule = 1;
    constexpr LONG CentralBlock = 10;
    constexpr LONG IoBlock = 14;
    // Counts the values that passed both lookups. Without it the test would succeed over an empty
    // catalogue, where none of the loops runs.
    int checked = 0;
    // Resolves a parameter to its value row and compares the end of that value with the block. A
    // failed lookup leaves only this lambda, so the loops go on and report further entries.
    auto expectInside = [&](LONG parameterRef, LONG block, const std::string& where) {
        CParameterRow parameter;
        CValueRow value;
        ASSERT_TRUE(store.GetParameter(parameterRef, &parameter)) << where;
        ASSERT_TRUE(store.GetValue(parameter.GetValueRef(), &value)) << where;
        // The end is the first bit behind the value, so it may equal the block's size. A 16-bit
        // value at byte 12 ends at 12 * 8 + 0 + 16 = 112, exactly the 14 * 8 bits of an I/O
        // module; at byte 13 it would end at 120 and fail.
        const LONG endBit = value.GetByteOffset() * 8 + value.GetBitOffset() + value.GetBitLen();
        EXPECT_LE(endBit, block * 8) << where << ": value " << parameter.GetValueRef() << " ends at bit " << endBit;
        ++checked;
    };
    for (LONG kind : {LONG(1), LONG(2), LONG(3), LONG(4)}) {
        const LONG block = kind == IoModule ? IoBlock : CentralBlock;
        CModulRow module;
        // The store reports the end of each table by returning false, so the loops need no row
        // counts.
        for (LONG at = 0; store.GetModulByTypeAt(at, kind, &module); ++at) {
            const LONG id = module.GetModulID();
            // Both versions are visited directly in the store, because the parameter query above
            // passes over the entries of other versions.
            for (LONG version : {LONG(1), LONG(2)}) {
                CModulPrmListRow row;
                for (LONG p = 0; store.GetModulPrmListAt(p, id, version, &row); ++p)
                    expectInside(row.GetParameterRef(), block,
                                 "module " + std::to_string(id) + " parameter " + std::to_string(p));
                CSignalListRow signal;
                // The parameters of a signal lie in the block of its module, so they are held
                // against the same limit and not one per channel.
                for (LONG s = 0; store.GetSignalListAt(s, id, &signal); ++s) {
                    CSignalPrmListRow signalRow;
                    for (LONG p = 0; store.GetSignalPrmListAt(p, signal.GetSiganalRef(), version, &signalRow); ++p)
                        expectInside(signalRow.GetParameterRef(), block,
                                     "module " + std::to_string(id) + " signal " + std::to_string(s));
                }
            }
        }
    }
    EXPECT_GT(checked, 40) << "every module type of the catalogue was visited";
}

// The data type chooses the variant type, but a number that does not fit is widened instead of
// cut: 200 as U8 stays VT_UI1, 300 and -1 become VT_I4, and 70000 as I16 becomes VT_I4. I8 uses
// VT_I2 even for 300. A reader must therefore look at the variant's type and not infer it from the
// data type.
TEST(CBrenkHWDBTableRelationsValues, TypedValuesFollowTheDataType)
{
    struct Case {
        LONG datatyp;
        LONG number;
        VARTYPE vt;
        LONG value;
    } cases[] = {
        {PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 2, VT_BOOL, VARIANT_TRUE},
        {PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 0, VT_BOOL, VARIANT_FALSE},
        {PQ_IF_ZV7VALUE_DATATYP_I8, 300, VT_I2, 300},
        {PQ_IF_ZV7VALUE_DATATYP_I16, -5, VT_I2, -5},
        {PQ_IF_ZV7VALUE_DATATYP_I16, 70000, VT_I4, 70000},
        {PQ_IF_ZV7VALUE_DATATYP_U8, 200, VT_UI1, 200},
        {PQ_IF_ZV7VALUE_DATATYP_U8, 300, VT_I4, 300},
        {PQ_IF_ZV7VALUE_DATATYP_U8, -1, VT_I4, -1},
        {PQ_IF_ZV7VALUE_DATATYP_U16, 65535, VT_I4, 65535},
        {PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE, 3, VT_R4, 3},
        {PQ_IF_ZV7VALUE_DATATYP_STRING, 1, VT_BSTR, 0},
        {9, 1, VT_EMPTY, 0},
    };
    for (const Case& c : cases) {
        // Filled with a string before the call, so the test also covers that old contents are
        // replaced. For data type 9, which has no mapping, the variant must end up empty and not
        // keep the string.
        CComVariant v(L"previous");
        CBrenkHWDBTableRelations::MakeTypedValue(c.datatyp, c.number, &v);
        ASSERT_EQ(c.vt, v.vt) << c.datatyp << "/" << c.number;
        CComVariant asNumber;
        if (c.vt == VT_BSTR)
            EXPECT_EQ(0u, ::SysStringLen(v.bstrVal));
        else if (c.vt != VT_EMPTY) {
            // Brings the different types to one for the comparison. VARIANT_TRUE turns into -1, so
            // the number 2 given as a boolean is expected as -1.
            ASSERT_TRUE(SUCCEEDED(::VariantChangeType(&asNumber, &v, 0, VT_I4)));
            EXPECT_EQ(c.value, asNumber.lVal) << c.datatyp << "/" << c.number;
        }
    }
}

// Up to four numbers are taken, the first into the highest byte. Text around them is passed over,
// missing numbers count as 0, and "1..5" keeps the empty place: 1, 0, 5. In "1.300.2.3.4" the
// second number keeps only its low byte, 300 - 256 = 44 = 0x2C, without disturbing the 1 before
// it, and the fifth is dropped.
TEST(CBrenkHWDBTableRelationsValues, VersionTextsPackIntoFourBytes)
{
    struct Case {
        const wchar_t* text;
        ULONG packed;
    } cases[] = {{L"1.10.0.0", 0x010A0000},
                 {L"1.9", 0x01090000},
                 {L"1.2.0.0", 0x01020000},
                 {L"V 2.3 beta", 0x02030000},
                 {L"1.300.2.3.4", 0x012C0203},
                 {L"release", 0},
                 {L"", 0},
                 {L"1..5", 0x01000500}};
    for (const Case& c : cases) {
        // All bits are set beforehand, so the texts without a number show that 0 is really
        // written.
        ULONG packed = 0xFFFFFFFF;
        CBrenkHWDBTableRelations::ParseVersionText(CComBSTR(c.text), &packed);
        EXPECT_EQ(c.packed, packed) << c.text;
    }
}

namespace {

// Tables of its own for the edge cases of choice lists and limits.
class FixtureCatalogue : public ::testing::Test {
protected:
    // Creates a folder for one test, with a random part in its name so that parallel runs do not
    // meet, and puts the catalogue's schema beside the tables to come.
    static fs::path MakeFolder()
    {
        std::random_device random;
        // Inside a library's folder of its own, whose trust the catalogue's files share.
        const fs::path path = fs::temp_directory_path() / ("hwdb-queries-" + std::to_string(random())) / "XML-Files";
        fs::create_directories(path);
        fs::copy_file(fs::path(ZV7_HWDB_CATALOGUE_DIR) / "PQ_ZV7_HWDB.xsd", path / "PQ_ZV7_HWDB.xsd");
        return path;
    }
    // The members are initialised before this body runs, so the store is already built over a
    // folder that holds just the schema. The tables written here are found because the first query
    // comes later.
    FixtureCatalogue()
    {
        Write("ModulPrmList", {"<ModulID>1</ModulID><ParameterRef>1</ParameterRef><ParameterNumber>0</"
                               "ParameterNumber><PrmVersion>1</PrmVersion>",
                               "<ModulID>1</ModulID><ParameterRef>2</ParameterRef><ParameterNumber>1</"
                               "ParameterNumber><PrmVersion>1</PrmVersion>"});
        // Tool tip 99 has no text row, and the second parameter names no tool tip at all.
        Write("Parameter",
              {"<ParameterID>1</ParameterID><TextRef>10</TextRef><ToolTipRef>99</ToolTipRef><ValueRef>1</ValueRef>",
               "<ParameterID>2</ParameterID><TextRef>10</TextRef><ValueRef>2</ValueRef>"});
        // Both defaults are 2, meant as a position: list 5 has three entries and reaches it, list
        // 6 has two and does not.
        Write("Value",
              {"<ValueID>1</ValueID><Datatyp>5</Datatyp><Default>2</Default><Min>4</Min><Max>4</Max><AllowedListRef>5</"
               "AllowedListRef>",
               "<ValueID>2</ValueID><Datatyp>5</Datatyp><Default>2</Default><AllowedListRef>6</AllowedListRef>"});
        // The rows of the two lists are mixed, so a position has to be counted among the rows of
        // its own list: the third of list 5 is entry 53, although it is the fourth row of the
        // table.
        Write("AllowedList", {"<AllowedListID>5</AllowedListID><AllowedValueRef>51</AllowedValueRef>",
                              "<AllowedListID>5</AllowedListID><AllowedValueRef>52</AllowedValueRef>",
                              "<AllowedListID>6</AllowedListID><AllowedValueRef>61</AllowedValueRef>",
                              "<AllowedListID>5</AllowedListID><AllowedValueRef>53</AllowedValueRef>",
                              "<AllowedListID>6</AllowedListID><AllowedValueRef>62</AllowedValueRef>"});
        // Entries 51 and 52 share the value 7, but text 98 of the first is missing. Entries 61 and
        // 62 of list 6 have no row at all.
        Write("AllowedValue", {"<AllowedValueID>51</AllowedValueID><Value>7</Value><TextRef>98</TextRef>",
                               "<AllowedValueID>52</AllowedValueID><Value>7</Value><TextRef>11</TextRef>",
                               "<AllowedValueID>53</AllowedValueID><Value>8</Value><TextRef>12</TextRef>"});
        // In order: no configuration, two bytes with a blank between them, 18 bytes, 19 bytes, a
        // character that is not hexadecimal, and an empty element.
        Write("Modul", {"<ModulID>1</ModulID>", "<ModulID>2</ModulID><DPConfigData>5F 20</DPConfigData>",
                        "<ModulID>3</ModulID><DPConfigData>000102030405060708090A0B0C0D0E0F1011</DPConfigData>",
                        "<ModulID>4</ModulID><DPConfigData>000102030405060708090A0B0C0D0E0F101112</DPConfigData>",
                        "<ModulID>5</ModulID><DPConfigData>5G</DPConfigData>", "<ModulID>6</ModulID><DPConfigData/>"});
        // Text 11 occurs twice in the same language, to settle which row wins.
        Write("Text", {"<TextID>10</TextID><Language>0</Language><Text>Bereich</Text>",
                       "<TextID>11</TextID><Language>0</Language><Text>sieben</Text>",
                       "<TextID>12</TextID><Language>0</Language><Text>acht</Text>",
                       "<TextID>11</TextID><Language>0</Language><Text>zweites sieben</Text>"});
    }
    // Removes the random folder one level above the tables, not just the table folder. The error
    // code variant keeps a failed removal from throwing out of the destructor.
    ~FixtureCatalogue() override
    {
        std::error_code ignored;
        fs::remove_all(m_path.parent_path(), ignored);
    }
    // Writes one table file, with each row inside an element named like the table. The rows go in
    // as raw markup without escaping. The file is closed on return, so its contents are complete
    // before a query reads it.
    void Write(const std::string& table, const std::vector<std::string>& rows)
    {
        std::ofstream file(m_path / (table + ".xml"), std::ios::binary);
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n";
        for (const std::string& row : rows)
            file << "<" << table << ">" << row << "</" << table << ">\n";
        file << "</dataroot>\n";
    }

    // The order of these three matters: the store is built from the path, and the queries from the
    // store.
    fs::path m_path = MakeFolder();
    CBrenkXMLMsg store{CComBSTR(m_path.wstring())};
    CBrenkHWDBTableRelations db{&store};
};

}  // namespace

// Default 2 is taken as a position: list 5 holds 51, 52, 53, so the choice is 53 with text 12,
// "acht". Taken as a raw value it would match nothing, since the list knows only 7 and 8.
TEST_F(FixtureCatalogue, CurrentChoiceIsTheListEntryAtTheDefaultsPosition)
{
    T_ZV7_VALUE third;
    ASSERT_TRUE(db.getParameterInformation(1, German, 0, &third));
    EXPECT_EQ(L"acht", Text(third.choice.currentChoiceString));
    EXPECT_EQ(53u, third.choice.uCurrentChoiceHandle);
    EXPECT_EQ(0, third.limit.bValid) << "equal Min and Max mean no limits";
    EXPECT_EQ(L"", Text(third.tooltip.vValue)) << "a missing tool tip is the empty text";

    T_ZV7_VALUE beyond;
    // A default behind the end of the list does not fail the query. The list itself stays usable,
    // so the choice part is valid, with an empty text and handle 0 for the current entry.
    ASSERT_TRUE(db.getParameterInformation(1, German, 1, &beyond));
    EXPECT_EQ(1, beyond.choice.bValid);
    EXPECT_EQ(L"", Text(beyond.choice.currentChoiceString)) << "the list has two entries only";
    EXPECT_EQ(0u, beyond.choice.uCurrentChoiceHandle);
}

TEST_F(FixtureCatalogue, ChoiceByValuePassesOverEntriesWithoutText)
{
    LONG handle = 0;
    CComBSTR text;
    // Entry 51 comes first and has the value 7, but no text, so the search goes on to 52 instead
    // of failing.
    ASSERT_TRUE(db.getChoiceInformationByValue(5, 7, German, &handle, text));
    EXPECT_EQ(52, handle);
    EXPECT_EQ(L"sieben", Text(text)) << "the first text row of an id counts";
    EXPECT_FALSE(db.getChoiceInformationByValue(6, 7, German, &handle, text)) << "list entries without value rows";

    T_ZV7_CHOICE choice;
    // By position nothing is passed over: entry 51 fails at its place and 53 stays at position 2.
    // A caller that stops at the first failure would miss the entries behind it.
    EXPECT_FALSE(db.getChoiceInformation(5, German, 0, &choice)) << "its text is missing";
    ASSERT_TRUE(db.getChoiceInformation(5, German, 2, &choice));
    EXPECT_EQ(L"acht", Text(choice.name));
}

// The digits are read in pairs and blanks between them are allowed, so "5F 20" gives two bytes. 18
// bytes are the most; 19 are refused as a whole, not cut to 18.
TEST_F(FixtureCatalogue, BusMasterConfigurationNeedsOneToEighteenHexadecimalBytes)
{
    struct Case {
        LONG modulID;
        bool found;
        ULONG length;
    } cases[] = {{1, false, 0}, {2, true, 2}, {3, true, 18}, {4, false, 0}, {5, false, 0}, {6, false, 0}};
    for (const Case& c : cases) {
        T_ZV7_BMCP_MODULE bmcp;
        ASSERT_EQ(c.found, db.getModulConfigInformationBMCP(c.modulID, &bmcp)) << c.modulID;
        // A refused text leaves the length at 0, also when, as in "5G", the first digit was valid.
        EXPECT_EQ(c.length, bmcp.dataLength) << c.modulID;
    }
    T_ZV7_BMCP_MODULE last;
    ASSERT_TRUE(db.getModulConfigInformationBMCP(3, &last));
    // Index 17 is the eighteenth byte, 0x11, so the longest accepted text arrives complete.
    EXPECT_EQ(0x11, last.bmcpConfig[17]);
}
