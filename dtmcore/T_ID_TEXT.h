// A number with its text: the hardware database's release version as the
// DTM's identity shows it.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_ID_TEXT {
    LONG id = 0;
    CComBSTR text{L""};
};
