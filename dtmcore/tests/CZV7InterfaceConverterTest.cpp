// The record converter between a data set's records and the interface
// records: the optional parts, the mapped enumerations, the about texts and
// a conversion that fails half-way (run under the address sanitizer's leak
// check, which reports any text or value left allocated).
#include "dtmcore/CZV7InterfaceConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The ids come in two runs with the language's offset of 10000 between them. The about test asks
// for base id 212 in language 1 and reads "Maker", which stands only at 10215: 212, plus 3 for the
// fourth text, plus 10000. Id 216 is left out of both runs on purpose of the missing-text check.
const T_STRING_ENTRY AboutTexts[] = {
    {212, L"DTM ZV7"},   {213, L"3.0.19.590"},   {214, L"1.2"},   {215, L"Hersteller"},
    {10212, L"DTM ZV7"}, {10213, L"3.0.19.590"}, {10214, L"1.2"}, {10215, L"Maker"},
};
const T_STRING_TABLE AboutStrings = {AboutTexts, sizeof(AboutTexts) / sizeof(AboutTexts[0])};

// Gives a null BSTR a text of its own, so that an expectation can tell it from an empty one; the
// converter uses both, null for an absent part and empty for a text missing from the table. The
// length comes from the BSTR itself.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, ::SysStringLen(text)) : L"<null>";
}

// The common starting record of the value cases. The optional parts (choice, limit, signal) keep
// their defaults, so each case sets just the part it is about.
T_ZV7_VALUE NamedValue()
{
    T_ZV7_VALUE value;
    value.handle = 7;
    value.name.vValue = CComVariant(L"Baud rate");
    value.tooltip.vValue = CComVariant(L"Rate of the service bus");
    value.value.vValue = CComVariant(19200);
    return value;
}

struct Case {
    const char* name;
    std::function<void()> run;
};

// Shared by all cases, which works because Convert can be called on a const object; the lambdas
// reach it without a capture since it has namespace scope.
const CZV7InterfaceConverter converter;

