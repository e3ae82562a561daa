/*
 * Checks the conversion between bytes and hexadecimal text in both directions, up to the limit of
 * 240 bytes. The parser is tested directly through Parsed, which reads the byte count from the end
 * of its buffer, and through BSTRToByteArray, whose count parameter is capacity on entry and
 * result on return. Much of the checking concerns failures: whether the output is cleared, left
 * alone or given a count of zero depends on the method and on the kind of bad input.
 */
#include "common/helperclass/CBSTRConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ParseByteArray leaves the number of bytes in the element at MaxBytes, behind the data. It is
// preset to 99 so that a count that was never written does not pass for a correct one.
std::vector<BYTE> Parsed(const wchar_t* text, bool* ok)
{
    BYTE buffer[CBSTRConverter::ParseBufferSize];
    buffer[CBSTRConverter::MaxBytes] = 99;
    *ok = CBSTRConverter().ParseByteArray(CComBSTR(text), buffer);
    return std::vector<BYTE>(buffer, buffer + buffer[CBSTRConverter::MaxBytes]);
}

// Gives two digits per byte: 241 pairs make 482 characters, one byte over the limit.
std::wstring Pairs(unsigned int count)
{
    std::wstring text;
    for (unsigned int i = 0; i < count; ++i)
        text += L"A5";
    return text;
}

TEST(CBSTRConverterTest, BytesGiveTwoUpperCaseDigitsEachAndReadBackInEitherCase)
{
    // The 0 and the 10 need their leading zero ("00", "0A"); without it the pairs could not be
    // told apart on reading.
    const BYTE bytes[] = {0, 10, 255};
    CBSTRConverter converter;
    CComBSTR text(L"old");
    ASSERT_TRUE(converter.ByteArrayToBSTR(bytes, 3, text));
    EXPECT_EQ(L"000AFF", text.ToWString());
    EXPECT_EQ(L"000AFF", converter.BytesToHexText(bytes, 3).ToWString());

    BYTE back[3] = {};
    // Goes in as the room in back and comes out as the number of bytes written.
    BYTE count = 3;
    ASSERT_TRUE(converter.BSTRToByteArray(CComBSTR(L"000aff"), back, count));
    EXPECT_EQ(3, count);
    EXPECT_EQ((std::vector<BYTE>{0, 10, 255}), std::vector<BYTE>(back, back + 3));
}

TEST(CBSTRConverterTest, NoBytesGiveEmptyText)
{
    CBSTRConverter converter;
    CComBSTR text(L"old");
    // A null pointer is accepted along with zero bytes, and the old text has to go. BytesToHexText
    // gives an empty text for null even when the length says 5.
    EXPECT_TRUE(converter.ByteArrayToBSTR(nullptr, 0, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(converter.BytesToHexText(nullptr, 5).IsEmpty());

    T_BYTE_ARRAY none{};
    text = L"old";
    EXPECT_TRUE(converter.BytesToBSTR(text, none));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CBSTRConverterTest, TwoHundredFortyBytesBothWaysAndNoMore)
{
    CBSTRConverter converter;
    T_BYTE_ARRAY block{};
    for (unsigned int i = 0; i < 240; ++i)
        block.data[i] = static_cast<BYTE>(i);
    block.length = 240;
    CComBSTR text;
    ASSERT_TRUE(converter.BytesToBSTR(text, block));
    EXPECT_EQ(480u, text.Length());

    BYTE back[240] = {};
    BYTE count = 240;
    ASSERT_TRUE(converter.BSTRToByteArray(text, back, count));
    EXPECT_EQ(240, count);
    EXPECT_EQ(0, std::memcmp(block.data, back, 240));

    BYTE many[241] = {};
    CComBSTR untouched(L"keep");
    // One byte too many is refused before the output is touched, whereas BytesToBSTR below has
    // already emptied it when it fails.
    EXPECT_FALSE(converter.ByteArrayToBSTR(many, 241, untouched));
    EXPECT_EQ(L"keep", untouched.ToWString());
    block.length = 241;
    EXPECT_FALSE(converter.BytesToBSTR(untouched, block));
    EXPECT_TRUE(untouched.IsEmpty()) << "BytesToBSTR empties its output first";

    bool ok = true;
    Parsed(Pairs(241).c_str(), &ok);
    EXPECT_FALSE(ok);
    count = 240;
    EXPECT_FALSE(converter.BSTRToByteArray(CComBSTR(Pairs(241)), back, count));
    EXPECT_EQ(0, count);
}

TEST(CBSTRConverterTest, BlanksBetweenPairsAreSkipped)
{
    bool ok = false;
    // Spaces, a tab and a line end may stand before, between and after pairs, and either case of
    // digit is read.
    EXPECT_EQ((std::vector<BYTE>{0x01, 0xAB, 0xFF}), Parsed(L" 01 ab\tFF \r\n", &ok));
    EXPECT_TRUE(ok);
}

// Every text that is not clean pairs fails whole, with a count of 0.
TEST(CBSTRConverterTest, TextsThatAreNotHexPairsFail)
{
    // Each text breaks the rule in its own way: "ABC" has an odd digit, "A B" has a blank inside a
    // pair, "0A-1" begins with a good pair, and the last holds blanks but no pair at all.
    const wchar_t* refused[] = {L"AZ", L"-1", L"ABC", L"+A", L"0x", L"A B", L"0A-1", L"1\u00e4", L"   "};
    CBSTRConverter converter;
    for (const wchar_t* text : refused) {
        bool ok = true;
        Parsed(text, &ok);
        EXPECT_FALSE(ok) << "parsed: " << CComBSTR(text).Length();
        BYTE buffer[8] = {};
        BYTE count = 8;
        EXPECT_FALSE(converter.BSTRToByteArray(CComBSTR(text), buffer, count));
        EXPECT_EQ(0, count);
    }
}

TEST(CBSTRConverterTest, EmptyTextFailsAndLeavesCountAlone)
{
    CBSTRConverter converter;
    BYTE buffer[4] = {};
    BYTE count = 4;
    // An empty or null text fails before count is written, so it stays 4; a text that fails in
    // parsing sets it to 0.
    EXPECT_FALSE(converter.BSTRToByteArray(CComBSTR(L""), buffer, count));
    EXPECT_EQ(4, count);
    EXPECT_FALSE(converter.BSTRToByteArray(CComBSTR(), buffer, count));
    EXPECT_EQ(4, count);
}

TEST(CBSTRConverterTest, MoreBytesThanTheBufferTakesGiveCountZero)
{
    CBSTRConverter converter;
    // The text holds three bytes for a buffer of two. The preset 0x11 would become 0x01 if the
    // part that fits were copied.
    BYTE buffer[2] = {0x11, 0x22};
    BYTE count = 2;
    EXPECT_FALSE(converter.BSTRToByteArray(CComBSTR(L"010203"), buffer, count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0x11, buffer[0]) << "nothing is copied";
}

TEST(CBSTRConverterTest, ReplaceCharReplacesEveryOccurrence)
{
    CComBSTR text(L"2024/03/05");
    EXPECT_TRUE(CBSTRConverter().ReplaceChar(text, L'/', L'-'));
    EXPECT_EQ(L"2024-03-05", text.ToWString());
}

}  // namespace
