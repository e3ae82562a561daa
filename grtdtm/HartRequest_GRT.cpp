/*
 * Assembles a HART request in a local frame and copies it into the record once all checks have
 * passed. Build clears the stored length first, so a refused request leaves no frame bytes behind.
 * GetHexText then writes the control byte, the preamble count and the used part of the frame; call
 * it after a successful Build.
 */
#include "grtdtm/HartRequest_GRT.h"

#include "common/helperclass/CBSTRConverter.h"

bool HartRequest_GRT::Build(BYTE preambleCount, BYTE longFrame, const BYTE address[LongAddressSize], BYTE command,
                            const CComBSTR& data)
{
    m_control = 0;
    m_preambleCount = preambleCount;
    m_frameLength = 0;

    BYTE frame[FrameSize] = {};
    unsigned int length = 0;
    if (longFrame != 0) {
        frame[length++] = LongFrameDelimiter;
        for (unsigned int i = 0; i < LongAddressSize; ++i)
            frame[length++] = address[i];
        frame[1] |= PrimaryMaster;
    } else {
        frame[length++] = ShortFrameDelimiter;
        frame[length++] = static_cast<BYTE>(address[0] | PrimaryMaster);
    }

    // Command, byte count and check byte follow the address.
    const unsigned int room = FrameSize - length - 3;
    BYTE bytes[CBSTRConverter::MaxBytes] = {};
    BYTE count = 0;
    if (!data.IsEmpty()) {
        count = static_cast<BYTE>(CBSTRConverter::MaxBytes);
        if (!CBSTRConverter().BSTRToByteArray(data, bytes, count))
            return false;
    }
    // Checked before any data byte is copied, so the loop below cannot run past the frame.
    if (count > room)
        return false;

    frame[length++] = command;
    frame[length++] = count;
    for (unsigned int i = 0; i < count; ++i)
        frame[length++] = bytes[i];
    // Covers delimiter through last data byte. The identification request has the bytes 02 80 00
    // 00, whose XOR is 82, so its record reads 00050280000082.
    frame[length] = CheckByte(frame, static_cast<BYTE>(length));
    ++length;

    for (unsigned int i = 0; i < length; ++i)
        m_frame[i] = frame[i];
    m_frameLength = static_cast<BYTE>(length);
    return true;
}

bool HartRequest_GRT::BuildIdentification()
{
    const BYTE pollingAddress[LongAddressSize] = {};
    return Build(IdentificationPreambles, 0, pollingAddress, 0, CComBSTR(L""));
}

void HartRequest_GRT::GetHexText(CComBSTR& text) const
{
    BYTE record[2 + FrameSize];
    record[0] = m_control;
    record[1] = m_preambleCount;
    for (unsigned int i = 0; i < m_frameLength; ++i)
        record[2 + i] = m_frame[i];
    text = CBSTRConverter().BytesToHexText(record, 2u + m_frameLength);
}

BYTE HartRequest_GRT::CheckByte(const BYTE* frame, BYTE count)
{
    BYTE check = 0;
    for (unsigned int i = 0; i < count; ++i)
        check ^= frame[i];
    return check;
}
