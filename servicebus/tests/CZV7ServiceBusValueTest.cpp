// A station value on its own: where it lies in the answer bytes, the
// VARIANT each data type becomes, a signal's physical value and range
// texts, the test selection of an output, and its share of the data set's
// stream. No station and no database: the records are built here.
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/KPXStringTable.h"
#include "servicebus/CZV7ServiceBusValue.h"
#include "servicebus/tests/support/FakeValueOwner.h"
#include "servicebus/tests/support/StreamBytes.h"

#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bit offset counts from the lowest bit of the addressed byte and may exceed 7: byte 5 bit 3
// is mask 0x08 there, and byte 0 bit 31 is mask 0x80 in byte 3.
T_ZV7_VALUE Mapped(PQ_IF_ZV7VALUE_DATATYP type, BYTE byte, BYTE bit, ULONG bits)
{
    T_ZV7_VALUE record;
    record.handle = 7;
    record.mapping.eDatatyp = type;
    record.mapping.uoffsetByteSB = byte;
    record.mapping.uoffsetBit = bit;
    record.mapping.ubitLen = bits;
    return record;
}

// An analog signal: raw 0..10000 on 0..100 %, both limits described.
T_ZV7_VALUE Analog(int raw)
{
    T_ZV7_VALUE record = Mapped(PQ_IF_ZV7VALUE_DATATYP_I32, 0, 0, 32);
    record.value.vValue = CComVariant(raw);
    T_SIGNAL_INFO& s = record.signal;
    s.bValid = 1;
    // digiMin and digiMax bound the valid raw numbers, while digi0 and digi100 are the raw ends
    // that map to phys0 and phys100. They coincide here and differ in Temperature.
    s.digiMin.vValue = CComVariant(0);
    s.digiMax.vValue = CComVariant(10000);
    s.digi0.vValue = CComVariant(0);
    s.digi100.vValue = CComVariant(10000);
    s.phys0.vValue = CComVariant(0.0f);
    s.phys100.vValue = CComVariant(100.0f);
    s.messInt.vValue = CComVariant(0);
    s.messPhys.vValue = CComVariant(0.0f);
    s.limitInt.bValid = 1;
    s.limitInt.lower.vValue = CComVariant(0);
    s.limitInt.upper.vValue = CComVariant(10000);
    s.limitPhys.bValid = 1;
    // Both physical limits start at 0, so an upper limit of 100 in a later check can only come
    // from the value's own computation.
    s.limitPhys.lower.vValue = CComVariant(0);
    s.limitPhys.upper.vValue = CComVariant(0);
    s.tag = L"TT-101";
    s.note = L"Kessel";
    s.unit = L"%";
    return record;
}

// expected counts only where decodes is true; it fixes the VARIANT's type as well as its content.
struct DecodeCase {
    const char* name;
    T_ZV7_VALUE record;
    std::vector<BYTE> data;
    bool decodes;
    CComVariant expected;
};

