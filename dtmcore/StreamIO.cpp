/*
 * Moves numbers and fixed-size text fields between memory and an IStream. All of them pass through
 * WriteExactly or ReadExactly, which turn a short transfer into false. Fields carry no tag or
 * length, so a reader has to ask for the same sizes in the same order as the writer.
 */
#include "dtmcore/StreamIO.h"

#include "platform/win/CodePage.h"

#include <vector>

bool WriteExactly(IStream* stream, const void* data, ULONG size)
{
    ULONG written = 0;
    // A call can succeed with fewer bytes than asked, so the count is compared too.
    return stream && SUCCEEDED(stream->Write(data, size, &written)) && written == size;
}

bool ReadExactly(IStream* stream, void* data, ULONG size)
{
    ULONG read = 0;
    return stream && SUCCEEDED(stream->Read(data, size, &read)) && read == size;
}

bool WriteULong(IStream* stream, ULONG value)
{
    // Shifts fix the order whatever the host's own is: 0x12345678 goes out as 78 56 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    return WriteExactly(stream, bytes, sizeof(bytes));
}

bool ReadULong(IStream* stream, ULONG* value)
{
    BYTE bytes[4] = {};
    if (!value || !ReadExactly(stream, bytes, sizeof(bytes)))
        return false;
    *value = static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 | static_cast<ULONG>(bytes[2]) << 16 |
             static_cast<ULONG>(bytes[3]) << 24;
    return true;
}

bool WriteUtf16Buffer(IStream* stream, const std::wstring& text, ULONG units)
{
    // Zero has to leave here: units - 1 below would wrap around to a huge limit.
    if (units == 0)
        return true;
    std::vector<BYTE> bytes(static_cast<std::size_t>(units) * 2, 0);
    std::size_t unit = 0;
    auto put = [&](ULONG value) {
        bytes[unit * 2] = static_cast<BYTE>(value);
        bytes[unit * 2 + 1] = static_cast<BYTE>(value >> 8);
        ++unit;
    };
    for (wchar_t character : text) {
        const auto code = static_cast<ULONG>(character);
        if (code > 0xFFFF) {
            // A surrogate pair goes in whole or not at all, with one unit kept for the closing
            // zero. With 4 units, 0x1F600 (D83D DE00) still fits after one character but not after
            // two.
            if (unit + 2 > units - 1)
                break;
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            if (unit + 1 > units - 1)
                break;
            put(code);
        }
    }
    return WriteExactly(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
}

bool ReadUtf16Buffer(IStream* stream, ULONG units, std::wstring* text)
{
    std::vector<BYTE> bytes(static_cast<std::size_t>(units) * 2, 0);
    // The whole field is consumed before its zero is looked for, so the stream then stands at the
    // next field however short the text is.
    if (!text || !ReadExactly(stream, bytes.data(), static_cast<ULONG>(bytes.size())))
        return false;
    std::wstring read;
    for (ULONG unit = 0; unit < units; ++unit) {
        const ULONG code = bytes[unit * 2] | static_cast<ULONG>(bytes[unit * 2 + 1]) << 8;
        if (code == 0)
            break;
        if (code >= 0xD800 && code < 0xDC00 && unit + 1 < units) {
            const ULONG low = bytes[(unit + 1) * 2] | static_cast<ULONG>(bytes[(unit + 1) * 2 + 1]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                read += static_cast<wchar_t>(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                ++unit;
                continue;
            }
        }
        // A surrogate without its partner also lands here and is kept as read.
        read += static_cast<wchar_t>(code);
    }
    *text = read;
    return true;
}

bool WriteLong(IStream* stream, LONG value)
{
    return WriteULong(stream, static_cast<ULONG>(value));
}

bool ReadLong(IStream* stream, LONG* value)
{
    ULONG read = 0;
    if (!ReadULong(stream, &read))
        return false;
    *value = static_cast<LONG>(read);
    return true;
}

// A Windows-1252 text buffer of older data sets, up to its first zero.
bool ReadAnsiBuffer(IStream* stream, ULONG bytes, std::wstring* text)
{
    std::string buffer(bytes, '\0');
    if (!ReadExactly(stream, buffer.data(), bytes))
        return false;
    // A buffer without a zero is text to its full length.
    buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
    *text = zv7::win::AnsiToWide(buffer);
    return true;
}
