/*
 * Converts text between wide characters and Windows-1252 or UTF-8 bytes, character by character
 * and without asking the system. The two platform-style functions check their arguments, build the
 * complete result as a string through the converters of zv7::win, and leave it to CopyResult to
 * deliver it or just report its size. Malformed or unmappable characters are replaced and do not
 * make a conversion fail; failure means a bad argument or too small an output, reported as 0 plus
 * the last error. That error is the only state the code touches.
 */
#include "platform/win/CodePage.h"

#include <cstring>

#include "platform/win/LastError.h"

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five bytes that the code page leaves
// undefined map to the control character of the same number, as on the
// platform.
constexpr wchar_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80 to 0x9F a byte and its character have the same number, so only that range needs the
// table: 0x80 gives U+20AC, 0xE9 stays U+00E9.
wchar_t AnsiByteToWide(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHigh[byte - 0x80];
    }
    return static_cast<wchar_t>(byte);
}

// Gives -1 when the character has no Windows-1252 form.
int WideToAnsiByte(wchar_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    // The table read backwards: the index plus 0x80 is the byte, so U+20AC at index 0 gives 0x80.
    // The undefined bytes stand in the table as themselves and so survive a round trip.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) {
            return 0x80 + i;
        }
    }
    return -1;
}

// Marks malformed input, but is also a character that may properly occur in a text. IsValidUtf8
// has to tell the two apart.
constexpr wchar_t kReplacement = 0xFFFD;

// Decodes one code point at text[*pos]; malformed input gives U+FFFD and
// advances by one byte.
wchar_t DecodeUtf8(std::string_view text, std::size_t* pos)
{
    // Expects *pos to lie inside the text. The cast to unsigned keeps bytes from 0x80 up from
    // turning negative in the comparisons and shifts.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*pos);
    if (lead < 0x80) {
        ++*pos;
        return lead;
    }
    int length;
    char32_t value;
    // The smallest value that really needs this many bytes. Anything below it was written longer
    // than necessary and is malformed.
    char32_t minimum;
    // The lead byte's high bits give the length, the rest the first bits of the value: 0xE2 means
    // three bytes and starts with 2. A continuation byte without a lead, or 0xF8 and above,
    // matches none of these.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++*pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text. This must come before the loop, which reads the
    // following bytes without checking the bounds.
    if (*pos + length > text.size()) {
        ++*pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(*pos + i);
        // Moves on by one byte and not past the bad one, which may begin a good character: 0xC3
        // 0x41 gives U+FFFD and then "A".
        if ((next & 0xC0) != 0x80) {
            ++*pos;
            return kReplacement;
        }
        // Each further byte adds six bits: 0xE2 0x82 0xAC goes from 2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // The bytes fit the pattern but the value is not allowed: 0xC0 0xAF would be 0x2F in two
    // bytes, and 0xED 0xA0 0x80 would be the surrogate 0xD800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++*pos;
        return kReplacement;
    }
    *pos += length;
    return static_cast<wchar_t>(value);
}

// The code point a wide character is written as: what UTF-8 cannot carry
// becomes U+FFFD.
char32_t Encodable(wchar_t c)
{
    // char32_t is unsigned, so a negative wide character becomes a huge value and is caught by the
    // upper limit.
    const auto value = static_cast<char32_t>(c);
    return value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ? char32_t{kReplacement} : value;
}

// The limits must stay the same as in EncodeUtf8: WideToUtf8 sizes its buffer with this function
// and then writes without checking the bounds.
std::size_t EncodedLength(char32_t value)
{
    return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

// Writes the code point's bytes at out and gives the position after them.
char* EncodeUtf8(char32_t value, char* out)
{
    // The lead byte takes the top bits and each further byte six more. U+20AC gives 0xE2, 0x82,
    // 0xAC, the reverse of DecodeUtf8.
    if (value < 0x80) {
        *out++ = static_cast<char>(value);
    } else if (value < 0x800) {
        *out++ = static_cast<char>(0xC0 | (value >> 6));
        *out++ = static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (value >> 12));
        *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (value & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (value >> 18));
        *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (value & 0x3F));
    }
    return out;
}

bool IsAnsi(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_WINDOWS_1252;
}

