// Two owned texts: a DTM variable's name and its displayed value in the
// exported variables, or the two sides of a compare result.
#pragma once

#include "platform/com/CComBSTR.h"

struct T_TEXT_PAIR {
    // Both texts null until set; copies duplicate both texts.
    CComBSTR first;
    CComBSTR second;
};
