// Telegram bytes (service-bus telegrams, HART frames, DP-V1 record data) as
// they travel between objects and inside FDT documents: two upper-case
// hexadecimal digits per byte, no separators, at most 240 bytes.
//
// Reading back is strict: the text must be pairs of two hexadecimal digits
// of either case, with blanks allowed between pairs. A pair with any other
// character or an odd number of digits fails the whole text, so a mistyped
// text is never sent to the station as other bytes.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

// A block of telegram bytes with the number of bytes used.
struct T_BYTE_ARRAY {
    BYTE data[240];
    BYTE length;
};

class CBSTRConverter {
public:
    // Bytes per conversion.
    static constexpr unsigned int MaxBytes = 240;
    // ParseByteArray's buffer: the bytes, then their number in the last byte.
    static constexpr unsigned int ParseBufferSize = MaxBytes + 1;

    CBSTRConverter() = default;
    virtual ~CBSTRConverter() = default;

    // False (text untouched) for more than 240 bytes; no bytes give an empty text.
    bool ByteArrayToBSTR(const BYTE* bytes, BYTE count, CComBSTR& text) const;
    // As ByteArrayToBSTR, but the text is emptied first in every case.
    bool BytesToBSTR(CComBSTR& text, T_BYTE_ARRAY bytes) const;
    // The text form; empty for no bytes, a null pointer or more than 240 bytes.
    CComBSTR BytesToHexText(const BYTE* bytes, unsigned int count) const;

    // capacity: in, the room in the buffer; out, the number of bytes.
    // An empty text gives false and leaves buffer and count alone; a text that
    // does not parse, or holds more bytes than the buffer takes, gives false
    // and a count of 0.
    bool BSTRToByteArray(const CComBSTR& text, BYTE* buffer, BYTE& capacity) const;
    // Into buffer[0..239] with the count in buffer[240]; true when at least one
    // byte was read. On failure the count is 0.
    bool ParseByteArray(const CComBSTR& text, BYTE* buffer) const;
    // Replaces every occurrence of one character in place (a slash by a hyphen).
    bool ReplaceChar(CComBSTR& text, wchar_t find, wchar_t put) const;
};
