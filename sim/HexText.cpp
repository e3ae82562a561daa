/*
 * Converts between hexadecimal text and bytes, sharing no state between calls. Parsing checks each
 * digit through one helper and gives up at the first bad pair, while formatting looks digits up in
 * a table.
 */
#include "sim/HexText.h"

namespace zv7sim {

namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseHexBytes(const std::string& text, std::vector<BYTE>& bytes)
{
    bytes.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // A pair is two digits side by side; a blank inside it is an error.
        const int high = DigitValue(text[i]);
        // A lone last digit gets -1 here and fails like a wrong character, without reading past
        // the end.
        const int low = i + 1 < text.size() ? DigitValue(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
            bytes.clear();
            return false;
        }
        // Both digits are 0 to 15 here, so "1F" gives 1 * 16 + 15 = 31.
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
        i += 2;
    }
    return true;
}

std::string FormatHexBytes(const BYTE* bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace zv7sim
