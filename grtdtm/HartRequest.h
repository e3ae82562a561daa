// One HART request of the I/O-module DTM as it travels to the station: a
// record that knows its own text form, so that the HART coder can put it
// behind the tunnel head of a DP-V1 write.
#pragma once

#include "platform/com/CComBSTR.h"

class HartRequest {
public:
    virtual ~HartRequest() = default;
    // The record as two upper-case hexadecimal digits per byte.
    virtual void GetHexText(CComBSTR& text) const = 0;
};
