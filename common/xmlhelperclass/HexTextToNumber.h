// Reading of the hexadecimal error-code texts of FDT communication answers.
#pragma once

#include "platform/win/WinTypes.h"

// Two digits per byte, at most four bytes, first byte most significant,
// blanks between pairs skipped; an empty text or a pair without a digit
// gives 0 ("0A" 10, "123456" 1193046, "ABC" 43788, "G1" 0).
ULONG HexTextToNumber(const wchar_t* text);
