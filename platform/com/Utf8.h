// Wide text (UTF-32 wchar_t) to and from UTF-8, for files and names that
// leave the process. Invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace zv7::com {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

}  // namespace zv7::com
