// Whole reads and writes of a DTM's persisted stream: a short read or write
// is a failure, so that a cut stream never loads as garbage and a full disk
// never saves as success.
#pragma once

#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

#include <string>

bool WriteExactly(IStream* stream, const void* data, ULONG size);
bool ReadExactly(IStream* stream, void* data, ULONG size);
// 32-bit little-endian.
bool WriteULong(IStream* stream, ULONG value);
bool ReadULong(IStream* stream, ULONG* value);
// The same four bytes as a signed number.
bool WriteLong(IStream* stream, LONG value);
bool ReadLong(IStream* stream, LONG* value);

// A fixed text buffer of the stream: `units` UTF-16 code units,
// little-endian, the text cut to units - 1 and zero-filled behind it.
bool WriteUtf16Buffer(IStream* stream, const std::wstring& text, ULONG units);
// The text up to the first zero of such a buffer.
bool ReadUtf16Buffer(IStream* stream, ULONG units, std::wstring* text);
// A Windows-1252 text buffer of older data sets, `bytes` long, up to its
// first zero.
bool ReadAnsiBuffer(IStream* stream, ULONG bytes, std::wstring* text);
