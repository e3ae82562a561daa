// Table lookups behind the enumeration texts of the element records.
#pragma once

#include <cstddef>
#include <cwchar>

#include "platform/win/WinTypes.h"

// The text of a number; numbers outside the table (negative ones included,
// as they compare unsigned) give the table's text for any other number.
template <std::size_t N>
const wchar_t* XmlEnumText(const wchar_t* const (&texts)[N], LONG number, const wchar_t* otherText)
{
    const ULONG index = static_cast<ULONG>(number);
    return index < N ? texts[index] : otherText;
}

// The number of the first table text equal to the text (case-sensitive,
// whole text), searched from the entry `first` on; otherNumber when none.
template <std::size_t N>
LONG XmlEnumNumber(const wchar_t* const (&texts)[N], const wchar_t* text, LONG otherNumber, std::size_t first = 0)
{
    if (text == nullptr)
        text = L"";
    for (std::size_t i = first; i < N; ++i) {
        if (std::wcscmp(texts[i], text) == 0)
            return static_cast<LONG>(i);
    }
    return otherNumber;
}
