// BSTR allocation, lengths with embedded NULs, and CComBSTR ownership.
#include "platform/com/CComBSTR.h"

#include <gtest/gtest.h>

namespace {

// Checks the BSTR functions first and then CComBSTR, the class that owns such a string. The common
// thread is that the stored length decides, not the first NUL: text may contain NULs, and a
// terminator follows it without being counted. A null BSTR behaves as an empty string throughout.
// The plain tests free each string by hand, while the CComBSTR ones show when ownership is copied,
// moved or given away.
TEST(Bstr, AllocStringCopiesUpToTheTerminator)
{
    BSTR b = SysAllocString(L"Gerät");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(SysStringByteLen(b), 5u * sizeof(OLECHAR));
    EXPECT_STREQ(b, L"Gerät");
    SysFreeString(b);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Bstr, EmbeddedNulsAreKept)
{
    const OLECHAR text[] = {L'a', 0, L'b', 0, L'c'};
    BSTR b = SysAllocStringLen(text, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(b[2], L'b');
    EXPECT_EQ(b[4], L'c');
    // Index 5 is one past the counted text, so the terminator has its own room.
    EXPECT_EQ(b[5], 0) << "always terminated";
    SysFreeString(b);
}

TEST(Bstr, AllocStringLenWithoutTextGivesRoomAndTerminator)
{
    BSTR b = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);
}

TEST(Bstr, ByteLengthStringsKeepOddByteCounts)
{
    BSTR b = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    // The character length is the byte length divided by sizeof(OLECHAR), rounded down. Three
    // bytes do not fill one four-byte OLECHAR, so 3 / 4 gives 0 while the byte length stays 3.
    EXPECT_EQ(SysStringLen(b), 0u);
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    SysFreeString(b);
    BSTR z = SysAllocStringByteLen(nullptr, 4);
    EXPECT_EQ(std::memcmp(z, "\0\0\0\0", 4), 0);
    SysFreeString(z);
}

TEST(Bstr, NullCountsAsEmpty)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(L"");
    EXPECT_EQ(VarBstrCmp(nullptr, empty, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    SysFreeString(empty);
}

TEST(Bstr, ReAllocReplacesTheText)
{
    BSTR b = SysAllocString(L"old");
    ASSERT_TRUE(SysReAllocString(&b, L"new text"));
    EXPECT_STREQ(b, L"new text");
    // The given length wins over the terminator: of "xy" only "x" is taken.
    ASSERT_TRUE(SysReAllocStringLen(&b, L"xy", 1));
    EXPECT_EQ(SysStringLen(b), 1u);
    SysFreeString(b);
}

TEST(Bstr, CompareIsOrdinalAndOptionallyCaseBlind)
{
    CComBSTR a(L"abc"), b(L"abd"), upper(L"ABC"), prefix(L"ab");
    EXPECT_EQ(VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    EXPECT_EQ(VarBstrCmp(b, a, LOCALE_USER_DEFAULT, 0), VARCMP_GT);
    // A string that is the beginning of another sorts before it.
    EXPECT_EQ(VarBstrCmp(prefix, a, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    EXPECT_NE(VarBstrCmp(a, upper, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(a, upper, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
    CComBSTR umlaut(L"Ä"), small(L"ä");
    EXPECT_EQ(VarBstrCmp(umlaut, small, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
}

TEST(CComBSTR, CopiesAndMovesOwnTheirText)
{
    CComBSTR a(L"text");
    CComBSTR b(a);
    EXPECT_NE(a.m_str, b.m_str);
    EXPECT_EQ(a, b);
    // A move hands over the pointer and leaves the source null, unlike the copy above, which
    // allocated its own text.
    CComBSTR c(std::move(a));
    EXPECT_EQ(a.m_str, nullptr);
    EXPECT_EQ(c, L"text");
    c = b;
    EXPECT_EQ(c, L"text");
    c = c;  // self-assignment keeps the text
    EXPECT_EQ(c, L"text");
}

TEST(CComBSTR, AppendKeepsEmbeddedNuls)
{
    CComBSTR a(L"ab");
    const OLECHAR more[] = {0, L'c'};
    ASSERT_EQ(a.Append(more, 2), S_OK);
    // Two characters plus two appended make 4. The NUL counts as one of them, and the next append
    // goes behind the "c", not over the NUL.
    EXPECT_EQ(a.Length(), 4u);
    EXPECT_EQ(a.m_str[2], 0);
    EXPECT_EQ(a.m_str[3], L'c');
    a += L"d";
    EXPECT_EQ(a.Length(), 5u);
}

TEST(CComBSTR, EqualityCountsTheWholeLength)
{
    const OLECHAR withNul[] = {L'a', 0, L'b'};
    // A comparison that stopped at the NUL would see "a" on both sides and call them equal.
    CComBSTR a(3, withNul);
    CComBSTR b(L"a");
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(CComBSTR() == CComBSTR(L""));
}

TEST(CComBSTR, AttachDetachAndCopyTo)
{
    CComBSTR a;
    a.Attach(SysAllocString(L"x"));
    BSTR copy = nullptr;
    // CopyTo allocates a second string for the caller to free. Detach below allocates nothing but
    // gives up ownership, so raw has to be freed as well.
    ASSERT_EQ(a.CopyTo(&copy), S_OK);
    EXPECT_STREQ(copy, L"x");
    SysFreeString(copy);
    BSTR raw = a.Detach();
    EXPECT_EQ(a.m_str, nullptr);
    SysFreeString(raw);
}

TEST(CComBSTR, NarrowTextIsWidenedAsLatin1)
{
    // The escape ends before the t, which is no hex digit, so the byte E4 becomes the one
    // character with that code.
    CComBSTR a("Ger\xE4t");
    EXPECT_EQ(a, L"Gerät");
}

TEST(CComBSTR, CaseChangeCoversLatin1Letters)
{
    CComBSTR a(L"Abc-Äö");
    a.ToLower();
    EXPECT_EQ(a, L"abc-äö");
    a.ToUpper();
    EXPECT_EQ(a, L"ABC-ÄÖ");
}

TEST(CComBSTR, OrdersLikeVarBstrCmp)
{
    EXPECT_TRUE(CComBSTR(L"a") < CComBSTR(L"b"));
    EXPECT_FALSE(CComBSTR(L"b") < CComBSTR(L"a"));
    // The order is strict, as sorted containers need it: equal strings are not less than each
    // other.
    EXPECT_FALSE(CComBSTR(L"a") < CComBSTR(L"a"));
}

}  // namespace
