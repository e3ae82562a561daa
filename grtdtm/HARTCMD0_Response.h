// The identity of a HART device as its command 0 reply tells it: the
// long address that every later request of the I/O module carries, and the
// number of preambles the device wants. Kept are the first 12 reply data
// bytes; a reply with expanded fields has more, which are not needed.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class HARTCMD0_Response {
public:
    // Reply data bytes that carry the identity.
    static constexpr unsigned int IdentityBytes = 12;

    // data: the reply data after response code and device status, as text.
    explicit HARTCMD0_Response(const CComBSTR& data);
    virtual ~HARTCMD0_Response() = default;

    // False when the reply was not strict hexadecimal or had fewer than 12
    // data bytes: the identity bytes are then all zero and must not be used.
    bool IsComplete() const { return m_complete; }

    BYTE GetManufacturerId() const { return m_data[1]; }
    BYTE GetDeviceType() const { return m_data[2]; }
    BYTE GetPreambleCount() const { return m_data[3]; }
    BYTE GetDeviceId1() const { return m_data[9]; }
    BYTE GetDeviceId2() const { return m_data[10]; }
    BYTE GetDeviceId3() const { return m_data[11]; }

private:
    BYTE m_data[IdentityBytes] = {};
    bool m_complete = false;
};