// Writes exactly one byte for each character. *usedDefault is set when a character had to be
// replaced but is not cleared otherwise, so the caller must start it at false.
std::string ToAnsi(std::wstring_view text, char defaultChar, bool* usedDefault)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const int byte = WideToAnsiByte(c);
        if (byte < 0) {
            out.push_back(defaultChar);
            *usedDefault = true;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

// The platform's output rule: size 0 asks for the size needed; a too small
// output fails.
template <typename Char>
int CopyResult(const std::basic_string<Char>& result, Char* output, int outputSize)
{
    // Comes before the null check, because a caller who asks for the size usually has no output
    // yet.
    if (outputSize == 0) {
        return static_cast<int>(result.size());
    }
    // An output of exactly the needed size is enough. When it is too small nothing is written, not
    // even a part.
    if (output == nullptr || result.size() > static_cast<std::size_t>(outputSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Adds no terminator. The output ends in one only if the input included it, as with a length
    // of -1.
    result.copy(output, result.size());
    return static_cast<int>(result.size());
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int bytes, LPWSTR output, int outputChars)
{
    // An empty input is an error here. Any accepted input yields at least one character, so a
    // result of 0 can only mean failure.
    if (text == nullptr || bytes == 0 || bytes < -1 || outputChars < 0 || (!IsAnsi(codePage) && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator counts and is converted like any other character: "AB" has length 3
    // and gives 3 wide characters, the last one null.
    const std::size_t length = bytes == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(bytes);
    const std::string_view input(text, length);
    return CopyResult(IsAnsi(codePage) ? zv7::win::AnsiToWide(input) : zv7::win::Utf8ToWide(input), output,
                      outputChars);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int chars, LPSTR output, int outputBytes,
                        LPCSTR defaultChar, LPBOOL usedDefault)
{
    if (text == nullptr || chars == 0 || chars < -1 || outputBytes < 0 || (!IsAnsi(codePage) && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t length = chars == -1 ? std::wcslen(text) + 1 : static_cast<std::size_t>(chars);
    const std::wstring_view input(text, length);
    // ToAnsi needs somewhere to write its flag, while the caller may pass null for usedDefault.
    bool defaulted = false;
    std::string bytes;
    if (IsAnsi(codePage)) {
        bytes = ToAnsi(input, defaultChar != nullptr ? *defaultChar : ' ', &defaulted);
    } else {
        bytes = zv7::win::WideToUtf8(input);
    }
    // Set before the size is checked, so the caller also learns of it when only asking for the
    // size. For UTF-8 it stays FALSE, even where a character became U+FFFD.
    if (usedDefault != nullptr) {
        *usedDefault = defaulted ? TRUE : FALSE;
    }
    return CopyResult(bytes, output, outputBytes);
}

namespace zv7::win {

std::wstring AnsiToWide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(AnsiByteToWide(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string WideToAnsi(std::wstring_view text)
{
    // The flag is dropped: a caller who must know about replaced characters has to use
    // WideCharToMultiByte.
    bool defaulted = false;
    return ToAnsi(text, ' ', &defaulted);
}

// Documents and names are mostly ASCII: the text is sized once and written
// in one pass, characters outside ASCII taking the slow road only there.
std::wstring Utf8ToWide(std::string_view text)
{
    // Large enough for any input, since each wide character uses up at least one byte. The four
    // bytes of "A" and U+20AC give two characters, and the resize at the end cuts off the rest.
    std::wstring out(text.size(), L'\0');
    wchar_t* written = out.data();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            *written++ = byte;
            ++pos;
        } else {
            *written++ = DecodeUtf8(text, &pos);
        }
    }
    out.resize(static_cast<std::size_t>(written - out.data()));
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    // Measures with the same Encodable that the writing uses, so a replaced character is counted
    // with the three bytes of U+FFFD.
    std::size_t length = 0;
    for (wchar_t c : text) {
        length += EncodedLength(Encodable(c));
    }
    std::string out(length, '\0');
    char* written = out.data();
    // Every character takes at least one byte, so equal lengths mean that all are ASCII and a
    // plain cast loses nothing. Empty text also ends here.
    if (length == text.size()) {
        for (wchar_t c : text) {
            *written++ = static_cast<char>(c);
        }
        return out;
    }
    for (wchar_t c : text) {
        written = EncodeUtf8(Encodable(c), written);
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The decoder returns the same character for a real U+FFFD and for an error, so the
        // distance it moved is needed to decide.
        const std::size_t before = pos;
        if (DecodeUtf8(text, &pos) == kReplacement) {
            // A literal U+FFFD is three bytes long; a replacement advances by one.
            if (pos - before != 3) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace zv7::win