TEST(StationValue, AnswerBytesDecodeIntoTheVariantOfTheDataType)
{
    T_ZV7_VALUE output = Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 1, 0, 8);
    output.signal.bValid = 1;
    output.signal.output = 1;
    // The output's own offset 1 is counted behind the 4 input bytes, so its value lies in byte 5.
    // Six data bytes reach it and five do not.
    output.signal.inputLen = 4;
    // Whole 16 and 32 bit values come high byte first: 0x12 0x34 is 4660. A shifted field is cut
    // from a word whose lowest byte is byte 0: 0x80 0x03 is 0x0380, and its four bits from bit 6
    // on are 0x0E. Offset and length together may not exceed 32 bits; the two cases that reach 33
    // carry five data bytes, so the data's end is not what refuses them.
    const DecodeCase cases[] = {
        {"boolean at byte 5 bit 3, set",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 5, 3, 1),
         {0, 0, 0, 0, 0, 0x08},
         true,
         CComVariant(true)},
        {"boolean at byte 5 bit 3, every other bit set",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 5, 3, 1),
         {0, 0, 0, 0, 0, 0xF7},
         true,
         CComVariant(false)},
        {"I16 high byte first",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 2, 0, 16),
         {0, 0, 0x12, 0x34},
         true,
         CComVariant(SHORT(4660))},
        {"I16 negative", Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 0, 0, 16), {0xFF, 0xFE}, true, CComVariant(SHORT(-2))},
        {"U16 as a whole number", Mapped(PQ_IF_ZV7VALUE_DATATYP_U16, 0, 0, 16), {0xFF, 0xFE}, true, CComVariant(65534)},
        {"I8 is a byte", Mapped(PQ_IF_ZV7VALUE_DATATYP_I8, 0, 0, 8), {0xFF}, true, CComVariant(BYTE(255))},
        {"U32 from 2^31 on negative",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_U32, 0, 0, 32),
         {0x80, 0, 0, 0},
         true,
         CComVariant(int(-2147483647 - 1))},
        {"IEEE float", Mapped(PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE, 0, 0, 32), {0x3F, 0x80, 0, 0}, true, CComVariant(1.0f)},
        {"ending on the last byte",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 2, 0, 16),
         {0, 0, 0xAB, 0xCD},
         true,
         CComVariant(SHORT(static_cast<SHORT>(0xABCD)))},
        {"one byte beyond the data", Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 3, 0, 16), {0, 0, 0xAB, 0xCD}, false, {}},
        {"output behind 4 input bytes", output, {0, 0, 0, 0, 0, 0x5A}, true, CComVariant(BYTE(0x5A))},
        {"output beyond the data", output, {0, 0, 0, 0, 0x5A}, false, {}},
        // Bits 6-9: 1 0 | 1 1 across bytes 0 and 1.
        {"4 bits across two bytes",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 0, 6, 4),
         {0x80, 0x03},
         true,
         CComVariant(BYTE(0x0E))},
        {"top bit of the word",
         Mapped(PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 0, 31, 1),
         {0, 0, 0, 0x80},
         true,
         CComVariant(true)},
        {"bit length 0", Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 0, 0, 0), {0xFF}, false, {}},
        {"bit length 33", Mapped(PQ_IF_ZV7VALUE_DATATYP_U32, 0, 0, 33), {1, 2, 3, 4, 5}, false, {}},
        {"offset and length beyond the word", Mapped(PQ_IF_ZV7VALUE_DATATYP_U32, 0, 1, 32), {1, 2, 3, 4, 5}, false, {}},
        {"a string is not decoded", Mapped(PQ_IF_ZV7VALUE_DATATYP_STRING, 0, 0, 8), {0x41}, false, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZV7ServiceBusValue value(c.record);
        ASSERT_EQ(value.Decode(c.data.data(), static_cast<int>(c.data.size())), c.decodes);
        if (c.decodes) {
            // The type matters by itself: an I8 of 0xFF becomes the unsigned byte 255, and a U16
            // of 0xFFFE becomes the int 65534 instead of a negative short.
            EXPECT_EQ(value.Record().value.vValue.vt, c.expected.vt);
            EXPECT_TRUE(value.Record().value.vValue == c.expected);
        }
    }
    CZV7ServiceBusValue any(Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 0, 0, 8));
    // A null pointer is refused even though the given length would be enough for the mapping.
    EXPECT_FALSE(any.Decode(nullptr, 4));
}

