// Owner of one BSTR.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/CComError.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// Frees its BSTR on destruction and copies the text when it is copied itself. m_str may be null or
// an allocated empty text: length and comparison between two objects treat them alike, but
// operator! and the comparison with nullptr tell them apart. Constructors and assignments throw
// CComError when memory runs out, while Append and CopyTo answer an HRESULT.
class CComBSTR {
public:
    CComBSTR() noexcept = default;
    // Gives a literal nullptr its own overload, as it would otherwise fit both the wide and the
    // narrow text pointer.
    CComBSTR(std::nullptr_t) noexcept { }
    // A text of nSize characters, uninitialised except the terminator.
    explicit CComBSTR(int nSize) : m_str(Alloc(nullptr, static_cast<UINT>(nSize))) { }
    CComBSTR(int nSize, LPCOLESTR text) : m_str(Alloc(text, static_cast<UINT>(nSize))) { }
    // Null stays null, whereas L"" becomes an allocated empty text. The length ends at the first
    // NUL; use the string_view or nSize form for texts with embedded NULs.
    CComBSTR(LPCOLESTR text) : m_str(text ? Alloc(text, static_cast<UINT>(std::wcslen(text))) : nullptr) { }
    // A narrow text, widened byte by byte as Windows-1252 is for ASCII and
    // Latin-1 (use platform/win for the full code page).
    CComBSTR(const char* text);
    CComBSTR(std::wstring_view text) : m_str(Alloc(text.data(), static_cast<UINT>(text.size()))) { }
    CComBSTR(const std::wstring& text) : CComBSTR(std::wstring_view(text)) { }
    // The braced text of a GUID.
    explicit CComBSTR(REFGUID guid);
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) { }
    // Leaves the source null, so its destructor frees nothing.
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) { }
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other)) {
            // Copies before freeing, so that the old text survives when the allocation throws.
            BSTR copy = other.Copy();
            ::SysFreeString(std::exchange(m_str, copy));
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        // The inner exchange empties other, the outer one installs its text and yields the old one
        // to be freed.
        if (this != std::addressof(other))
            ::SysFreeString(std::exchange(m_str, std::exchange(other.m_str, nullptr)));
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text)
    {
        // Assigning the object's own pointer changes nothing. A pointer further into its text also
        // works, because the copy is made before the old text is freed.
        if (text != m_str) {
            BSTR copy = text ? Alloc(text, static_cast<UINT>(std::wcslen(text))) : nullptr;
            ::SysFreeString(std::exchange(m_str, copy));
        }
        return *this;
    }
    CComBSTR& operator=(const char* text) { return *this = CComBSTR(text); }
    CComBSTR& operator=(std::nullptr_t) noexcept
    {
        Empty();
        return *this;
    }

    // Lends the pointer; the object still owns it, so the receiver must not free it, and it ends
    // with the next change of the text.
    operator BSTR() const noexcept { return m_str; }
    // The address for an out argument; the text must be empty.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }

    unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
    unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
    bool IsEmpty() const noexcept { return Length() == 0; }
    void Empty() noexcept { ::SysFreeString(std::exchange(m_str, nullptr)); }
    // The caller owns the result and must free it. Throws on a failed allocation, unlike CopyTo,
    // which answers E_OUTOFMEMORY and keeps *out null.
    BSTR Copy() const { return m_str ? Alloc(m_str, ::SysStringLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* out) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!m_str)
            return S_OK;
        *out = ::SysAllocStringLen(m_str, ::SysStringLen(m_str));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Takes ownership of src, which must not be freed elsewhere. Attaching the pointer already
    // held does nothing, as freeing it would leave m_str dangling.
    void Attach(BSTR src) noexcept
    {
        if (src != m_str)
            ::SysFreeString(std::exchange(m_str, src));
    }
    // Passes ownership to the caller, who must then call SysFreeString.
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }

    HRESULT Append(LPCOLESTR text, int len);
    // A null text adds nothing and counts as success.
    HRESULT Append(LPCOLESTR text) { return text ? Append(text, static_cast<int>(std::wcslen(text))) : S_OK; }
    // Appending an object to itself works, because Append frees the old text only after copying
    // from it.
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
    HRESULT Append(wchar_t ch) { return Append(&ch, 1); }
    HRESULT Append(const char* text) { return Append(CComBSTR(text)); }
    HRESULT AppendBSTR(BSTR text) { return Append(text, static_cast<int>(::SysStringLen(text))); }
    CComBSTR& operator+=(const CComBSTR& other)
    {
        ThrowIfFailed(Append(other));
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR text)
    {
        ThrowIfFailed(Append(text));
        return *this;
    }
    CComBSTR& operator+=(const char* text)
    {
        ThrowIfFailed(Append(text));
        return *this;
    }

    // In-place case change of ASCII and Latin-1 letters.
    HRESULT ToLower();
    HRESULT ToUpper();

    // Equality of the whole texts (embedded NULs count); null equals empty.
    bool operator==(const CComBSTR& other) const noexcept { return Equal(m_str, other.m_str, other.Length()); }
    // text is measured up to its first NUL while the held text has its full length, so a held "a",
    // NUL, "b" (3 characters) does not equal L"a" (1).
    bool operator==(LPCOLESTR text) const noexcept
    {
        return Equal(m_str, text, text ? static_cast<UINT>(std::wcslen(text)) : 0u);
    }
    // Asks whether there is a BSTR at all; an allocated empty text answers false.
    bool operator==(std::nullptr_t) const noexcept { return m_str == nullptr; }
    // Ordinal order of the texts (VarBstrCmp), so that texts can key maps.
    bool operator<(const CComBSTR& other) const noexcept
    {
        return ::VarBstrCmp(m_str, other.m_str, LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
    }

    // Replaces null by L"" so that the view's data pointer is never null. The view is valid only
    // until the text changes or the object ends.
    std::wstring_view View() const noexcept { return {m_str ? m_str : L"", Length()}; }
    std::wstring ToWString() const { return std::wstring(View()); }

    BSTR m_str = nullptr;

private:
    // Turns a failed allocation into an exception, so the constructors need no check of their own.
    static BSTR Alloc(const OLECHAR* text, UINT len)
    {
        BSTR b = ::SysAllocStringLen(text, len);
        if (!b)
            throw CComError(E_OUTOFMEMORY);
        return b;
    }
    // Comparing the lengths first bounds wmemcmp, and the test for 0 keeps a null pointer from
    // reaching it.
    static bool Equal(BSTR a, const OLECHAR* b, UINT blen) noexcept
    {
        const UINT alen = ::SysStringLen(a);
        if (alen != blen)
            return false;
        return alen == 0 || std::wmemcmp(a, b, alen) == 0;
    }
};
