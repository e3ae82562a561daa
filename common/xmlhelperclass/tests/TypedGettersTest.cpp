// The enumeration texts of the element records (number to text and back),
// the typed getters after the reader's conversion, and the value
// conversions the records rely on. Out-of-range numbers and unknown texts
// are part of every table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/xmlhelperclass/FdtElements.h"
#include "common/xmlhelperclass/HexTextToNumber.h"
#include "common/xmlhelperclass/VariantToFloat.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// What a reader leaves in a value it found in a document.
void ReadAsText(XmlAttribute& attribute, const wchar_t* text)
{
    // The value becomes a VT_BSTR whatever type it held before, so a record filled this way still
    // needs ConvertReadValues before its number getters can see numbers.
    attribute.value = CComBSTR(text);
}

// One row of a number-to-text table. std::function lets functions of different classes share one
// array, and since the call passes only the number, each must be callable without an object.
struct TextCase {
    const char* table;
    std::function<CComBSTR(LONG)> text;
    LONG number;
    const wchar_t* expected;
};

}  // namespace

TEST(EnumerationTexts, NumbersGiveTheirTextsAndOthersTheCatchAll)
{
    // The aliases keep the rows below short. Taking an address with auto compiles only while the
    // function has a single overload, so adding a second one to any of these classes breaks this
    // block.
    const auto storage = &FDTElement::StorageStateText;
    const auto dataSet = &FDTElement::DataSetStateText;
    const auto messageType = &FDTUserMessageElement::MessageTypeText;
    const auto buttons = &FDTUserMessageElement::MessageButtonsText;
    const auto button = &FDTUserMessageElement::ButtonText;
    const auto status = &FDTUserMessageElement::ResultStatusText;
    const auto resultState = &ScanIdentificationsElement::ResultStateText;
    const auto deviceStatus = &DtmDeviceStatusElement::StatusFlagText;
    const auto tag = &DeviceIdentificationElement::TagText;
    const auto level = &DeviceIdentificationElement::SupportLevelText;
    const auto protocol = &IdBusProtocolElement::BusProtocolText;
    const auto communicationError = &CommunicationErrorElement::CommunicationErrorText;
    const auto alarm = &AlarmElement::AlarmTypeText;
    const auto compare = &CompareResultElement::StatusFlagText;
    const auto userLevel = &FDTUserInformation::UserLevelText;
    const auto dataType = &FDTChannelElement::DataTypeText;

    // Rows sit on the edges of each table: dataType 19 still has a text, 20 gives an empty one.
    // What an unlisted number gives differs per table. Some name a real state, such as "transient"
    // for storageState -1, "ok" for resultStatus -5 or "observer" for userLevel 4, while others
    // give an empty text. A new table needs its own out-of-range row, because no common fallback
    // exists.
    const TextCase cases[] = {
        {"storageState", storage, 0, L"persistent"},
        {"storageState", storage, 2, L"transient"},
        {"storageState", storage, -1, L"transient"},
        {"dataSetState", dataSet, 3, L"allDataLoaded"},
        {"dataSetState", dataSet, 4, L"default"},
        {"dataSetState", dataSet, -1, L"default"},
        {"messageType", messageType, 3, L"messageStop"},
        {"messageType", messageType, 4, L"messageQuestion"},
        {"messageButtons", buttons, 0, L"buttonsAbortRetryIgnore"},
        {"messageButtons", buttons, 6, L"buttonsYesNo"},
        {"button", button, 0, L"nobutton"},
        {"button", button, 7, L"buttonNo"},
        {"button", button, 8, L"buttonYes"},
        {"resultStatus", status, 2, L"systemResponse"},
        {"resultStatus", status, -5, L"ok"},
        {"resultState", resultState, 2, L"error"},
        {"resultState", resultState, 3, L""},
        {"statusFlag", deviceStatus, 3, L"invalid"},
        {"statusFlag", deviceStatus, 4, L""},
        {"identificationTag", tag, 1, L"DeviceIdentification_DP"},
        {"identificationTag", tag, 2, L""},
        {"supportLevel", level, 2, L"blockspecificProfileSupport"},
        {"supportLevel", level, 5, L""},
        {"busProtocol", protocol, 0, L"protocol_IM"},
        {"busProtocol", protocol, -1, L""},
        {"communicationError", communicationError, 9, L"notSupportedFeature"},
        {"communicationError", communicationError, 10, L"unknownError"},
        {"communicationError", communicationError, -1, L"unknownError"},
        {"alarmType", alarm, 0, L"highHighAlarm"},
        {"alarmType", alarm, 4, L""},
        {"compareStatus", compare, 1, L"notEqual"},
        {"compareStatus", compare, 2, L""},
        {"userLevel", userLevel, 3, L"planningEngineer"},
        {"userLevel", userLevel, 0, L"observer"},
        {"userLevel", userLevel, 4, L"observer"},
        {"dataType", dataType, 0, L"byte"},
        {"dataType", dataType, 19, L"dtmSpecific"},
        {"dataType", dataType, 20, L""},
    };
    // All rows share one expectation, so the table name and number in the message are the only
    // hint to which row failed.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.text(c.number).ToWString(), c.expected) << c.table << " " << c.number;
}

