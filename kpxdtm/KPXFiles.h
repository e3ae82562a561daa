// The central module's files as bytes: read and written whole, and the
// UTF-16LE text of its CSV files.
#pragma once

#include <string>
#include <string_view>

namespace kpx {

// False when the file cannot be opened or read.
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
// The file made anew with the bytes (beside it, then renamed over it);
// false when it cannot be written whole, the reason in the debug output.
bool WriteFileBytes(const std::wstring& path, std::string_view bytes);
// UTF-16LE of the text; characters past the basic plane as surrogate pairs.
void AppendUtf16(std::string* bytes, std::wstring_view text);

}  // namespace kpx
