// The codec of the local-server channel: values come back as they went, and
// a message that is cut short or announces more than it holds reads as
// broken without reading past its end.
#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace zv7::com;

namespace {

// Sets the type only. The caller must fill the matching union member before the variant is used,
// and must clear whatever it allocates for it.
VARIANT Make(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(WireCodecTest, ValuesOfEveryCarriedTypeComeBackEqual)
{
    // Plain VARIANTs have no destructor. The vector's elements hold the only pointers that get
    // freed, in the loop at the end; b, text and the others are shallow copies and must not be
    // cleared as well.
    std::vector<VARIANT> values;
    values.push_back(Make(VT_EMPTY));
    values.push_back(Make(VT_NULL));
    VARIANT b = Make(VT_BOOL);
    b.boolVal = VARIANT_TRUE;
    values.push_back(b);
    VARIANT i2 = Make(VT_I2);
    i2.iVal = -300;
    values.push_back(i2);
    VARIANT i4 = Make(VT_I4);
    i4.lVal = -70000;
    values.push_back(i4);
    VARIANT ui1 = Make(VT_UI1);
    ui1.bVal = 250;
    values.push_back(ui1);
    VARIANT r4 = Make(VT_R4);
    r4.fltVal = 1.5f;
    values.push_back(r4);
    VARIANT r8 = Make(VT_R8);
    r8.dblVal = -2.25e100;
    values.push_back(r8);
    VARIANT text = Make(VT_BSTR);
    // The letter outside ASCII shows that characters are not cut down to single bytes.
    text.bstrVal = SysAllocString(L"Mess\u00fcmformer");
    values.push_back(text);
    VARIANT bytes = Make(VT_ARRAY | VT_UI1);
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
    // A new array is filled with zeros, so only the second byte needs a value that can be
    // recognised.
    static_cast<BYTE*>(bytes.parray->pvData)[1] = 0x7F;
    values.push_back(bytes);

    CWireWriter writer;
    for (const VARIANT& v : values)
        ASSERT_EQ(writer.WriteVariant(v), S_OK);
    // All values lie back to back in one buffer. A read that took too many or too few bytes would
    // spoil every value after it, and AtEnd shows that nothing is left over.
    CWireReader reader(writer.Bytes().data(), writer.Bytes().size());
    for (VARIANT& expected : values) {
        VARIANT got;
        VariantInit(&got);
        ASSERT_TRUE(reader.ReadVariant(&got));
        EXPECT_EQ(got.vt, expected.vt);
        // VarCmp has no order for arrays and answers VARCMP_NULL for nulls, so arrays are compared
        // by a byte, and empty and null by their type alone.
        if (expected.vt == (VT_ARRAY | VT_UI1)) {
            EXPECT_EQ(static_cast<BYTE*>(got.parray->pvData)[1], 0x7F);
        } else if (expected.vt != VT_EMPTY && expected.vt != VT_NULL) {
            EXPECT_EQ(VarCmp(&got, &expected, 0, 0), VARCMP_EQ);
        }
        VariantClear(&got);
        VariantClear(&expected);
    }
    EXPECT_TRUE(reader.AtEnd());
}

TEST(WireCodecTest, ArrayBoundsAtTheEdgesOf32BitsAreWrittenExactlyOrRefused)
{
    // The last index is lower + count - 1. INT32_MAX with one element ends exactly at INT32_MAX,
    // while two elements would end one above it and are refused. With INT32_MIN and no elements
    // the formula drops below 32 bits, yet an empty array is valid and must pass.
    struct Case {
        LONG lower;
        ULONG count;
        bool written;
    } cases[] = {
        {INT32_MIN, 0, true}, {INT32_MIN, 3, true}, {INT32_MAX, 1, true}, {INT32_MAX, 0, true}, {INT32_MAX, 2, false},
    };
    for (const Case& c : cases) {
        VARIANT array = Make(VT_ARRAY | VT_UI1);
        array.parray = SafeArrayCreateVector(VT_UI1, c.lower, c.count);
        ASSERT_NE(nullptr, array.parray);
        CWireWriter writer;
        EXPECT_EQ(c.written ? S_OK : E_INVALIDARG, writer.WriteVariant(array)) << c.lower << " " << c.count;
        if (c.written) {
            CWireReader reader(writer.Bytes().data(), writer.Bytes().size());
            VARIANT back;
            VariantInit(&back);
            ASSERT_TRUE(reader.ReadVariant(&back));
            EXPECT_EQ(c.lower, back.parray->rgsabound[0].lLbound);
            EXPECT_EQ(c.count, back.parray->rgsabound[0].cElements);
            VariantClear(&back);
        } else {
            // A refused value leaves no trace: a type already written would make the reader
            // misread what follows.
            EXPECT_TRUE(writer.Bytes().empty());
        }
        VariantClear(&array);
    }
}

TEST(WireCodecTest, InterfacesAreNotCarried)
{
    VARIANT unknown = Make(VT_UNKNOWN);
    // The refusal depends on the type, so even a null pointer is not carried.
    unknown.punkVal = nullptr;
    CWireWriter writer;
    EXPECT_EQ(writer.WriteVariant(unknown), DISP_E_BADVARTYPE);
}

TEST(WireCodecTest, EveryCutOfAMessageReadsAsBroken)
{
    CWireWriter writer;
    writer.WriteI32(7);
    BSTR text = SysAllocString(L"abc");
    writer.WriteBstr(text);
    SysFreeString(text);
    VARIANT v = Make(VT_R8);
    v.dblVal = 3.0;
    writer.WriteVariant(v);
    const auto& bytes = writer.Bytes();
    // Every proper prefix is tried, from no bytes up to all but the last. The full length is left
    // out because it would read correctly.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CWireReader reader(bytes.data(), cut);
        std::int32_t number;
        BSTR got = nullptr;
        VARIANT value;
        VariantInit(&value);
        // The chain stops at the first failure, so later variables keep their initial values and
        // can be checked and freed below.
        const bool ok = reader.ReadI32(number) && reader.ReadBstr(&got) && reader.ReadVariant(&value);
        EXPECT_FALSE(ok) << "cut at " << cut;
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(value.vt, VT_EMPTY);
        // got is null when the cut lies before the end of the text, and SysFreeString accepts
        // null.
        SysFreeString(got);
    }
}

TEST(WireCodecTest, ALengthBeyondTheMessageIsRefusedBeforeAllocating)
{
    // present flag, then a character count of 0x7FFFFFFF with no characters
    const std::uint8_t text[] = {0x01, 0xFF, 0xFF, 0xFF, 0x7F};
    // Once flag and count are read no bytes remain, so the count can be refused by comparing it
    // with what is left.
    CWireReader reader(text, sizeof text);
    BSTR got = nullptr;
    EXPECT_FALSE(reader.ReadBstr(&got));
    EXPECT_EQ(got, nullptr);
    // VT_ARRAY|VT_VARIANT, lower bound 0, 0x10000000 elements, none present
    const std::uint8_t array[] = {0x0C, 0x20, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x10};
    // The type 0x200C is stored low byte first. An allocation for the announced 268435456 elements
    // would take gigabytes, although the message has only ten bytes.
    CWireReader arrayReader(array, sizeof array);
    VARIANT value;
    VariantInit(&value);
    EXPECT_FALSE(arrayReader.ReadVariant(&value));
    EXPECT_EQ(value.vt, VT_EMPTY);
}

}  // namespace
