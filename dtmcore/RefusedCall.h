// The answer of a channel call the DTM's state machine refuses, or of a
// channel without its context: S_OK, and a refusal must not read as
// success, so false or null goes into the out-argument.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/win/WinTypes.h"

namespace dtmcore {

inline HRESULT Refused(VARIANT_BOOL* result)
{
    if (result)
        *result = VARIANT_FALSE;
    return S_OK;
}

inline HRESULT Refused(BSTR* text)
{
    if (text)
        *text = nullptr;
    return S_OK;
}

}  // namespace dtmcore
