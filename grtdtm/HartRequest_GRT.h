// The request record of one HART frame that the I/O module sends to a field
// device below one of its channels, as a primary master: a control byte,
// the number of preambles the module puts in front, then the frame from the
// delimiter to the longitudinal check byte. The preambles themselves are
// the module's business, only their number travels.
//
// A request that cannot become a whole frame (data that is not strict
// hexadecimal, or more data than the frame holds) is refused, so that the
// station never gets a frame of delimiter and address only.
#pragma once

#include "grtdtm/HartRequest.h"
#include "platform/win/WinTypes.h"

class HartRequest_GRT : public HartRequest {
public:
    // Bytes of a HART frame, delimiter to check byte.
    static constexpr unsigned int FrameSize = 234;
    // Bytes of a long (unique) address: manufacturer, device type and the
    // three bytes of the device identification.
    static constexpr unsigned int LongAddressSize = 5;
    static constexpr BYTE ShortFrameDelimiter = 0x02;
    static constexpr BYTE LongFrameDelimiter = 0x82;
    // The primary-master bit of the first address byte.
    static constexpr BYTE PrimaryMaster = 0x80;
    // Preambles of the identification request, before the device has told its own count.
    static constexpr BYTE IdentificationPreambles = 5;
    // Largest data of a long frame (6 + 2 + 225 + 1 = 234) and of a short frame.
    static constexpr unsigned int MaxLongFrameData = 225;
    static constexpr unsigned int MaxShortFrameData = 229;

    // An empty record (no frame bytes) until Build succeeds.
    HartRequest_GRT() = default;
    HartRequest_GRT(const HartRequest_GRT&) = default;
    HartRequest_GRT& operator=(const HartRequest_GRT&) = default;
    ~HartRequest_GRT() override = default;

    // longFrame non-zero: the long frame with all five address bytes; else
    // the short frame with address[0] as polling address. data: the
    // command's data bytes as text (empty for none). False, and the record
    // left empty, when the text is not strict hexadecimal or the frame would
    // not fit.
    bool Build(BYTE preambleCount, BYTE longFrame, const BYTE address[LongAddressSize], BYTE command,
               const CComBSTR& data);
    // Command 0 to polling address 0, the request that identifies any device.
    bool BuildIdentification();

    // Control byte, preamble count, then the frame bytes in use.
    void GetHexText(CComBSTR& text) const override;
    BYTE GetFrameLength() const { return m_frameLength; }
    BYTE GetPreambleCount() const { return m_preambleCount; }
    const BYTE* GetFrame() const { return m_frame; }

    // XOR of the first count bytes.
    static BYTE CheckByte(const BYTE* frame, BYTE count);

private:
    BYTE m_control = 0;
    BYTE m_preambleCount = 0;
    BYTE m_frame[FrameSize] = {};
    BYTE m_frameLength = 0;
};
