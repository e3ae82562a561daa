// Copying the query records into the records the database interface hands
// to its callers.
#include <gtest/gtest.h>

#include "hwdb/CBrenkIdlConvert.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// A null BSTR comes back as the marker "<null>" rather than as an empty string, so the checks can
// tell a text that was not carried over from one that is merely empty. The length comes from
// SysStringLen, not from a search for a terminator.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring(L"<null>");
}

// The shared starting point of the tests that copy a whole value: each part they look at is
// filled, and a test then changes only the flag or value it is about. What arrives empty is
// therefore the converter's doing, not a gap in the source.
T_ZV7_VALUE SignalRecord()
{
    T_ZV7_VALUE v;
    v.handle = 17;
    v.visible = 1;
    v.name.bVisible = 1;
    v.name.vValue = CComVariant(L"AI 1");
    v.value.bWriteable = 1;
    v.value.vValue = CComVariant(static_cast<SHORT>(5));
    v.choice.bValid = 1;
    v.choice.currentChoiceString = L"4 ... 20 mA";
    v.choice.uCurrentChoiceHandle = 4;
    v.mapping.eDatatyp = PQ_IF_ZV7VALUE_DATATYP_I16;
    v.mapping.uoffsetByteSB = 4;
    v.mapping.uoffsetByteDP = 2;
    v.limit.bValid = 1;
    v.limit.lower.bVisible = 1;
    v.limit.lower.vValue = CComVariant(static_cast<SHORT>(-10));
    v.limit.upper.vValue = CComVariant(static_cast<SHORT>(10));
    v.signal.bValid = 1;
    v.signal.tag = L"AI 1";
    v.signal.terminal = L"1/2";
    v.signal.unit = L"mA";
    v.signal.phys100.vValue = CComVariant(20.0f);
    // Flagged invalid but given a text all the same, so that a null in the copy shows the flag
    // decided and not the missing text.
    v.signal.registerCoil.bValid = 0;
    v.signal.registerCoil.registerCoil = L"40001";
    v.signal.limitInt.bValid = 1;
    v.signal.limitInt.upper.vValue = CComVariant(27648);
    v.signal.checkbox = E_IF_ZV7_CHECKBOX_ANALOG;
    v.signal.inputLen = 18;
    v.icon = E_IF_ZV7_ICON_MAINTENANCE_REQUIRED;
    return v;
}

}  // namespace

TEST(CBrenkIdlConvert, SignalRecordArrivesAsOwnCopies)
{
    T_ZV7_VALUE source = SignalRecord();
    PQ_IF_ZV7_VALUE out;
    std::memset(&out, 0xCD, sizeof out);  // callers hand in uninitialised records
    ASSERT_TRUE(CBrenkIdlConvert().ToValue(source, &out));

    // Changing the source after the copy shows that the output shares no text with it: a borrowed
    // string would now read "changed" or point to freed memory.
    source.signal.tag = L"changed";
    source.name.vValue = CComVariant(L"changed");
    EXPECT_EQ(17, out.handle);
    EXPECT_EQ(L"AI 1", Text(out.name.vValue.bstrVal));
    EXPECT_EQ(VT_I2, out.value.vValue.vt);
    EXPECT_EQ(5, out.value.vValue.iVal);
    EXPECT_EQ(L"4 ... 20 mA", Text(out.choice.currentChoiceString));
    EXPECT_EQ(4u, out.choice.uCurrentChoiceHandle);
    EXPECT_EQ(2, out.mapping.uoffsetByteDP);
    EXPECT_EQ(-10, out.limit.lower.vValue.iVal);
    EXPECT_EQ(L"AI 1", Text(out.signal.tag));
    EXPECT_EQ(L"1/2", Text(out.signal.terminal));
    // The source never sets a note, so a null text has to arrive as null and not as an empty BSTR.
    EXPECT_EQ(L"<null>", Text(out.signal.note));
    EXPECT_EQ(20.0f, out.signal.phys100.vValue.fltVal);
    EXPECT_EQ(L"<null>", Text(out.signal.registerCoil.registerCoil)) << "an invalid register/coil carries no text";
    EXPECT_EQ(27648, out.signal.limitInt.upper.vValue.lVal);
    EXPECT_EQ(E_IF_ZV7_CHECKBOX_ANALOG, out.signal.checkbox);
    EXPECT_EQ(18u, out.signal.inputLen);
    EXPECT_EQ(E_IF_ZV7_ICON_MAINTENANCE_REQUIRED, out.icon);
    // Free gives back the texts and values the copy owns and also resets the pointers, so the
    // record holds no dangling text afterwards.
    CBrenkIdlConvert::Free(&out);
    EXPECT_EQ(nullptr, out.signal.tag);
}

TEST(CBrenkIdlConvert, ParameterRecordCarriesNoSignalPartWhateverTheSourceHolds)
{
    T_ZV7_VALUE source = SignalRecord();
    // Only the flag changes; tag, terminal, values, checkbox and length stay filled in the source,
    // and none of them may reach the copy.
    source.signal.bValid = 0;
    PQ_IF_ZV7_VALUE out;
    ASSERT_TRUE(CBrenkIdlConvert().ToValue(source, &out));
    EXPECT_EQ(0, out.signal.bValid);
    EXPECT_EQ(nullptr, out.signal.tag);
    EXPECT_EQ(nullptr, out.signal.terminal);
    EXPECT_EQ(nullptr, out.signal.unit);
    EXPECT_EQ(VT_EMPTY, out.signal.phys100.vValue.vt);
    EXPECT_EQ(VT_EMPTY, out.signal.limitInt.upper.vValue.vt);
    EXPECT_EQ(E_IF_ZV7_CHECKBOX_NONE, out.signal.checkbox);
    EXPECT_EQ(0u, out.signal.inputLen);
    // The icon belongs to the value and not to its signal part, so it survives the cleared flag.
    EXPECT_EQ(E_IF_ZV7_ICON_MAINTENANCE_REQUIRED, out.icon);
    CBrenkIdlConvert::Free(&out);
}

