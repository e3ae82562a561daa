// The I/O module's HART answer read from its hexadecimal text: the module
// state tests and, for a reply with its frame, command, status and data.
#include "dtmcore/HartResponse_GRT.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::wstring text;
    // Expected tests: busy, error, reply, idle.
    bool busy, error, reply, idle;
};

std::wstring Repeat(const wchar_t* pair, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += pair;
    return text;
}

TEST(HartResponse_GRT, ModuleStateDecidesWhichTestHolds)
{
    const Case cases[] = {
        {"busy", L"0300", true, false, false, false},
        {"idle 0", L"0000", false, false, false, true},
        {"idle 1", L"0100", false, false, false, true},
        {"idle 2", L"0200", false, false, false, true},
        {"reply without frame", L"0500", false, false, true, false},
        {"error 6", L"0600", false, true, false, false},
        {"error 7", L"0700", false, true, false, false},
        {"bits 3-7 not read", L"F300", true, false, false, false},
        {"one byte", L"03", true, false, false, false},
        // state 4, 06 80: short frame, command 0, byte count 4, status 00 00, AB CD
        {"short frame reply", L"0400068000040000ABCD", false, false, true, false},
        {"check byte after the data", L"0400068000040000ABCD2C", false, false, true, false},
        {"lower-case digits", L"0400068000040000abcd", false, false, true, false},
        {"data past the end", L"0400068000050000ABCD", false, true, false, false},
        {"byte count 1", L"0400068000010000", false, true, false, false},
        {"byte count 0", L"0400068000000000", false, true, false, false},
        {"header cut short", L"04000680", false, true, false, false},
        {"state 4 alone", L"04", false, true, false, false},
        {"long frame cut short", L"0400868000000000000200", false, true, false, false},
        {"240 bytes", L"03" + Repeat(L"00", 239), true, false, false, false},
        {"241 bytes", L"03" + Repeat(L"00", 240), false, true, false, false},
        {"odd digit count", L"030", false, true, false, false},
        {"no hexadecimal pair", L"03ZZ", false, true, false, false},
        {"empty", L"", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HartResponse_GRT response{CComBSTR(c.text)};
        EXPECT_EQ(response.IsBusy(), c.busy);
        EXPECT_EQ(response.IsError(), c.error);
        EXPECT_EQ(response.HasReply(), c.reply);
        EXPECT_EQ(response.IsIdle(), c.idle);
        if (response.GetModuleState() != HartResponse_GRT::StateReply) {
            EXPECT_TRUE(response.GetDataText().IsEmpty());
        }
    }
}

// Replies with their frame: command, byte count, status and data.
TEST(HartResponse_GRT, ReplyFrameGivesCommandStatusAndData)
{
    struct Frame {
        const char* name;
        const wchar_t* text;
        BYTE command, byteCount, responseCode, deviceStatus;
        const wchar_t* data;
    };
    const Frame frames[] = {
        // state 4, byte 1, delimiter 06 (short), polling address 0, command 0,
        // byte count 4, response code 0, device status 0, data AB CD.
        {"short frame", L"0400068000040000abcd", 0x00, 4, 0x00, 0x00, L"ABCD"},
        // delimiter 86 (long), five address bytes: the command is byte 8, the
        // data starts at byte 12.
        {"long frame", L"04008626A1B2C3D40D054010010203", 0x0D, 5, 0x40, 0x10, L"010203"},
        // The demonstration station's answer to command 0 on slot 1 channel 0,
        // with the check byte 2C after the data.
        {"station", L"04010680000E0000FE2606050701030A001234562C", 0x00, 14, 0x00, 0x00, L"FE2606050701030A00123456"},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        HartResponse_GRT response{CComBSTR(f.text)};
        ASSERT_TRUE(response.HasReply());
        EXPECT_EQ(response.GetCommand(), f.command);
        EXPECT_EQ(response.GetByteCount(), f.byteCount);
        EXPECT_EQ(response.GetResponseCode(), f.responseCode);
        EXPECT_EQ(response.GetDeviceStatus(), f.deviceStatus);
        EXPECT_EQ(std::wstring(response.GetDataText()), f.data);
    }
}

}  // namespace