TEST(StationValue, EncodingWritesOnlyTheValuesBits)
{
    CZV7ServiceBusValue flag(Mapped(PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 5, 3, 1));
    // A new value enters through a whole record: copy it, change it and hand it back with
    // SetRecord.
    T_ZV7_VALUE record = flag.Record();
    record.value.vValue = CComVariant(true);
    flag.SetRecord(record);
    // The bits set beforehand show that encoding merges: 0xF0 with mask 0x08 added gives 0xF8,
    // where overwriting the byte would leave 0x08.
    BYTE buffer[6] = {0, 0, 0, 0, 0, 0xF0};
    ASSERT_TRUE(flag.Encode(buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[5], 0xF8);
    EXPECT_FALSE(flag.Encode(buffer, 5)) << "byte 5 lies beyond a 5-byte buffer";

    // High byte first, and a value spread over two bytes by its offset.
    CZV7ServiceBusValue word(Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 1, 0, 16));
    record = word.Record();
    record.value.vValue = CComVariant(SHORT(0x1234));
    word.SetRecord(record);
    // 0xEE stands in front of the word's offset 1 and has to survive the encoding.
    BYTE image[3] = {0xEE, 0, 0};
    ASSERT_TRUE(word.Encode(image, sizeof(image)));
    EXPECT_EQ(image[0], 0xEE);
    EXPECT_EQ(image[1], 0x12);
    EXPECT_EQ(image[2], 0x34);

    CZV7ServiceBusValue nibble(Mapped(PQ_IF_ZV7VALUE_DATATYP_U8, 0, 6, 4));
    record = nibble.Record();
    record.value.vValue = CComVariant(BYTE(0x0F));
    nibble.SetRecord(record);
    // 0x0F shifted up by 6 is 0x03C0. Its low byte 0xC0 joins 0x01 to give 0xC1, and its high byte
    // 0x03 joins 0xF0 to give 0xF3.
    BYTE spread[2] = {0x01, 0xF0};
    ASSERT_TRUE(nibble.Encode(spread, sizeof(spread)));
    EXPECT_EQ(spread[0], 0xC1);
    EXPECT_EQ(spread[1], 0xF3);
    BYTE decoded[2] = {0xC1, 0xF3};
    ASSERT_TRUE(nibble.Decode(decoded, 2));
    EXPECT_TRUE(nibble.Record().value.vValue == CComVariant(BYTE(0x0F)));

    // At the buffer's start, bytes beyond it skipped.
    BYTE first[1] = {0};
    // The mapping's offset 1 is ignored here, so the high byte 0x12 lands in byte 0. The low byte
    // finds no room, yet the call succeeds, whereas Encode refuses a buffer that is too short.
    ASSERT_TRUE(word.EncodeAtStart(first, 1));
    EXPECT_EQ(first[0], 0x12);

    // Eight bytes would hold either value, so it is the bit length that is refused: 0 is too short
    // and 33 exceeds the 32 bit word.
    for (ULONG bits : {0ul, 33ul}) {
        CZV7ServiceBusValue refused(Mapped(PQ_IF_ZV7VALUE_DATATYP_U32, 0, 0, bits));
        record = refused.Record();
        record.value.vValue = CComVariant(1);
        refused.SetRecord(record);
        BYTE untouched[8] = {};
        EXPECT_FALSE(refused.Encode(untouched, sizeof(untouched))) << bits;
        EXPECT_FALSE(refused.EncodeAtStart(untouched, sizeof(untouched))) << bits;
    }
    CZV7ServiceBusValue text(Mapped(PQ_IF_ZV7VALUE_DATATYP_I16, 0, 0, 16));
    record = text.Record();
    // The text reads as a number and the mapping fits the buffer, but encoding does not convert
    // texts.
    record.value.vValue = CComVariant(L"12");
    text.SetRecord(record);
    EXPECT_FALSE(text.Encode(image, sizeof(image))) << "a text has no raw form";
}