TEST(CBrenkIdlConvert, InvalidChoiceAndLimitTravelWithoutTextAndValues)
{
    T_ZV7_VALUE source = SignalRecord();
    source.choice.bValid = 0;
    source.limit.bValid = 0;
    PQ_IF_ZV7_VALUE out;
    ASSERT_TRUE(CBrenkIdlConvert().ToValue(source, &out));
    EXPECT_EQ(nullptr, out.choice.currentChoiceString);
    // The flag holds back only the text of a choice; its handle, 4, still arrives.
    EXPECT_EQ(4u, out.choice.uCurrentChoiceHandle);
    EXPECT_EQ(VT_EMPTY, out.limit.lower.vValue.vt);
    EXPECT_EQ(VT_EMPTY, out.limit.upper.vValue.vt);
    EXPECT_EQ(1, out.limit.lower.bVisible) << "the flags are copied all the same";
    CBrenkIdlConvert::Free(&out);
}

TEST(CBrenkIdlConvert, SmallRecordsCopyTextsAndNumbers)
{
    CBrenkIdlConvert convert;
    T_ZV7_MODULINFO info;
    info.sTypNumber = L"ZV7-AI8-H";
    info.uModulID = 1;  // no name: a null text stays null
    PQ_IF_ZV7ModulInfo modul;
    ASSERT_TRUE(convert.ToModulInfo(info, &modul));
    EXPECT_EQ(L"ZV7-AI8-H", Text(modul.sTypNumber));
    EXPECT_EQ(nullptr, modul.sModulName);
    EXPECT_EQ(1u, modul.uModulID);
    CBrenkIdlConvert::Free(&modul);

    T_ZV7_OPERATIONMODE mode;
    mode.uMode = 2;
    mode.sSubfamily = L"AI";
    mode.sTypNr = L"ZV7-AI8-H";
    mode.modulID = 2;
    mode.currentModulID = 1;
    PQ__IF_ZV7OperationMode outMode;
    ASSERT_TRUE(convert.ToOperationMode(mode, &outMode));
    EXPECT_EQ(2, outMode.uMode);
    EXPECT_EQ(L"AI", Text(outMode.sSubfamily));
    EXPECT_EQ(2, outMode.modulID);
    EXPECT_EQ(1, outMode.currentModulID);
    CBrenkIdlConvert::Free(&outMode);

    T_ZV7_DBVERSION version;
    // Read byte by byte from the top, 0x010A0000 is 1, 10, 0, 0, in step with the text beside it.
    // Number and text are copied and checked separately.
    version.uDBVersion = 0x010A0000;
    version.sDBVersion = L"1.10.0.0";
    PQ__IF_ZV7DBVersion outVersion;
    ASSERT_TRUE(convert.ToDBVersion(version, &outVersion));
    EXPECT_EQ(0x010A0000u, outVersion.uDBVersion);
    EXPECT_EQ(L"1.10.0.0", Text(outVersion.sDBVersion));
    CBrenkIdlConvert::Free(&outVersion);
}

TEST(CBrenkIdlConvert, BusMasterConfigurationKeepsItsLengthAndZeroesTheRest)
{
    T_ZV7_BMCP_MODULE source;
    source.bmcpConfig[0] = 0x5F;
    source.bmcpConfig[1] = 0x20;
    source.bmcpConfig[2] = 0x77;  // beyond the length: must not travel
    source.dataLength = 2;
    T__IFZV7_CONFIG_BMCP_MODULE out;
    // With every byte preset to 0xCD, a zero found later must have been written by the converter.
    std::memset(&out, 0xCD, sizeof out);
    ASSERT_TRUE(CBrenkIdlConvert().ToBMCPModule(source, &out));
    EXPECT_EQ(2u, out.dataLength);
    EXPECT_EQ(0x5F, out.bmcpConfig[0]);
    EXPECT_EQ(0x20, out.bmcpConfig[1]);
    // From index 2 on, both the 0x77 of the source and the 0xCD of the preset have to be gone.
    for (ULONG i = 2; i < ZV7_BMCP_CONFIG_SIZE; ++i)
        EXPECT_EQ(0, out.bmcpConfig[i]) << i;
}

TEST(CBrenkIdlConvert, CopyThatFailsLateAnswersFalseAndLeavesAnEmptyRecord)
{
    // A value the interface cannot carry, in the last item copied: every
    // text and value built before it must be given back, none left behind.
    T_ZV7_VALUE source = SignalRecord();
    // The flag must be set here, because the values of an invalid limit are not copied and the bad
    // type below would then go unnoticed.
    source.signal.limitPhys.bValid = 1;
    source.signal.limitPhys.upper.vValue.vt = VT_VARIANT;  // only ever by reference
    PQ_IF_ZV7_VALUE out;
    std::memset(&out, 0xCD, sizeof out);
    // ToValue takes its record by value, so the source is moved in; a copy made on the way could
    // already stumble over the bad variant.
    EXPECT_FALSE(CBrenkIdlConvert().ToValue(std::move(source), &out));
    PQ_IF_ZV7_VALUE empty;
    std::memset(&empty, 0, sizeof empty);
    // The comparison runs over the raw bytes, including any padding, so the failed copy has to
    // leave the whole record zeroed and not just its named fields.
    EXPECT_EQ(0, std::memcmp(&out, &empty, sizeof out)) << "no half-filled record";
}