// The two directions of the button table do not share one numbering: ButtonText gives "buttonYes"
// for 8, while ButtonFromText gives 6 for that text. A number from one must not be handed to the
// other without checking both tables.
TEST(EnumerationTexts, TextsGiveTheirNumbersAndUnknownAnswersNeverConsent)
{
    struct Case {
        const char* table;
        // A plain pointer to wide characters, so a row can also pass null for an answer that is
        // absent altogether.
        LONG (*number)(LPCWSTR);
        const wchar_t* text;
        LONG expected;
    };
    // Texts match by exact case: "ok" gives 3 but "OK" gives 0. The fallback is 6 for
    // communication errors, where "Busy" and the empty text end up alike, and 0 for buttons and
    // result statuses.
    const Case cases[] = {
        {"communicationError", &CommunicationErrorFromText, L"timeout", 7},
        {"communicationError", &CommunicationErrorFromText, L"abort", 0},
        {"communicationError", &CommunicationErrorFromText, L"Busy", 6},
        {"communicationError", &CommunicationErrorFromText, L"", 6},
        {"button", &FDTUserMessageElement::ButtonFromText, L"buttonYes", 6},
        {"button", &FDTUserMessageElement::ButtonFromText, L"buttonNo", 7},
        {"button", &FDTUserMessageElement::ButtonFromText, L"buttonAbort", 1},
        // A missing or unknown answer is no button, never "Yes".
        {"button", &FDTUserMessageElement::ButtonFromText, L"nobutton", 0},
        {"button", &FDTUserMessageElement::ButtonFromText, L"", 0},
        {"button", &FDTUserMessageElement::ButtonFromText, L"ButtonOk", 0},
        {"button", &FDTUserMessageElement::ButtonFromText, nullptr, 0},
        {"resultStatus", &FDTUserMessageElement::ResultStatusFromText, L"ok", 3},
        {"resultStatus", &FDTUserMessageElement::ResultStatusFromText, L"denied", 1},
        {"resultStatus", &FDTUserMessageElement::ResultStatusFromText, L"OK", 0},
        {"resultStatus", &FDTUserMessageElement::ResultStatusFromText, L"", 0},
    };
    // The null row prints as an empty text, since no string can be built from it for the message;
    // it then looks the same as the empty-text row.
    for (const Case& c : cases)
        EXPECT_EQ(c.number(c.text), c.expected)
            << c.table << " \"" << (c.text ? CComBSTR(c.text).ToWString() : L"") << "\"";
}

