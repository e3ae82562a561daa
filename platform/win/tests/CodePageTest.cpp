// Windows-1252 (the "ANSI code page") and UTF-8 to and from wide text.
#include <gtest/gtest.h>

#include "platform/win/CodePage.h"
#include "platform/win/LastError.h"

// Every row is checked in both directions, so a byte must come back from its character unchanged.
// From 0xA0 up the sampled bytes equal their character numbers; most of the differences lie in
// 0x80 to 0x9F.
TEST(CodePage, Windows1252BytesMapToTheirCharactersAndBack)
{
    struct Case {
        unsigned char byte;
        wchar_t character;
    } cases[] = {
        {0x41, L'A'},
        {0x00, 0},
        {0x7F, 0x7F},
        {0x80, 0x20AC},
        {0x82, 0x201A},
        {0x85, 0x2026},
        {0x8A, 0x0160},
        {0x8C, 0x0152},
        {0x91, 0x2018},
        {0x93, 0x201C},
        {0x96, 0x2013},
        {0x97, 0x2014},
        {0x99, 0x2122},
        {0x9F, 0x0178},
        {0xA0, 0x00A0},
        {0xA7, 0x00A7},
        {0xC4, 0x00C4},
        {0xD6, 0x00D6},
        {0xDC, 0x00DC},
        {0xDF, 0x00DF},
        {0xE4, 0x00E4},
        {0xE9, 0x00E9},
        {0xFF, 0x00FF},
        // The five bytes the code page leaves undefined keep their number.
        {0x81, 0x0081},
        {0x8D, 0x008D},
        {0x8F, 0x008F},
        {0x90, 0x0090},
        {0x9D, 0x009D},
    };
    for (const Case& c : cases) {
        // Built by count, so that byte 0 gives a text of length one and not an empty one.
        const std::string bytes(1, static_cast<char>(c.byte));
        EXPECT_EQ(zv7::win::AnsiToWide(bytes), std::wstring(1, c.character)) << "byte " << int(c.byte);
        EXPECT_EQ(zv7::win::WideToAnsi(std::wstring(1, c.character)), bytes) << "byte " << int(c.byte);
    }
}

TEST(CodePage, CharactersWithoutAnAnsiFormBecomeBlanks)
{
    // One blank stands for each lost character, U+1F600 included. U+0080 is lost too, since byte
    // 0x80 means U+20AC.
    EXPECT_EQ(zv7::win::WideToAnsi(L"a\u0100b\u4E2Dc\U0001F600d\u0080"), "a b c d ");
    char out[8] = {};
    BOOL defaulted = FALSE;
    // U+0394 has no byte in the code page; without a given default character it becomes a blank,
    // and the flag reports the loss.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"x\u0394y", 3, out, 8, nullptr, &defaulted), 3);
    EXPECT_EQ(std::string(out, 3), "x y");
    EXPECT_TRUE(defaulted);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"x\u0394y", 3, out, 8, "?", nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "x?y") << "a given default character is used";
}

TEST(CodePage, PlatformCallsMeasureTerminateAndRefuseSmallBuffers)
{
    // A null buffer of size 0 asks for the needed size: four characters and the terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80uro", -1, nullptr, 0), 5) << "-1 counts the terminator";
    wchar_t wide[5];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80uro", -1, wide, 5), 5);
    EXPECT_EQ(std::wstring(wide), L"\u20ACuro");
    wchar_t small[2];
    // Three characters do not fit into two, and the result is 0, not a partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // U+20AC takes three bytes in UTF-8, and the terminator makes four.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(MultiByteToWideChar(437, 0, "a", 1, wide, 5), 0) << "other code pages are not offered";
}

TEST(CodePage, Utf8RoundTripsAndMalformedInputBecomesReplacementCharacters)
{
    const std::wstring text = L"A\u00E4\u20AC\U0001F600";
    // The text has one character of each UTF-8 length, from one to four bytes.
    EXPECT_EQ(zv7::win::WideToUtf8(text), "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(zv7::win::Utf8ToWide(zv7::win::WideToUtf8(text)), text);
    // 0xE4 opens a three-byte sequence that "z" does not continue; the bad byte alone is replaced
    // and "z" is kept.
    EXPECT_EQ(zv7::win::Utf8ToWide("a\xE4z"), L"a\uFFFDz");
    EXPECT_EQ(zv7::win::Utf8ToWide("\xC0\x80"), L"\uFFFD\uFFFD") << "overlong forms are refused";
    // Made by a cast because a literal may not name a surrogate.
    const std::wstring unpaired = std::wstring(1, static_cast<wchar_t>(0xD800)) + L"z";
    EXPECT_EQ(zv7::win::WideToUtf8(unpaired), "\xEF\xBF\xBDz") << "a lone surrogate is written as U+FFFD";
    // An encoded U+FFFD is valid input, so finding that character in decoded text does not prove
    // the bytes were malformed.
    EXPECT_TRUE(zv7::win::IsValidUtf8("plain \xC3\xA4 \xEF\xBF\xBD"));
    EXPECT_FALSE(zv7::win::IsValidUtf8("latin \xE4"));
}
