#include "common/helperclass/CGUID.h"

#include <cwchar>
#include <utility>

namespace {

constexpr wchar_t NullGuidText[] = L"00000000-0000-0000-0000-000000000000";

}  // namespace

CGUID::CGUID()
{
    Generate();
}

CGUID::CGUID(const GUID& value) : m_value(value)
{
    ToString(m_text);
}

CGUID::CGUID(const CComBSTR& text)
{
    if (FAILED(FromString(text)))
        throw E_INVALIDARG;
}

CGUID::CGUID(const wchar_t* text) : CGUID(CComBSTR(text)) { }

// Any character outside ASCII fails the parse, so widening byte by byte
// decides the same as the full ANSI code page would.
CGUID::CGUID(const char* text) : CGUID(CComBSTR(text)) { }

CGUID::CGUID(const CGUID& other) : m_value(other.m_value), m_text(other.m_text) { }

CGUID::CGUID(CGUID&& other) noexcept : m_value(other.m_value), m_text(std::move(other.m_text)) { }

CGUID& CGUID::operator=(const CGUID& other)
{
    if (this != &other) {
        m_text = other.m_text;
        m_value = other.m_value;
    }
    return *this;
}

CGUID& CGUID::operator=(CGUID&& other) noexcept
{
    if (this != &other) {
        m_value = other.m_value;
        m_text = std::move(other.m_text);
    }
    return *this;
}

CComBSTR CGUID::GetString() const
{
    CComBSTR text;
    ToString(text);
    return text;
}

bool CGUID::Generate()
{
    GUID value{};
    if (FAILED(CoCreateGuid(&value)))
        return false;
    m_value = value;
    ToString(m_text);
    return true;
}

HRESULT CGUID::SetNull()
{
    return FromString(CComBSTR(NullGuidText));
}

bool CGUID::IsNull() const
{
    return IsEqualGUID(m_value, GUID_NULL);
}

bool CGUID::CopyTo(wchar_t* buffer) const
{
    const unsigned int length = m_text.Length();
    if (length > 0)
        std::wmemcpy(buffer, m_text.m_str, length);
    buffer[length] = L'\0';
    return true;
}

HRESULT CGUID::FromString(const CComBSTR& text)
{
    const unsigned int length = text.Length();
    // A NUL inside the text would hide whatever follows it from the parser.
    if (length == 0 || std::wcslen(text.m_str) != length)
        return CO_E_CLASSSTRING;
    std::wstring braced = text.ToWString();
    if (length == TextLength)
        braced = L"{" + braced + L"}";
    GUID value{};
    const HRESULT hr = CLSIDFromString(braced.c_str(), &value);
    if (FAILED(hr))
        return hr;
    m_value = value;
    ToString(m_text);
    return S_OK;
}

void CGUID::ToString(CComBSTR& text) const
{
    text.Empty();
    LPOLESTR braced = nullptr;
    if (FAILED(StringFromCLSID(m_value, &braced)) || braced == nullptr)
        return;
    const std::size_t length = std::wcslen(braced);
    if (length >= 2)
        text = CComBSTR(std::wstring_view(braced + 1, length - 2));
    CoTaskMemFree(braced);
}

bool operator<(const CGUID& a, const CGUID& b)
{
    // The text form shows Data1, Data2, Data3 and the eight bytes of Data4 as
    // fixed-width hexadecimal numbers in this order, so comparing the fields
    // numerically gives the order of the lower-case texts without formatting.
    return a.GetGUID() < b.GetGUID();
}
