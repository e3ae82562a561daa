// A wide text handed to the XML layer: a std::wstring, a wide literal, a
// std::wstring_view or a BSTR (whose null pointer reads as the empty text,
// as the platform treats it). A CComBSTR is passed by its BSTR (m_str).
#pragma once

#include <string>
#include <string_view>

class CXmlTextArg {
public:
    CXmlTextArg(const wchar_t* text) : m_view(text ? std::wstring_view(text) : std::wstring_view()) { }
    CXmlTextArg(const std::wstring& text) : m_view(text) { }
    CXmlTextArg(std::wstring_view text) : m_view(text) { }

    std::wstring_view view() const { return m_view; }

private:
    std::wstring_view m_view;
};
