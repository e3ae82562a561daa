// GUID text forms: parse with and without braces, format, generate, order.
#include "platform/com/CComBSTR.h"
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <unordered_set>

using namespace zv7::com;

namespace {

// Exercises the GUID helpers against one sample value, which is parsed at compile time and then
// serves as the expected result for parsing and formatting. A parameterized table feeds each text
// to both the narrow and the wide parser, while the other tests cover the COM-style functions with
// their buffer sizes and error codes. Generated GUIDs are checked for their version bits, for
// uniqueness and for a lossless trip through text, also across a fork. The last tests cover
// ordering and conversion to a BSTR.
constexpr GUID kSample = MakeGuid("0619C9BF-F0E3-4cb6-96A5-A28CC11BB58F");

TEST(Guid, LiteralIsParsedAtCompileTime)
{
    static_assert(kSample.Data1 == 0x0619C9BF);
    static_assert(kSample.Data2 == 0xF0E3);
    static_assert(kSample.Data3 == 0x4CB6);
    // The fourth and fifth groups fill Data4 byte by byte in reading order: 96A5 gives bytes 0x96
    // and 0xA5, and the closing 8F lands in Data4[7].
    static_assert(kSample.Data4[0] == 0x96 && kSample.Data4[1] == 0xA5 && kSample.Data4[7] == 0x8F);
    static_assert(MakeGuid("{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F}") == kSample);
}

struct ParseCase {
    const char* text;
    bool accepted;
};

class GuidParseTable : public ::testing::TestWithParam<ParseCase> { };

TEST_P(GuidParseTable, AcceptsOnlyTheBareAndBracedForms)
{
    const ParseCase& c = GetParam();
    GUID g{};
    EXPECT_EQ(GuidFromString(std::string(c.text), g), c.accepted) << c.text;
    if (c.accepted) {
        EXPECT_EQ(g, kSample) << c.text;
    }
    // Copying char by char widens correctly because the table's texts are plain ASCII.
    std::wstring wide(c.text, c.text + std::strlen(c.text));
    GUID w{};
    EXPECT_EQ(GuidFromString(wide, w), c.accepted) << c.text;
}

// A bare text has 36 characters and a braced one 38. Several rejected rows keep a valid length,
// such as the misplaced hyphen with 36 and the parentheses with 38, so a length check alone would
// not pass this table.
INSTANTIATE_TEST_SUITE_P(Texts, GuidParseTable,
                         ::testing::Values(ParseCase{"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F", true},
                                           ParseCase{"0619c9bf-f0e3-4cb6-96a5-a28cc11bb58f", true},
                                           ParseCase{"{0619C9BF-F0E3-4cb6-96A5-A28CC11BB58F}", true},
                                           ParseCase{"{0619c9bf-f0e3-4cb6-96a5-a28cc11bb58f}", true},
                                           ParseCase{"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58", false},  // 35 characters
                                           ParseCase{"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F0", false},  // 37 characters
                                           ParseCase{"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58G}", false},  // G is no digit
                                           ParseCase{"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F", false},  // brace missing
                                           ParseCase{"(0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F)", false},
                                           ParseCase{"0619C9BFF0E3-4CB6-96A5-A28CC11BB58F-",
                                                     false},  // hyphen misplaced
                                           ParseCase{"", false}));

TEST(Guid, FormatsUpperCaseWithAndWithoutBraces)
{
    EXPECT_EQ(GuidToString(kSample), L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F}");
    EXPECT_EQ(GuidToString(kSample, false), L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F");
    EXPECT_EQ(GuidToNarrowString(GUID_NULL, false), "00000000-0000-0000-0000-000000000000");
}

TEST(Guid, StringFromGUID2NeedsRoomForBracesAndTerminator)
{
    // The braced text takes 38 characters and the terminator one more. The return value counts the
    // terminator, hence 39, and a buffer one short yields 0.
    OLECHAR buf[39];
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
    ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
    EXPECT_STREQ(buf, L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F}");
}

TEST(Guid, StringFromCLSIDAllocatesTheBracedText)
{
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_STREQ(text, L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F}");
    // The text belongs to the caller, who must release it with the COM task allocator.
    CoTaskMemFree(text);
}

TEST(Guid, CLSIDFromStringTakesOnlyTheBracedForm)
{
    CLSID c{};
    EXPECT_EQ(CLSIDFromString(L"{0619c9bf-f0e3-4cb6-96a5-a28cc11bb58f}", &c), S_OK);
    EXPECT_EQ(c, kSample);
    // GuidFromString accepts this same bare text; CLSIDFromString demands the braces.
    EXPECT_EQ(CLSIDFromString(L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F", &c), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58}", &c), CO_E_CLASSSTRING);
    IID i{};
    EXPECT_EQ(IIDFromString(L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F}", &i), S_OK);
    // Malformed text yields a different code here than from CLSIDFromString, so callers cannot
    // test both for one value.
    EXPECT_EQ(IIDFromString(L"nonsense", &i), E_INVALIDARG);
}

TEST(Guid, RoundTripThroughText)
{
    for (int k = 0; k < 100; ++k) {
        const GUID g = NewGuid();
        GUID back{};
        ASSERT_TRUE(GuidFromString(GuidToString(g), back));
        EXPECT_EQ(back, g);
        ASSERT_TRUE(GuidFromString(GuidToString(g, false), back));
        EXPECT_EQ(back, g);
    }
}

TEST(Guid, GeneratedValuesAreRandomVersion4AndDistinct)
{
    std::unordered_set<GUID> seen;
    for (int k = 0; k < 1000; ++k) {
        GUID g{};
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The version is the top four bits of Data3 and the variant the top two of Data4[0]. In
        // kSample, 0x4CB6 >> 12 is 4 and 0x96 & 0xC0 is 0x80.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(g).second);
    }
    EXPECT_NE(NewGuid(), GUID_NULL);
}

// The generator's bytes are fetched a block at a time; a child process
// starts without the block of its parent, so the two never hand out the same
// GUID.
TEST(Guid, ChildProcessMakesOtherGuidsThanItsParent)
{
    // Drawn before the fork so that the parent already holds a block; a child that kept its copy
    // would repeat the parent's next GUID.
    GUID first{};
    ASSERT_EQ(CoCreateGuid(&first), S_OK);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the remaining tests nor flushes output
    // buffers inherited from the parent.
    if (child == 0) {
        GUID made{};
        const bool written = CoCreateGuid(&made) == S_OK && ::write(fds[1], &made, sizeof made) == sizeof made;
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    GUID parentNext{};
    ASSERT_EQ(CoCreateGuid(&parentNext), S_OK);
    GUID childNext{};
    // With the parent's write end closed, a child that ends without writing makes this read return
    // 0 instead of blocking. The count is judged only after waitpid, so the child is reaped first.
    const ssize_t got = ::read(fds[0], &childNext, sizeof childNext);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof childNext));
    EXPECT_NE(childNext, parentNext);
    EXPECT_NE(childNext, first);
}

TEST(Guid, OrderFollowsTheTextForm)
{
    // On a little-endian machine Data1 is stored here as FF FF FF 0F and in b as 00 00 00 A0, so
    // comparing raw memory would put b first. The text order needs the fields compared as unsigned
    // numbers.
    const GUID a = MakeGuid("0FFFFFFF-0000-0000-0000-000000000000");
    const GUID b = MakeGuid("A0000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    std::set<GUID> ordered{b, a};
    EXPECT_EQ(*ordered.begin(), a);
    EXPECT_TRUE(IsEqualGUID(a, a));
    EXPECT_FALSE(IsEqualGUID(a, b));
}

TEST(Guid, CComBSTRFromGuidIsBraced)
{
    CComBSTR text(kSample);
    EXPECT_EQ(text, L"{0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F}");
}

}  // namespace