TEST(TypedGetters, ReadTextsConvertToTheirNumberTypes)
{
    // The attribute positions are fixed by the record: 1 is the bus address, 2 the communication
    // reference and 3 the error code. Reordering them in the record breaks these tests.
    ConnectResponseElement response;
    ReadAsText(response.attributes[0], L"0");
    ReadAsText(response.attributes[1], L"255");
    ReadAsText(response.attributes[2], L"7F3A");
    // Error codes are hexadecimal: "0000ab" is 10 * 16 + 11 = 171.
    ReadAsText(response.attributes[3], L"0000ab");
    response.ConvertReadValues();
    // 255 is the largest number a VT_UI1 holds, so this row checks the upper end of the range.
    EXPECT_EQ(response.attributes[1].value.vt, VT_UI1);
    EXPECT_EQ(response.GetBusAddress(), 255);
    EXPECT_EQ(response.GetCommunicationReference().ToWString(), L"7F3A");
    EXPECT_EQ(response.GetErrorCode(), 171u);

    // A text that does not convert stays a text; its getter gives 0 rather
    // than reading the text's storage as a number.
    ReadRequestElement request;
    ReadAsText(request.attributes[0], L"slot one");
    // 300 is a number, yet it fails to convert just as "slot one" does; it is not cut down to a
    // smaller value.
    ReadAsText(request.attributes[1], L"300");
    request.ConvertReadValues();
    // The type is checked beside the getter, because a result of 0 alone could also come from a
    // text "0" that did convert.
    EXPECT_EQ(request.attributes[0].value.vt, VT_BSTR);
    EXPECT_EQ(request.GetSlot(), 0);
    EXPECT_EQ(request.attributes[1].value.vt, VT_BSTR);
    EXPECT_EQ(request.GetIndex(), 0);

    FDTFunctionCall call;
    // Function ids are signed, so the minus sign has to survive the conversion.
    ReadAsText(call.attributes[0], L"-12");
    call.ConvertReadValues();
    EXPECT_EQ(call.GetFunctionId(), -12);

    FDTChannelElement channel;
    // Only this attribute is replaced; the others keep what the default constructor gave them,
    // which is where the "byte" checked below comes from.
    ReadAsText(channel.attributes[2], L"1");
    channel.ConvertReadValues();
    EXPECT_EQ(channel.GetProtectedByChannelAssignment(), 1);
    EXPECT_EQ(channel.attributes[4].value.vt, VT_BSTR);  // "byte" is no number
}

TEST(TypedGetters, CommunicationErrorReadsItsNameAndHexErrorCode)
{
    // ConvertReadValues is left out on purpose of the check: these getters work from the texts
    // themselves. The name is looked up, giving 3 for "noConnection", and an empty hexadecimal
    // code counts as 0.
    CommunicationErrorElement error;
    ReadAsText(error.attributes[0], L"noConnection");
    ReadAsText(error.attributes[1], L"Module 3");
    ReadAsText(error.attributes[2], L"");
    EXPECT_EQ(error.GetCommunicationError(), 3);
    EXPECT_EQ(error.GetTag().ToWString(), L"Module 3");
    EXPECT_EQ(error.GetErrorCode(), 0u);
}

TEST(TypedGetters, SettersReplaceTheValue)
{
    MasterSlaveBusElement bus;
    ReadAsText(bus.attributes[0], L"255");
    bus.ConvertReadValues();
    EXPECT_EQ(bus.GetBusAddress(), 255);
    // The setter has to keep the VT_UI1 type that the conversion produced, or the getter would no
    // longer find a bus address.
    bus.SetBusAddress(7);
    EXPECT_EQ(bus.attributes[0].value.vt, VT_UI1);
    EXPECT_EQ(bus.GetBusAddress(), 7);

    ConnectResponseElement response(1, 2, L"old", L"000000");
    response.SetCommunicationReference(L"new");
    EXPECT_EQ(response.GetCommunicationReference().ToWString(), L"new");

    // The last argument 1 is stored as the text "output", which gives the setter an earlier value
    // to keep.
    FDTChannelElement channel(L"t", L"i", 0, 0, 3, 1);
    channel.SetSignalType(2);  // no signal type for 2: the value stays
    EXPECT_EQ(XmlTextValue(channel.attributes[5]).ToWString(), L"output");
    // The constructor has no earlier value to fall back on, so signal type 2 leaves the number 0
    // here instead of a text.
    FDTChannelElement unset(L"t", L"i", 0, 0, 3, 2);
    EXPECT_EQ(unset.attributes[5].value.vt, VT_I4);
    EXPECT_EQ(unset.attributes[5].value.lVal, 0);
}

