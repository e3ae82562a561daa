// The numbers and blocks of the station values' share of the data set's
// stream: 32-bit words little-endian, every read and write whole or failed.
#pragma once

#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

namespace StreamWords {

inline bool WriteBytes(IStream* stream, const void* bytes, ULONG count)
{
    ULONG written = 0;
    return stream && stream->Write(bytes, count, &written) == S_OK && written == count;
}

inline bool ReadBytes(IStream* stream, void* bytes, ULONG count)
{
    ULONG read = 0;
    return stream && stream->Read(bytes, count, &read) == S_OK && read == count;
}

inline bool WriteWord(IStream* stream, ULONG word)
{
    const BYTE bytes[4] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word >> 16),
                           static_cast<BYTE>(word >> 24)};
    return WriteBytes(stream, bytes, sizeof(bytes));
}

inline bool ReadWord(IStream* stream, ULONG& word)
{
    BYTE bytes[4];
    if (!ReadBytes(stream, bytes, sizeof(bytes)))
        return false;
    word = static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 | static_cast<ULONG>(bytes[2]) << 16 |
           static_cast<ULONG>(bytes[3]) << 24;
    return true;
}

}  // namespace StreamWords
