/*
 * Holds the longer members of the BSTR owner: widening a narrow text, formatting a GUID, appending
 * and changing case. Append builds a new allocation and swaps it in, while the case changes work
 * in place because they keep the length.
 */
#include "platform/com/CComBSTR.h"

CComBSTR::CComBSTR(const char* text)
{
    if (!text)
        return;
    const std::size_t len = std::strlen(text);
    m_str = Alloc(nullptr, static_cast<UINT>(len));
    // Without the cast, a signed char such as 0xE4 would widen to a wrong character.
    for (std::size_t i = 0; i < len; ++i)
        m_str[i] = static_cast<unsigned char>(text[i]);
}

CComBSTR::CComBSTR(REFGUID guid)
{
    // 38 characters (32 digits, 4 hyphens, 2 braces) and the NUL.
    OLECHAR buf[39];
    ::StringFromGUID2(guid, buf, 39);
    m_str = Alloc(buf, 38);
}

HRESULT CComBSTR::Append(LPCOLESTR text, int len)
{
    if (len < 0)
        return E_INVALIDARG;
    // A null text goes on, so that appending nothing still makes it an allocated empty text.
    if (len == 0 && m_str)
        return S_OK;
    const UINT old = Length();
    BSTR b = ::SysAllocStringLen(nullptr, old + static_cast<UINT>(len));
    if (!b)
        return E_OUTOFMEMORY;
    if (old)
        std::wmemcpy(b, m_str, old);
    if (len)
        std::wmemcpy(b + old, text, static_cast<std::size_t>(len));
    ::SysFreeString(std::exchange(m_str, b));
    return S_OK;
}

HRESULT CComBSTR::ToLower()
{
    for (UINT i = 0, n = Length(); i < n; ++i) {
        const wchar_t c = m_str[i];
        if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            m_str[i] = c + 32;
    }
    return S_OK;
}

HRESULT CComBSTR::ToUpper()
{
    for (UINT i = 0, n = Length(); i < n; ++i) {
        const wchar_t c = m_str[i];
        // 0xF7 is the division sign, and 0xFF has its capital outside Latin-1.
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            m_str[i] = c - 32;
    }
    return S_OK;
}
