// The answer an I/O module gives to every read of its HART read index: its
// own processing state for the telegram last written to it and, once the
// field device has answered, the HART reply frame.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class HartResponse {
public:
    virtual bool IsBusy() = 0;
    virtual bool IsError() = 0;
    virtual bool HasReply() = 0;
    virtual bool IsIdle() = 0;
    // The reply's data bytes, two upper-case hexadecimal digits each; empty
    // when there are none.
    virtual CComBSTR GetDataText() = 0;
    // The three getters carry meaning only for a reply with its frame.
    virtual BYTE GetCommand() = 0;
    virtual BYTE GetResponseCode() = 0;
    virtual BYTE GetDeviceStatus() = 0;

protected:
    // Answers are deleted through their own classes.
    ~HartResponse() = default;
};
