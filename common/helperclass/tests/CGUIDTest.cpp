/*
 * Checks how a GUID value class parses, prints, compares and moves. Text goes in through the
 * constructors or FromString and comes back through GetString, ToBSTR or CopyTo, mostly compared
 * with one upper-case form without braces. Value and text are checked apart, because a move takes
 * the text away from the source but leaves its value. The last test uses the class as the key of a
 * pool, looked up by value and walked in key order.
 */
#include "common/helperclass/CGUID.h"
#include "common/helperclass/T_Pool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

constexpr const wchar_t* Canonical = L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F";

std::wstring Text(const CComBSTR& text)
{
    return text.ToWString();
}

TEST(CGUIDTest, BracedAndBareTextsOfEitherCaseGiveOneValueInCanonicalForm)
{
    const CGUID braced(L"{0619c9bf-f0e3-4cb6-96a5-a28cc11bb58f}");
    const CGUID bare("0619c9bf-f0e3-4cb6-96a5-a28cc11bb58f");
    const CGUID mixed(CComBSTR(L"{0619C9BF-F0E3-4cb6-96A5-A28CC11BB58F}"));
    EXPECT_TRUE(braced == bare);
    EXPECT_TRUE(bare == mixed);
    EXPECT_FALSE(braced != bare);
    EXPECT_EQ(Canonical, Text(braced.GetString()));
    EXPECT_EQ(Canonical, Text(bare.ToBSTR()));
    EXPECT_FALSE(braced < bare);
    EXPECT_FALSE(bare < braced);
}

TEST(CGUIDTest, TextsThatAreNoGuidThrowInvalidArgument)
{
    const wchar_t* refused[] = {
        L"",
        L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58",  // 35 characters
        L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58FF",  // 37 characters
        L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB5G8",  // no hexadecimal digit
        L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB5X8}",
        L"0619C9BF+F0E3-4CB6-96A5-A28CC11BB58F",  // wrong separator
        L"(0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F)",
    };
    // The constructor reports a bad text by throwing an HRESULT, so reaching the statement after
    // it means the text was accepted. Catching by hand lets the test check the code as well as the
    // type.
    for (const wchar_t* text : refused) {
        try {
            CGUID guid(text);
            ADD_FAILURE() << "accepted: " << std::string(text, text + std::wcslen(text));
        } catch (HRESULT hr) {
            EXPECT_EQ(E_INVALIDARG, hr);
        }
    }
    EXPECT_THROW(CGUID(static_cast<const char*>("not a guid")), HRESULT);
}

TEST(CGUIDTest, FailedParseReportsParserErrorAndKeepsValue)
{
    // FromString returns a failure code instead of throwing, and the value from before the call
    // must survive, in GetString as well as in CopyTo.
    CGUID guid(Canonical);
    EXPECT_TRUE(FAILED(guid.FromString(CComBSTR(L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB5X8}"))));
    EXPECT_EQ(Canonical, Text(guid.GetString()));
    // TextLength is 36 and leaves out the terminator, hence the extra element.
    wchar_t buffer[CGUID::TextLength + 1];
    EXPECT_TRUE(guid.CopyTo(buffer));
    EXPECT_EQ(std::wstring(Canonical), buffer);
}

TEST(CGUIDTest, NullGuid)
{
    CGUID guid;
    // A default-constructed object is not null, so the null value has to be asked for with
    // SetNull.
    EXPECT_FALSE(guid.IsNull());
    EXPECT_EQ(S_OK, guid.SetNull());
    EXPECT_TRUE(guid.IsNull());
    EXPECT_EQ(L"00000000-0000-0000-0000-000000000000", Text(guid.GetString()));
}

TEST(CGUIDTest, NewGuidsDiffer)
{
    CGUID a;
    CGUID b;
    EXPECT_TRUE(a != b);
    // GetGUID is copied into a local because Generate replaces the value in place.
    const GUID before = b.GetGUID();
    ASSERT_TRUE(b.Generate());
    EXPECT_FALSE(IsEqualGUID(before, b.GetGUID()));
    EXPECT_EQ(CGUID::TextLength, b.GetString().Length());
}

TEST(CGUIDTest, MoveLeavesSourceValueWithoutText)
{
    CGUID source(Canonical);
    CGUID moved(std::move(source));
    EXPECT_EQ(Canonical, Text(moved.GetString()));
    wchar_t buffer[CGUID::TextLength + 1];
    // The buffer is uninitialised, so CopyTo has to write a terminator even when the source has no
    // text left.
    source.CopyTo(buffer);
    EXPECT_EQ(std::wstring(), buffer) << "the source's text was taken over";
    EXPECT_TRUE(source == moved) << "the source's value stays";

    CGUID assigned;
    assigned = std::move(moved);
    EXPECT_EQ(Canonical, Text(assigned.GetString()));
    CGUID copy;
    copy = assigned;
    copy.CopyTo(buffer);
    EXPECT_EQ(std::wstring(Canonical), buffer);
}

// Ordering of the lower-case texts: digits before letters, field by field.
TEST(CGUIDTest, OrderFollowsLowerCaseText)
{
    const CGUID digit(L"9FFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    const CGUID letter(L"a0000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(digit < letter);
    EXPECT_FALSE(letter < digit);
    const CGUID lastByteLow(L"00000000-0000-0000-0000-000000000001");
    const CGUID lastByteHigh(L"00000000-0000-0000-0000-0000000000F0");
    // Earlier groups outweigh later ones: 0001 in the second group sorts after F0 in the last
    // byte.
    const CGUID secondGroup(L"00000000-0001-0000-0000-000000000000");
    EXPECT_TRUE(lastByteLow < lastByteHigh);
    EXPECT_TRUE(lastByteHigh < secondGroup);
}

TEST(CGUIDTest, KeysAPoolOfPendingRequests)
{
    T_Pool<CGUID, int> pending;
    // The key starting with b goes in before the one starting with a, so the key-order walk below
    // yields value 2 first although value 1 was added first.
    const CGUID first(L"b0000000-0000-0000-0000-000000000000");
    pending.Add(first, 1);
    pending.Add(CGUID(L"{a0000000-0000-0000-0000-000000000000}"), 2);
    int value = 0;
    ASSERT_TRUE(pending.Get(CGUID(L"B0000000-0000-0000-0000-000000000000"), &value));
    EXPECT_EQ(1, value);
    CGUID key;
    ASSERT_TRUE(pending.GetNextByKey(false, &key, &value));
    EXPECT_EQ(2, value);
    EXPECT_TRUE(pending.Remove(first));
    EXPECT_EQ(1u, pending.GetCount());
}

}  // namespace
