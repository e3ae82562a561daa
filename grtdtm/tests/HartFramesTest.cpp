// The bytes of the HART requests that the I/O module tunnels to its field
// devices, and the device identity read from a command 0 reply.
#include "grtdtm/HARTCMD0_Response.h"
#include "grtdtm/HartRequest_GRT.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring HexText(const HartRequest_GRT& request)
{
    CComBSTR text;
    request.GetHexText(text);
    return text.ToWString();
}

// One pair is one byte, so count is also the number of data bytes: 225 pairs give 450 characters.
std::wstring Repeat(const wchar_t* pair, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += pair;
    return text;
}

// Device address for the tests that look at sizes and not at address bytes.
const BYTE kLongAddress[5] = {0x26, 0x06, 0x12, 0x34, 0x56};

TEST(HartFramesTest, IdentificationIsTheSameSevenBytesForEveryDevice)
{
    HartRequest_GRT request;
    // Needs no argument, because the device's long address is known only after its reply. The
    // check byte covers the frame from the delimiter on: 02 XOR 80 XOR 00 XOR 00 is 82.
    ASSERT_TRUE(request.BuildIdentification());
    // control, preambles, delimiter, address | master, command 0, count 0, check
    EXPECT_EQ(HexText(request), L"00" L"05" L"02" L"80" L"00" L"00" L"82");
}

TEST(HartFramesTest, LongFrameCarriesTheFiveAddressBytesWithTheMasterBit)
{
    HartRequest_GRT request;
    const BYTE address[5] = {0xA6, 0x06, 0x12, 0x34, 0x56};  // manufacturer with the top bit set
    // The arguments are preamble count, long frame, address, command and data text. The address is
    // handed over with the top bit already set and must come out as it went in.
    ASSERT_TRUE(request.Build(7, 1, address, 3, CComBSTR(L"0102")));
    // 00 control, 07 preambles, 82 delimiter, A6 06 12 34 56 address, 03
    // command, 02 count, 01 02 data, check = XOR from the delimiter on
    const BYTE frame[] = {0x82, 0xA6, 0x06, 0x12, 0x34, 0x56, 0x03, 0x02, 0x01, 0x02};
    // Step by step from 82: 24, 22, 30, 04, 52, 51, 53, 52, 50. The control and preamble bytes are
    // not part of it.
    EXPECT_EQ(HartRequest_GRT::CheckByte(frame, sizeof frame), 0x50);
    EXPECT_EQ(HexText(request), L"0007" L"82" L"A606123456" L"03" L"02" L"0102" L"50");
}

TEST(HartFramesTest, EmptyDataGivesByteCountZero)
{
    HartRequest_GRT request;
    ASSERT_TRUE(request.Build(5, 1, kLongAddress, 13, CComBSTR(L"")));
    // Delimiter and five address bytes are 6, command and count 2, the check byte 1. The count
    // stands at index 7, after delimiter, address and command.
    EXPECT_EQ(request.GetFrameLength(), 6 + 2 + 1);
    EXPECT_EQ(request.GetFrame()[7], 0x00);
}

TEST(HartFramesTest, FrameSizeAndDataTextLimits)
{
    struct Case {
        const char* name;
        BYTE longFrame;
        std::wstring data;
        bool built;
    };
    // Both frame kinds share one size of 234 bytes: 225 data bytes plus 9 around them in a long
    // frame, 229 plus 5 in a short one. Blanks between pairs are skipped, but text of nothing but
    // blanks is refused, unlike empty text.
    const Case cases[] = {
        {"long frame filled by 225 bytes", 1, Repeat(L"A5", 225), true},
        {"long frame, 226 bytes", 1, Repeat(L"A5", 226), false},
        {"short frame filled by 229 bytes", 0, Repeat(L"A5", 229), true},
        {"short frame, 230 bytes", 0, Repeat(L"A5", 230), false},
        {"odd digit count", 1, L"012", false},
        {"no hexadecimal digit", 1, L"0G", false},
        {"blanks between pairs", 1, L"01 02", true},
        {"blanks only", 1, L"  ", false},
    };
    for (const Case& c : cases) {
        HartRequest_GRT request;
        EXPECT_EQ(request.Build(5, c.longFrame, kLongAddress, 1, CComBSTR(c.data.c_str())), c.built) << c.name;
        // The length is compared with the frame's own count byte, at index 7 or 3, and not with
        // the text, whose blanks would spoil the sum: "01 02" has count 2 and length 11.
        if (c.built)
            EXPECT_EQ(request.GetFrameLength(), request.GetFrame()[c.longFrame ? 7 : 3] + (c.longFrame ? 9 : 5))
                << c.name;
        else
            EXPECT_EQ(request.GetFrameLength(), 0) << c.name << ": never delimiter and address only";
    }
    HartRequest_GRT full;
    ASSERT_TRUE(full.Build(5, 1, kLongAddress, 1, CComBSTR(Repeat(L"A5", 225).c_str())));
    EXPECT_EQ(full.GetFrameLength(), HartRequest_GRT::FrameSize);
}

TEST(HartFramesTest, CommandZeroIdentityComesFromTheFirstTwelveBytes)
{
    // FE expansion, 26 manufacturer, 06 device type, 05 preambles,
    // 07 01 03 0A revisions, 00 flags, 12 34 56 device identification
    const std::wstring twelve = L"FE" L"26" L"06" L"05" L"0701030A" L"00" L"123456";
    struct Case {
        const char* name;
        std::wstring data;
        bool complete;
    };
    // The broken text is good for eleven bytes and fails only in the last one. An identity is
    // taken whole or not at all, so even the manufacturer, which could be read, must stay 0.
    const Case cases[] = {
        {"12 bytes", twelve, true},
        {"20 bytes (expanded fields)", twelve + Repeat(L"EE", 8), true},
        {"8 bytes", twelve.substr(0, 16), false},
        {"not hexadecimal", twelve.substr(0, 22) + L"5G", false},
        {"empty", L"", false},
    };
    for (const Case& c : cases) {
        const HARTCMD0_Response identity{CComBSTR(c.data.c_str())};
        EXPECT_EQ(identity.IsComplete(), c.complete) << c.name;
        if (!c.complete) {
            EXPECT_EQ(identity.GetManufacturerId(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(identity.GetManufacturerId(), 0x26) << c.name;
        EXPECT_EQ(identity.GetDeviceType(), 0x06) << c.name;
        EXPECT_EQ(identity.GetPreambleCount(), 0x05) << c.name;
        EXPECT_EQ(identity.GetDeviceId1(), 0x12) << c.name;
        EXPECT_EQ(identity.GetDeviceId2(), 0x34) << c.name;
        EXPECT_EQ(identity.GetDeviceId3(), 0x56) << c.name;
    }
}

}  // namespace
