// An I/O module's HART answer parsed from the hexadecimal text of a DP-V1
// read. Byte 0 bits 0-2 hold the module state (0-2 idle, 3 busy, 4 reply
// with frame, 5 reply without a frame parsed here, 6-7 error), byte 1 is
// not read; with state 4 the HART reply frame follows from byte 2:
//
//   delimiter | address (5 bytes for 0x86, else 1) | command | byte count |
//   response code | device status | byte count - 2 data bytes [| check byte]
//
// An answer that does not read as such (no hexadecimal text, a frame cut
// short or with a byte count below 2) is the module state 6, an error; one
// longer than a record (240 bytes) is state 7. Built on the stack for one
// evaluation.
#pragma once

#include "dtmcore/HartResponse.h"

class HartResponse_GRT : public HartResponse {
public:
    static constexpr unsigned int MaxAnswerBytes = 240;
    static constexpr unsigned int MaxDataBytes = 240;
    static constexpr BYTE LongFrameDelimiter = 0x86;
    static constexpr BYTE LongAddressLength = 5;
    static constexpr BYTE StateIdleLast = 2;
    static constexpr BYTE StateBusy = 3;
    static constexpr BYTE StateReply = 4;
    static constexpr BYTE StateReplyWithoutFrame = 5;
    static constexpr BYTE StateBadAnswer = 6;
    static constexpr BYTE StateError = 7;

    explicit HartResponse_GRT(const CComBSTR& answer);

    bool IsBusy() override;
    bool IsError() override;
    bool HasReply() override;
    bool IsIdle() override;
    CComBSTR GetDataText() override;
    BYTE GetCommand() override;
    BYTE GetResponseCode() override;
    BYTE GetDeviceStatus() override;
    virtual ~HartResponse_GRT() = default;

    BYTE GetModuleState() const { return m_moduleState; }
    BYTE GetByteCount() const { return m_byteCount; }
    BYTE GetDataLength() const { return m_dataLength; }

private:
    void Parse(const CComBSTR& answer);

    BYTE m_moduleState = StateError;
    BYTE m_command = 0;
    BYTE m_byteCount = 0;
    BYTE m_responseCode = 0;
    BYTE m_deviceStatus = 0;
    BYTE m_data[MaxDataBytes]{};
    BYTE m_dataLength = 0;
};