TEST(StationValue, SignalsComputeTheirPhysicalValueAndRangeTexts)
{
    T_ZV7_VALUE out;
    CZV7ServiceBusValue inRange(Analog(5000));
    // GetRecord computes the physical value and the physical limits, fills the caller's copy and
    // also stores the physical value in the object. Raw 5000 of 10000 on 0..100 gives 50.
    inRange.GetRecord(&out);
    EXPECT_TRUE(out.signal.messPhys.vValue == CComVariant(50.0f));
    EXPECT_TRUE(out.signal.messInt.vValue == CComVariant(5000));
    EXPECT_TRUE(out.signal.limitPhys.lower.vValue == CComVariant(0));
    EXPECT_TRUE(out.signal.limitPhys.upper.vValue == CComVariant(100));
    EXPECT_TRUE(inRange.Record().signal.messPhys.vValue == CComVariant(50.0f)) << "kept in the value itself";

    // The range texts are the DTM's own, in its language.
    CLanguageResources texts{&KPXStrings};
    // 12000 exceeds digiMax, so messPhys carries a text instead of a float and a reader must check
    // its type first. messInt still holds the raw number.
    CZV7ServiceBusValue over(Analog(12000), &texts);
    over.GetRecord(&out);
    EXPECT_TRUE(out.signal.messPhys.vValue == CComVariant(L"Value overflow"));
    EXPECT_TRUE(out.signal.messInt.vValue == CComVariant(12000));

    texts.SetLanguage(ILanguageResources::German);
    CZV7ServiceBusValue under(Analog(-1), &texts);
    under.GetRecord(&out);
    EXPECT_TRUE(out.signal.messPhys.vValue == CComVariant(L"Wertunterschreitung"));
    // The same object answers in the new language without being rebuilt, so the text is looked up
    // at each GetRecord. The language resources must therefore outlive the values that point to
    // them.
    texts.SetLanguage(ILanguageResources::English);
    under.GetRecord(&out);
    EXPECT_TRUE(out.signal.messPhys.vValue == CComVariant(L"Value underflow"));
    CZV7ServiceBusValue without(Analog(-1));
    without.GetRecord(&out);
    EXPECT_TRUE(out.signal.messPhys.vValue == CComVariant(L"")) << "no language resources, no text";

    // A raw span below 1 counts as 1.
    T_ZV7_VALUE narrow = Analog(2);
    // The span from 0 to 0.5 is taken as 1, so raw 2 gives 2 / 1 * 100 = 200; the true span would
    // give 400.
    narrow.signal.digi100.vValue = CComVariant(0.5f);
    CZV7ServiceBusValue small(narrow);
    small.GetRecord(&out);
    EXPECT_TRUE(out.signal.messPhys.vValue == CComVariant(200.0f));

    // A float carries no raw number and is never out of range.
    T_ZV7_VALUE real = Analog(0);
    real.mapping.eDatatyp = PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE;
    real.value.vValue = CComVariant(20000.0f);
    CZV7ServiceBusValue floating(real);
    floating.GetRecord(&out);
    EXPECT_TRUE(out.signal.messInt.vValue == CComVariant(0));
    // 20000 lies above digiMax, yet the physical value remains a float where an integer value
    // would show the overflow text.
    EXPECT_EQ(out.signal.messPhys.vValue.vt, VT_R4);
}

// The catalogue's temperature range: raw -27648..27648 on -50..150 °C,
// -32768..32767 the raw limits.
T_ZV7_VALUE Temperature(int raw)
{
    T_ZV7_VALUE record = Analog(raw);
    T_SIGNAL_INFO& s = record.signal;
    // limitInt keeps Analog's 0..10000, and raw 27648 still yields a physical value below, so the
    // range check goes by digiMin and digiMax and not by limitInt.
    s.digiMin.vValue = CComVariant(-32768);
    s.digiMax.vValue = CComVariant(32767);
    s.digi0.vValue = CComVariant(-27648);
    s.digi100.vValue = CComVariant(27648);
    s.phys0.vValue = CComVariant(-50.0f);
    s.phys100.vValue = CComVariant(150.0f);
    return record;
}

