#include "common/xmlhelperclass/HexTextToNumber.h"

#include "common/helperclass/HexText.h"

#include <cwchar>

namespace {

// Reads one pair as a stream extraction of a hexadecimal integer would:
// blanks in front skipped, a sign accepted, digits up to the first other
// character. False when no digit can be read.
bool ReadPair(const wchar_t* pair, std::size_t length, BYTE& out)
{
    std::size_t i = 0;
    while (i < length && IsHexTextBlank(pair[i]))
        ++i;
    bool negative = false;
    if (i < length && (pair[i] == L'+' || pair[i] == L'-')) {
        negative = pair[i] == L'-';
        ++i;
    }
    unsigned number = 0;
    bool anyDigit = false;
    for (; i < length && HexDigitValue(pair[i]) >= 0; ++i) {
        number = number * 16 + static_cast<unsigned>(HexDigitValue(pair[i]));
        anyDigit = true;
    }
    if (!anyDigit)
        return false;
    out = static_cast<BYTE>((negative ? 0u - number : number) & 0xFFu);
    return true;
}

}  // namespace

ULONG HexTextToNumber(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    const std::size_t length = std::wcslen(text);
    std::size_t position = 0;
    ULONG result = 0;
    for (int bytes = 0; bytes < 4 && position < length; ++bytes) {
        const std::size_t pairLength = length - position >= 2 ? 2 : 1;
        BYTE byte = 0;
        if (!ReadPair(text + position, pairLength, byte))
            return 0;
        result = (result << 8) | byte;
        position += pairLength;
        while (position < length && IsHexTextBlank(text[position]))
            ++position;
    }
    return result;
}
