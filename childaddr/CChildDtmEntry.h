// One device DTM found below a channel of the I/O module, as its parameter
// document describes it.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

namespace wendal {

struct CChildDtmEntry {
    // Meaningful only when writable is set.
    BYTE address = 0;
    CComBSTR tag;
    // Name, vendor, version and date of the child's version information.
    CComBSTR device;
    CComBSTR vendor;
    CComBSTR version;
    CComBSTR date;
    // The document holds an address, so a new one can be set.
    bool writable = false;
    // Where the frame's topology keeps the child.
    CComBSTR systemTag;
};

}  // namespace wendal
