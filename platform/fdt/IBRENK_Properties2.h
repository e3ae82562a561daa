// An I/O-module DTM asked by its central module to have its data set saved
// after a signal-list import. Dispatch id of its one method: 1.
#pragma once

#include "platform/com/Dispatch.h"

struct IBRENK_Properties2 : IDispatch {
    ZV7_INTERFACE(IBRENK_Properties2, IDispatch, "4C4FC9DF-3EB6-46D2-8341-79BC330E9130")
    virtual HRESULT requestSave() = 0;
};
constexpr IID IID_IBRENK_Properties2 = IBRENK_Properties2::iid;
