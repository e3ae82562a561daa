/*
 * Converts between byte arrays and hexadecimal text, two digits for each byte with the high one
 * first. Output has no separators, while input may have blanks between bytes. MaxBytes limits both
 * directions, and a parse buffer carries its byte count at index MaxBytes, after the data.
 */
#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/HexText.h"

#include <string>

namespace {

constexpr wchar_t HexDigits[] = L"0123456789ABCDEF";

std::wstring ToHex(const BYTE* bytes, unsigned int count)
{
    std::wstring text;
    text.reserve(2 * count);
    for (unsigned int i = 0; i < count; ++i) {
        text.push_back(HexDigits[bytes[i] >> 4]);
        text.push_back(HexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

bool CBSTRConverter::ByteArrayToBSTR(const BYTE* bytes, BYTE count, CComBSTR& text) const
{
    // Checked before text is touched, so a refused call keeps the old text here, while BytesToBSTR
    // has already emptied it.
    if (count > MaxBytes)
        return false;
    text.Empty();
    if (count > 0)
        text = CComBSTR(ToHex(bytes, count));
    return true;
}

bool CBSTRConverter::BytesToBSTR(CComBSTR& text, T_BYTE_ARRAY bytes) const
{
    text.Empty();
    return ByteArrayToBSTR(bytes.data, bytes.length, text);
}

CComBSTR CBSTRConverter::BytesToHexText(const BYTE* bytes, unsigned int count) const
{
    if (bytes == nullptr || count == 0 || count > MaxBytes)
        return CComBSTR(L"");
    return CComBSTR(ToHex(bytes, count));
}

// The buffer needs MaxBytes + 1 elements. "0A 1F" stores two bytes and count 2; "0A1" fails at the
// single last digit, with count 0 although the first byte was written.
bool CBSTRConverter::ParseByteArray(const CComBSTR& text, BYTE* buffer) const
{
    BYTE& count = buffer[MaxBytes];
    count = 0;
    const std::wstring_view chars = text.View();
    std::size_t pos = 0;
    unsigned int read = 0;
    while (true) {
        while (pos < chars.size() && IsHexTextBlank(chars[pos]))
            ++pos;
        if (pos == chars.size())
            break;
        if (read == MaxBytes || pos + 1 == chars.size())
            return false;
        const int high = HexDigitValue(chars[pos]);
        const int low = HexDigitValue(chars[pos + 1]);
        if (high < 0 || low < 0)
            return false;
        buffer[read++] = static_cast<BYTE>(high << 4 | low);
        pos += 2;
    }
    count = static_cast<BYTE>(read);
    return read > 0;
}

bool CBSTRConverter::BSTRToByteArray(const CComBSTR& text, BYTE* buffer, BYTE& capacity) const
{
    if (text.IsEmpty())
        return false;
    // Parsed into a local buffer first, so the caller's bytes stay unchanged when the text is
    // malformed or needs more than capacity, which goes in as the room and comes back as the byte
    // count.
    BYTE parsed[ParseBufferSize];
    if (!ParseByteArray(text, parsed) || parsed[MaxBytes] > capacity) {
        capacity = 0;
        return false;
    }
    capacity = parsed[MaxBytes];
    for (unsigned int i = 0; i < capacity; ++i)
        buffer[i] = parsed[i];
    return true;
}

bool CBSTRConverter::ReplaceChar(CComBSTR& text, wchar_t find, wchar_t put) const
{
    // Replacing in place keeps the length, so it is read once.
    const unsigned int length = text.Length();
    for (unsigned int i = 0; i < length; ++i) {
        if (text.m_str[i] == find)
            text.m_str[i] = put;
    }
    return true;
}
