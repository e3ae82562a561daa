// Wide text (UTF-32 wchar_t) to and from UTF-8, for files and names that
// leave the process. Invalid sequences become U+FFFD. One conversion serves
// the whole platform layer: these forward to the code-page functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/CodePage.h"

namespace zv7::com {

inline std::string WideToUtf8(std::wstring_view text)
{
    return zv7::win::WideToUtf8(text);
}
inline std::wstring Utf8ToWide(std::string_view text)
{
    return zv7::win::Utf8ToWide(text);
}

}  // namespace zv7::com