TEST(StationValue, RangesWhoseRawLowerEndIsNotZeroScaleFromIt)
{
    struct Case {
        const char* name;
        T_ZV7_VALUE record;
        float physical;
        int lowerLimit;
        int upperLimit;
    };
    // The physical value is phys0 + (raw - digi0) * (phys100 - phys0) / (digi100 - digi0). Raw 300
    // gives -50 + 27948 * 200 / 55296 = 51.085. The limits put digiMin and digiMax through the
    // same formula, giving about -68.52 and 168.51, and drop the fraction towards zero: -68 and
    // 168.
    const Case cases[] = {
        {"raw 0 is mid-range", Temperature(0), 50.0f, -68, 168},
        {"raw 300", Temperature(300), 51.085f, -68, 168},
        {"raw lower end", Temperature(-27648), -50.0f, -68, 168},
        {"raw upper end", Temperature(27648), 150.0f, -68, 168},
        {"a range from raw 0 scales as before", Analog(2500), 25.0f, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T_ZV7_VALUE out;
        CZV7ServiceBusValue(c.record).GetRecord(&out);
        // fltVal is one member of the VARIANT's union and means something only for VT_R4, so a
        // range text has to stop the case here.
        ASSERT_EQ(out.signal.messPhys.vValue.vt, VT_R4);
        EXPECT_NEAR(out.signal.messPhys.vValue.fltVal, c.physical, 0.005f);
        EXPECT_TRUE(out.signal.limitPhys.lower.vValue == CComVariant(c.lowerLimit));
        EXPECT_TRUE(out.signal.limitPhys.upper.vValue == CComVariant(c.upperLimit));
    }

    // Back to raw: the test selections and a physical value written as such.
    struct Back {
        E_IF_ZV7_CHECKBOX_SELECTION selection;
        float physical;
        int raw;
    };
    // A selection sets the raw number at 0, 50 or 100 % of the raw span, and the middle of
    // -27648..27648 is 0. Without a selection the physical value is scaled back: 50 gives (50 +
    // 50) / 200 * 55296 - 27648 = 0.
    const Back backs[] = {
        {E_IF_ZV7_CHECKBOX_0_SELECTED, 0.0f, -27648},      {E_IF_ZV7_CHECKBOX_50_SELECTED, 0.0f, 0},
        {E_IF_ZV7_CHECKBOX_100_SELECTED, 0.0f, 27648},     {E_IF_ZV7_CHECKBOX_NONE_SELECTED, 50.0f, 0},
        {E_IF_ZV7_CHECKBOX_NONE_SELECTED, -50.0f, -27648}, {E_IF_ZV7_CHECKBOX_NONE_SELECTED, 150.0f, 27648}};
    for (const Back& b : backs) {
        SCOPED_TRACE(std::to_string(b.selection) + " " + std::to_string(b.physical));
        // The record carries raw 1234, which no row expects, so each result must come from the
        // selection or the physical value.
        T_ZV7_VALUE record = Temperature(1234);
        record.signal.checkbox = E_IF_ZV7_CHECKBOX_ANALOG;
        record.signal.checkboxSelected = b.selection;
        record.signal.messPhys.vValue = CComVariant(b.physical);
        CZV7ServiceBusValue value(Temperature(0));
        value.SetRecord(record);
        EXPECT_EQ(value.Record().value.vValue.vt, VT_I4);
        EXPECT_EQ(value.Record().value.vValue.lVal, b.raw);
    }
}

TEST(StationValue, TestSelectionSetsTheOutputValueInItsOwnType)
{
    struct Case {
        E_IF_ZV7_CHECKBOX_SELECTION selection;
        int expected;
    };
    // The physical value is 25 in each row. It counts only without a selection, where 25 % of
    // 10000 gives 2500; a selection overrides it.
    const Case cases[] = {{E_IF_ZV7_CHECKBOX_0_SELECTED, 0},
                          {E_IF_ZV7_CHECKBOX_50_SELECTED, 5000},
                          {E_IF_ZV7_CHECKBOX_100_SELECTED, 10000},
                          {E_IF_ZV7_CHECKBOX_NONE_SELECTED, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        T_ZV7_VALUE record = Analog(1234);
        record.signal.checkbox = E_IF_ZV7_CHECKBOX_ANALOG;
        record.signal.checkboxSelected = c.selection;
        record.signal.messPhys.vValue = CComVariant(25.0f);
        CZV7ServiceBusValue value(Analog(0));
        value.SetRecord(record);
        // The physical value is a float, but the result has to return to the I32 type of the
        // mapping.
        EXPECT_EQ(value.Record().value.vValue.vt, VT_I4);
        EXPECT_EQ(value.Record().value.vValue.lVal, c.expected);
    }

    // No selection but a range text in place of the physical value: the
    // written value stays instead of becoming the scale's zero.
    T_ZV7_VALUE record = Analog(1234);
    // Such a record arises when one that GetRecord filled for an overflowing value is handed back
    // to SetRecord.
    record.signal.messPhys.vValue = CComVariant(L"Value overflow");
    CZV7ServiceBusValue value(Analog(0));
    value.SetRecord(record);
    EXPECT_EQ(value.Record().value.vValue.lVal, 1234);
}

TEST(StationValue, StreamKeepsASignalWhole)
{
    CZV7ServiceBusValue saved(Analog(4321));
    T_ZV7_VALUE record = saved.Record();
    // 150 characters exceed the stream's text field, so this tag shows the cut, while the note
    // brings a character that takes two UTF-16 units.
    record.signal.tag = std::wstring(150, L'x').c_str();
    record.signal.note = L"Gr\u00fcn \U0001F600";
    // No test selection: the raw number stands.
    record.signal.intValid = 1;
    record.signal.messInt.vValue = CComVariant(4321);
    saved.SetRecord(record);
    T_ZV7_VALUE computed;
    saved.GetRecord(&computed);

    const std::string bytes = SavedBytes(saved);
    // Three 4-byte fields, three texts of 100 two-byte units and eight more 4-byte fields: 12 +
    // 600 + 32 = 644.
    ASSERT_EQ(bytes.size(), 644u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x02\x00\x00", 4)) << "version 512";
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x04\x00\x00\x00", 4)) << "data type";
    // The stream stores numbers low byte first, unlike the telegrams: 4321 is 0x10E1 and is
    // written as E1 10 00 00.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\xE1\x10\x00\x00", 4)) << "4321";
    // The tag keeps 99 characters and its end mark.
    EXPECT_EQ(bytes[12 + 2 * 98], 'x');
    EXPECT_EQ(bytes[12 + 2 * 99], '\0');

    // The receiving value must already have the stream's data type, because loading checks the
    // type and does not adopt it.
    CZV7ServiceBusValue loaded(Analog(0));
    ASSERT_TRUE(LoadBytes(loaded, bytes));
    T_ZV7_VALUE back;
    loaded.GetRecord(&back);
    EXPECT_TRUE(back.value.vValue == CComVariant(4321));
    EXPECT_EQ(std::wstring(back.signal.tag), std::wstring(99, L'x'));
    EXPECT_EQ(std::wstring(back.signal.note), L"Gr\u00fcn \U0001F600");
    EXPECT_EQ(std::wstring(back.signal.unit), L"%");
    EXPECT_TRUE(back.signal.messPhys.vValue == computed.signal.messPhys.vValue);
    EXPECT_TRUE(back.signal.phys100.vValue == CComVariant(100.0f));
    // Saving again exposes a field that loading drops or alters, even one that is not compared
    // above.
    EXPECT_EQ(SavedBytes(loaded), bytes) << "saved again byte for byte";

    // A value of another data type does not take the stream.
    T_ZV7_VALUE other = Analog(0);
    other.mapping.eDatatyp = PQ_IF_ZV7VALUE_DATATYP_U32;
    CZV7ServiceBusValue wrongType(other);
    // The bytes are the ones that just loaded, so only the differing data type can cause the
    // refusal.
    EXPECT_FALSE(LoadBytes(wrongType, bytes));
    CZV7ServiceBusValue truncated(Analog(0));
    // 300 bytes end inside the second text, which covers bytes 212 to 411.
    EXPECT_FALSE(LoadBytes(truncated, bytes.substr(0, 300)));
}

TEST(StationValue, FirstStreamVersionWithAnsiTextsLoads)
{
    // Version 256: texts as 100 Windows-1252 bytes.
    std::string bytes("\x00\x01\x00\x00\x04\x00\x00\x00\x10\x27\x00\x00", 12);
    // The field is filled with zeros up to 100 bytes whatever the text's length, because the
    // fields behind it are found by position alone.
    auto text = [&](const std::string& ansi) {
        std::string field(100, '\0');
        field.replace(0, ansi.size(), ansi);
        bytes += field;
    };
    // Appends the low byte first: 0x42C80000 becomes 00 00 C8 42.
    auto word = [&](ULONG w) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((w >> (8 * i)) & 0xFF);
    };
    // Byte 0xC4 is the capital A with diaeresis in Windows-1252 and has to arrive as U+00C4.
    text("Pumpe \xC4");
    text("");
    word(0);
    word(0x42C80000);  // 100.0f
    // The literal is split because a hexadecimal escape takes in all hexadecimal digits that
    // follow, so an adjoining C would become part of the number.
    text("\xB0"
         "C");
    word(10000);
    word(0);
    word(10000);
    word(0x42C80000);
    word(0);
    word(100);
    CZV7ServiceBusValue value(Analog(0));
    ASSERT_TRUE(LoadBytes(value, bytes));
    EXPECT_EQ(std::wstring(value.Record().signal.tag), L"Pumpe \u00c4");
    EXPECT_EQ(std::wstring(value.Record().signal.unit), L"\u00b0C");
    // The header's bytes 10 27 00 00 are 0x2710, which is 10000.
    EXPECT_TRUE(value.Record().value.vValue == CComVariant(10000));

    // The version now reads 0x0301, which is 769. Everything behind it is unchanged and loaded a
    // moment ago, so the version alone causes the refusal.
    bytes[0] = 0x01;
    bytes[1] = 0x03;
    CZV7ServiceBusValue unknownVersion(Analog(0));
    EXPECT_FALSE(LoadBytes(unknownVersion, bytes));
}

}  // namespace
