// The wide texts at the layer's surface and the UTF-8 that libxml2 holds.
// Private to platform/xml.
#pragma once

#include "platform/win/CodePage.h"

#include <string>
#include <string_view>

namespace XmlImpl {

inline std::string ToUtf8(std::wstring_view text)
{
    return zv7::win::WideToUtf8(text);
}
inline std::wstring FromUtf8(std::string_view text)
{
    return zv7::win::Utf8ToWide(text);
}

// The UTF-8 bytes of a libxml2 string (null reads as empty).
inline std::string_view XmlView(const unsigned char* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

inline std::wstring FromXml(const unsigned char* text)
{
    return FromUtf8(XmlView(text));
}

inline const unsigned char* XmlChars(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.c_str());
}

}  // namespace XmlImpl
