// Small text helpers of the logger and its callers.
#pragma once

#include "platform/com/CComBSTR.h"

// The text in the ANSI code page into a narrow buffer of length bytes, cut
// at length - 1 and always terminated. A null text, or a buffer that cannot
// hold every character and the terminator, gives an empty string and false.
bool BSTRToChar(const BSTR& text, char* buffer, unsigned int length);
// Equal after both texts were lower-cased.
bool IsEqualNoCase(CComBSTR a, CComBSTR b);
