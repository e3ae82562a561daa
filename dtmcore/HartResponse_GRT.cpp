/*
 * Decodes the answer once, in the constructor, and the getters then report only what was stored.
 * The module state steers everything: Parse goes on to the frame only for StateReply, and each
 * check that fails replaces the state, so callers should ask for the state before they use the
 * frame's values.
 */
#include "dtmcore/HartResponse_GRT.h"

#include <cstring>

#include "common/helperclass/CBSTRConverter.h"

namespace {
// Offsets within the answer record.
constexpr unsigned int DelimiterAt = 2;
constexpr unsigned int AddressAt = 3;
constexpr BYTE StateMask = 0x07;
}  // namespace

HartResponse_GRT::HartResponse_GRT(const CComBSTR& answer)
{
    try {
        Parse(answer);
    } catch (...) {
        // The constructor lets no exception out. Zeroing the length makes GetDataText return empty
        // text.
        m_moduleState = StateBadAnswer;
        m_dataLength = 0;
    }
}

void HartResponse_GRT::Parse(const CComBSTR& answer)
{
    // Two digits make one byte: 480 characters give 240 and go on, 482 give 241 and stop here,
    // before the fixed buffer is used.
    if (answer.Length() / 2 > MaxAnswerBytes)
        return;  // longer than any record: stays StateError
    BYTE bytes[MaxAnswerBytes];
    BYTE count = sizeof(bytes);
    const CBSTRConverter converter;
    if (!converter.BSTRToByteArray(answer, bytes, count) || count == 0) {
        m_moduleState = StateBadAnswer;
        return;
    }
    m_moduleState = bytes[0] & StateMask;
    if (m_moduleState != StateReply)
        return;

    // The frame's header up to the device status, then its data.
    if (count <= DelimiterAt) {
        m_moduleState = StateBadAnswer;
        return;
    }
    // With delimiter 0x86 the command is at byte 8 and the data at 12; with any other it is at 4
    // and the data at 8. The count check below must precede the four header reads.
    const unsigned int addressLength = bytes[DelimiterAt] == LongFrameDelimiter ? LongAddressLength : 1;
    const unsigned int commandAt = AddressAt + addressLength;
    const unsigned int dataAt = commandAt + 4;
    if (count < dataAt) {
        m_moduleState = StateBadAnswer;
        return;
    }
    m_command = bytes[commandAt];
    m_byteCount = bytes[commandAt + 1];
    m_responseCode = bytes[commandAt + 2];
    m_deviceStatus = bytes[commandAt + 3];
    // The byte count includes response code and device status, hence the 2. Testing for less than
    // 2 first keeps the subtraction from going negative and wrapping when cast. A byte count of 5
    // needs 3 bytes from dataAt on; further bytes are ignored.
    if (m_byteCount < 2 || count - dataAt < static_cast<unsigned int>(m_byteCount - 2)) {
        m_moduleState = StateBadAnswer;
        return;
    }
    m_dataLength = static_cast<BYTE>(m_byteCount - 2);
    std::memcpy(m_data, bytes + dataAt, m_dataLength);
}

bool HartResponse_GRT::IsBusy()
{
    return m_moduleState == StateBusy;
}

bool HartResponse_GRT::IsError()
{
    return m_moduleState == StateBadAnswer || m_moduleState == StateError;
}

bool HartResponse_GRT::HasReply()
{
    // Also true for StateReplyWithoutFrame, where command, codes and data length are still 0.
    return m_moduleState == StateReply || m_moduleState == StateReplyWithoutFrame;
}

bool HartResponse_GRT::IsIdle()
{
    return m_moduleState <= StateIdleLast;
}

CComBSTR HartResponse_GRT::GetDataText()
{
    try {
        return CBSTRConverter().BytesToHexText(m_data, m_dataLength);
    } catch (...) {
        return CComBSTR();
    }
}

BYTE HartResponse_GRT::GetCommand()
{
    return m_command;
}

BYTE HartResponse_GRT::GetResponseCode()
{
    return m_responseCode;
}

BYTE HartResponse_GRT::GetDeviceStatus()
{
    return m_deviceStatus;
}