// An ASSERT that fails returns from its lambda alone, so the cases after it still run. It also
// means that the rest of that lambda, including its Free, is skipped.
const Case Cases[] = {
    {"DiagnosisIconOutsideOneToFiveGivesZero",
     [] {
         // An enumeration value without a mapping is no error: 9 is written as 0 and the rest of
         // the record is still converted.
         T_ZV7_VALUE value = NamedValue();
         value.icon = static_cast<E_IF_ZV7_ICON>(9);
         T_IF_DIAGNOSIS diagnosis{};
         ASSERT_TRUE(converter.Convert(value, &diagnosis));
         EXPECT_EQ(0u, diagnosis.icon);
         EXPECT_EQ(L"Baud rate", Text(diagnosis.name));
         CZV7InterfaceConverter::Free(&diagnosis);
         value.icon = E_IF_ZV7_ICON_MAINTENANCE_REQUIRED;
         ASSERT_TRUE(converter.Convert(value, &diagnosis));
         EXPECT_EQ(3u, diagnosis.icon);
         // The texts of the first conversion are released above before the same record is filled
         // again; this second Free does the same for the second conversion.
         CZV7InterfaceConverter::Free(&diagnosis);
     }},
    {"CommentWithoutMoreTextsGivesNullSecondAndThird",
     [] {
         // The record goes by place: comment 3 is the interface's second text.
         T_COMMENT comment;
         // All three texts are set while bMoreTexts keeps its default, so the null results below
         // come from the flag and not from missing texts.
         comment.text1 = L"first";
         comment.text3 = L"second";
         comment.text2 = L"third";
         T_IF_COMMENT out{};
         ASSERT_TRUE(converter.Convert(comment, &out));
         EXPECT_EQ(L"first", Text(out.text1));
         EXPECT_EQ(nullptr, out.text2);
         EXPECT_EQ(nullptr, out.text3);
         CZV7InterfaceConverter::Free(&out);
         // With the flag set the texts cross over: text3 "second" becomes the interface's text2,
         // and text2 "third" becomes its text3.
         comment.bMoreTexts = 1;
         ASSERT_TRUE(converter.Convert(comment, &out));
         EXPECT_EQ(L"second", Text(out.text2));
         EXPECT_EQ(L"third", Text(out.text3));
         // The way back has to cross the same two fields again, otherwise a comment that is read
         // and stored would swap its second and third text.
         T_COMMENT back;
         ASSERT_TRUE(converter.Convert(out, &back));
         EXPECT_EQ(L"second", Text(back.text3.m_str));
         EXPECT_EQ(L"third", Text(back.text2.m_str));
         CZV7InterfaceConverter::Free(&out);
     }},
    {"LabelSettingsGoByPlace",
     [] {
         // Three different numbers show up a swapped pair: number1 8 is the font size, number3 15
         // the left margin and number2 10 the top margin. The way back must restore each to its
         // own field.
         T_LABEL_PRINT_SETTINGS settings;
         settings.number1 = 8;
         settings.number3 = 15;
         settings.number2 = 10;
         T_IF_LABEL_SETTINGS out{};
         ASSERT_TRUE(converter.Convert(settings, &out));
         EXPECT_EQ(8, out.fontSize);
         EXPECT_EQ(15, out.leftMargin);
         EXPECT_EQ(10, out.topMargin);
         T_LABEL_PRINT_SETTINGS back;
         ASSERT_TRUE(converter.Convert(out, &back));
         EXPECT_EQ(8, back.number1);
         EXPECT_EQ(15, back.number3);
         EXPECT_EQ(10, back.number2);
         CZV7InterfaceConverter::Free(&out);
     }},
    {"LabelNotValidFillsOnlyTheFlag",
     [] {
         // Slot, line count and header are filled although valid is 0, to show that none of them
         // is copied. As the header stays null, there is no text to free at the end.
         T_MODUL_LABEL label;
         label.valid = 0;
         label.slot = 3;
         label.lineCount = 2;
         label.headerLine = L"GRT 8AI";
         T_IF_MODUL_LABEL out{};
         ASSERT_TRUE(converter.Convert(label, &out));
         EXPECT_EQ(0, out.valid);
         EXPECT_EQ(0, out.slot);
         EXPECT_EQ(0, out.lineCount);
         EXPECT_EQ(nullptr, out.headerLine);
     }},
    {"LabelWithMoreLinesThanTheRecordHoldsFails",
     [] {
         T_IF_MODUL_LABEL label{};
         label.valid = 1;
         // One line more than the fixed array holds. The conversion must refuse the count instead
         // of cutting it down, because the count decides how many array elements are read.
         label.lineCount = ZV7_IF_LABEL_LINES + 1;
         T_MODUL_LABEL out;
         // The old header shows that a refused conversion leaves the target empty rather than with
         // its earlier contents.
         out.headerLine = L"old";
         EXPECT_FALSE(converter.Convert(label, &out));
         EXPECT_EQ(0, out.valid);
         EXPECT_FALSE(out.headerLine);
     }},
    {"AboutTextsInAnUnknownLanguageAreEmpty",
     [] {
         T_ID_TEXT database{5, L"Catalogue 5"};
         T_IF_ABOUT_INFO about{};
         // Language 1 with base id 212 selects the second run of the table. The database version
         // does not come from the table but from the text of the record passed in.
         ASSERT_TRUE(converter.ConvertAboutInfo(&AboutStrings, 1, 212, database, 1, VARIANT_TRUE, &about));
         EXPECT_EQ(L"Maker", Text(about.maker));
         EXPECT_EQ(L"Catalogue 5", Text(about.databaseVersion));
         EXPECT_EQ(L"", Text(about.webAddress2));  // missing from the table
         EXPECT_EQ(1, about.privateDialogsEnabled);
         CZV7InterfaceConverter::Free(&about);
         // Language 2 would need ids from 20212 on, which the table lacks. The conversion still
         // succeeds and gives empty texts, not null ones, so a caller can show them without a
         // check.
         ASSERT_TRUE(converter.ConvertAboutInfo(&AboutStrings, 2, 212, database, 1, VARIANT_FALSE, &about));
         for (BSTR text : {about.productName, about.version, about.fdtVersion, about.maker})
             EXPECT_EQ(L"", Text(text));
         EXPECT_EQ(0, about.privateDialogsEnabled);
         EXPECT_EQ(1, about.flag1);
         CZV7InterfaceConverter::Free(&about);
     }},
    {"ParameterWithoutChoiceOrLimitsGivesNullTextAndEmptyLimits",
     [] {
         T_ZV7_VALUE value = NamedValue();
         // The flag itself is handed on as 2, but the choice's text and handle are left out as if
         // it were 0.
         value.choice.bValid = 2;  // only 1 counts
         value.choice.currentChoiceString = L"19200 Bd";
         value.choice.uChoicelistHandle = 4;
         // A lower limit is set without the limit's own flag, so both limits must come out as
         // VT_EMPTY.
         value.limit.lower.vValue = CComVariant(1);
         T_IF_PARAMETER parameter{};
         ASSERT_TRUE(converter.Convert(value, &parameter));
         EXPECT_EQ(2, parameter.choice.bValid);
         EXPECT_EQ(nullptr, parameter.choice.currentChoiceString);
         EXPECT_EQ(0u, parameter.choice.uChoicelistHandle);
         EXPECT_EQ(VT_EMPTY, parameter.limit.lower.vt);
         EXPECT_EQ(VT_EMPTY, parameter.limit.upper.vt);
         EXPECT_EQ(VT_I4, parameter.value.vt);
         EXPECT_EQ(7u, parameter.handle);
         CZV7InterfaceConverter::Free(&parameter);
     }},
    {"SignalLimitFlagsCountWhenNonZeroAndAreWrittenAsOne",
     [] {
         T_ZV7_VALUE value = NamedValue();
         // Unlike the choice's flag, where 2 does not count, any non-zero value counts here and is
         // written as 1. The physical limits keep their default flag and come out as 0.
         value.signal.limitInt.bValid = 2;
         value.signal.limitInt.lower.vValue = CComVariant(0);
         value.signal.limitInt.upper.vValue = CComVariant(32767);
         // The checkbox follows the rule of the icon: 5 has no mapping and becomes 0.
         value.signal.checkbox = static_cast<E_IF_ZV7_CHECKBOX>(5);
         value.signal.registerCoil.registerCoil = L"30001";  // valid 0: not copied
         T_IF_SIGNAL signal{};
         ASSERT_TRUE(converter.Convert(value, &signal));
         EXPECT_EQ(1, signal.limitInt.bValid);
         EXPECT_EQ(32767, signal.limitInt.upper.lVal);
         EXPECT_EQ(0, signal.limitPhys.bValid);
         EXPECT_EQ(0u, signal.checkbox);
         EXPECT_EQ(nullptr, signal.registerCoil.registerCoil);
         CZV7InterfaceConverter::Free(&signal);
     }},
    {"TextNotFoundGivesStatusZeroAndNullText",
     [] {
         // Status 0 decides alone; the text left in the record is not handed out.
         T_HWDB_TEXT text{0, L"stale"};
         T_IF_TEXT out{};
         ASSERT_TRUE(converter.Convert(text, &out));
         EXPECT_EQ(0, out.status);
         EXPECT_EQ(nullptr, out.text);
     }},
    {"BusMasterConfigurationLongerThanItsBytesFails",
     [] {
         T_IF_BMCP_CONFIG config{};
         config.count = ZV7_IF_BMCP_BYTES + 1;
         T_ZV7_BMCP_MODULE out;
         // The length is preset to 3 so that the 0 below proves the failed conversion reset the
         // target.
         out.dataLength = 3;
         EXPECT_FALSE(converter.Convert(config, &out));
         EXPECT_EQ(0u, out.dataLength);
     }},
    {"FailingHalfWayLeavesNothingAllocated",
     [] {
         // Name and tool tip are copied before the value, which no copy can take.
         T_ZV7_VALUE value = NamedValue();
         // A valid choice adds a third text that the failing conversion has to account for,
         // besides name and tool tip.
         value.choice.bValid = 1;
         value.choice.currentChoiceString = L"19200 Bd";
         // The variant is emptied before its type is overwritten by hand, so that no content is
         // left under a type that does not describe it. 0x7FF is no variant type, which makes
         // copying the value fail.
         value.value.vValue.Clear();
         value.value.vValue.vt = 0x7FF;
         T_IF_PARAMETER parameter{};
         // Preset to 1, so that the 0 expected below shows the whole record was reset, plain
         // fields as well as pointers.
         parameter.bReadOnly = 1;
         EXPECT_FALSE(converter.Convert(value, &parameter));
         EXPECT_EQ(nullptr, parameter.name);
         EXPECT_EQ(nullptr, parameter.tooltip);
         EXPECT_EQ(nullptr, parameter.choice.currentChoiceString);
         EXPECT_EQ(0, parameter.bReadOnly);
         T_IF_SIGNAL signal{};
         value.signal.tag = L"TT-101";
         value.signal.messPhys.vValue.vt = 0x7FF;
         EXPECT_FALSE(converter.Convert(value, &signal));
         EXPECT_EQ(nullptr, signal.value.tag);
         // The made-up types are taken back before the record is destroyed, so that its variants
         // are cleared as empty ones.
         value.value.vValue.vt = VT_EMPTY;
         value.signal.messPhys.vValue.vt = VT_EMPTY;
     }},
};

// One test runs the whole table; the trace adds the case's name to a failure message, which would
// otherwise show only the line inside the lambda.
TEST(CZV7InterfaceConverter, RecordCases)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace
