// The characters of byte and error-code texts: hexadecimal digits of either
// case, and the blanks a stream reader skips between them.
#pragma once

// The digit's value, or -1 for any other character.
constexpr int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

constexpr bool IsHexTextBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}