TEST(ElementRecords, CopiesOwnTheirTextsAndValues)
{
    // The source lives on the heap so that it can be destroyed while the copy is still in use.
    auto source = std::make_unique<VersionInformationElement>(L"name", L"vendor", L"1.0", L"2026-01-01");
    VersionInformationElement copy = *source;
    FDTVersionElement version(2);
    FDTVersionElement assigned(1);
    assigned = version;
    // From here on a copy that shared its texts with the source would read freed memory; the
    // checks below pass only if each record owns its own.
    source.reset();
    EXPECT_EQ(copy.GetVendor().ToWString(), L"vendor");
    EXPECT_EQ(copy.header.tag.ToWString(), L"fdt:VersionInformation");
    EXPECT_EQ(assigned.header.count, 3u);

    CommunicationErrorElement moved(3, L"tag", L"000001", L"text");
    CommunicationErrorElement target;
    // The target was default-constructed, so both its first and its last attribute must come from
    // the moved record.
    target = std::move(moved);
    EXPECT_EQ(target.GetCommunicationError(), 3);
    EXPECT_EQ(target.GetDescriptor().ToWString(), L"text");
}

TEST(HexTextToNumber, ReadsTwoDigitsPerByteUpToFourBytes)
{
    struct Case {
        const wchar_t* text;
        ULONG expected;
    };
    // Digits are taken in pairs, one byte per pair. "ABC" is AB and then C alone, so 0xAB0C =
    // 43788. "0102030405" stops after four bytes at 0x01020304 = 16909060. A space is skipped, but
    // any other character that is no hexadecimal digit discards the whole result: "12G4" gives 0,
    // not 0x12.
    const Case cases[] = {
        {L"", 0},
        {nullptr, 0},
        {L"000000", 0},
        {L"ff", 255},
        {L"0A", 10},
        {L"123456", 1193046},
        {L"0102030405", 16909060},
        {L"ABC", 43788},
        {L"G1", 0},
        {L"12 34", 0x1234},
        {L"12G4", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexTextToNumber(c.text), c.expected) << (c.text ? CComBSTR(c.text).ToWString() : L"(null)");
}

TEST(VariantToFloat, NumbersAndBooleansConvertOtherTypesGiveFalse)
{
    struct Case {
        CComVariant value;
        bool converts;
        float expected;
    };
    // The type decides, not the size: 65535 would fit a float exactly but is refused as a USHORT.
    // A true boolean is stored in a variant as -1 and must still come out as 1.0.
    const Case cases[] = {
        {CComVariant(true), true, 1.0f},
        {CComVariant(false), true, 0.0f},
        {CComVariant(static_cast<SHORT>(-3)), true, -3.0f},
        {CComVariant(70000), true, 70000.0f},
        {CComVariant(static_cast<BYTE>(200)), true, 200.0f},
        {CComVariant(2.5f), true, 2.5f},
        // Types no station value holds.
        {CComVariant(static_cast<USHORT>(65535)), false, 0.0f},
        {CComVariant(4000000000u), false, 0.0f},
        {CComVariant(-0.25), false, 0.0f},
        {CComVariant(L"1.5"), false, 0.0f},
        {CComVariant(), false, 0.0f},
    };
    for (const Case& c : cases) {
        // 99 appears in no row, so a refused conversion passes only if it really writes 0 to the
        // output.
        float out = 99.0f;
        EXPECT_EQ(VariantToFloat(c.value, &out), c.converts) << "vt " << c.value.vt;
        EXPECT_EQ(out, c.expected) << "vt " << c.value.vt;
    }
    // The value 1 would convert; only the null output makes this call fail, and it must do so
    // without writing.
    EXPECT_FALSE(VariantToFloat(CComVariant(1), nullptr));
}
