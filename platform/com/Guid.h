// GUID, IID and CLSID values: comparison, hashing, text form with and
// without braces, and generation on libuuid.
#pragma once

#include "platform/com/HResult.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFCATID = const CATID&;
using LPCLSID = CLSID*;
using LPGUID = GUID*;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Field-wise order, the order of the upper-case text form.
constexpr bool operator<(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return a.Data4[i] < b.Data4[i];
    return false;
}

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}
inline bool IsEqualIID(REFIID a, REFIID b)
{
    return a == b;
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b)
{
    return a == b;
}

constexpr GUID GUID_NULL{};
constexpr IID IID_NULL{};
constexpr CLSID CLSID_NULL{};

namespace zv7::com::detail {

constexpr int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses the 36-character form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at p.
template <class Ch>
constexpr bool ParseBareGuid(const Ch* p, GUID& out)
{
    constexpr int groups[5] = {8, 4, 4, 4, 12};
    BYTE bytes[16] = {};
    int byteIndex = 0;
    int pos = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (p[pos] != Ch('-'))
                return false;
            ++pos;
        }
        for (int i = 0; i < groups[g]; i += 2) {
            const Ch c1 = p[pos], c2 = p[pos + 1];
            if (c1 > 127 || c2 > 127 || c1 < 0 || c2 < 0)
                return false;
            const int hi = HexValue(static_cast<char>(c1));
            const int lo = HexValue(static_cast<char>(c2));
            if (hi < 0 || lo < 0)
                return false;
            bytes[byteIndex++] = static_cast<BYTE>(hi * 16 + lo);
            pos += 2;
        }
    }
    out.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | DWORD(bytes[3]);
    out.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    out.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        out.Data4[i] = bytes[8 + i];
    return true;
}

// Accepts exactly 36 characters, or 38 with braces around them.
template <class Ch>
constexpr bool ParseGuidText(const Ch* text, std::size_t length, GUID& out)
{
    if (length == 36)
        return ParseBareGuid(text, out);
    if (length == 38 && text[0] == Ch('{') && text[37] == Ch('}'))
        return ParseBareGuid(text + 1, out);
    return false;
}

}  // namespace zv7::com::detail

// A GUID from a literal at compile time, with or without braces:
//   constexpr IID IID_IFoo = MakeGuid("036D1485-387B-11D4-86E1-00E0987270B9");
// A malformed literal fails to compile.
template <std::size_t N>
consteval GUID MakeGuid(const char (&text)[N])
{
    GUID g{};
    if (!zv7::com::detail::ParseGuidText(text, N - 1, g))
        throw std::invalid_argument("malformed GUID literal");
    return g;
}

// Braced upper-case text "{XXXXXXXX-...}" into buf; answers the number of
// characters written including the terminator, 0 when cchMax is below 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax);
// A new braced text allocated with CoTaskMemAlloc, freed by CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out);
HRESULT StringFromIID(REFIID iid, LPOLESTR* out);
// Braced form only, digits of either case (as the platform's parser):
// CO_E_CLASSSTRING for CLSIDs, E_INVALIDARG for IIDs on malformed text.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);
HRESULT IIDFromString(LPCOLESTR text, IID* out);
// A new random GUID (libuuid).
HRESULT CoCreateGuid(GUID* out);

void* CoTaskMemAlloc(SIZE_T size);
void* CoTaskMemRealloc(void* p, SIZE_T size);
void CoTaskMemFree(void* p);

namespace zv7::com {

// Text forms in the C locale: upper-case hexadecimal digits in groups 8-4-4-4-12.
std::wstring GuidToString(REFGUID guid, bool braces = true);
std::string GuidToNarrowString(REFGUID guid, bool braces = true);
// Accepts the 36-character form and the braced 38-character form, either case.
bool GuidFromString(const std::wstring& text, GUID& out);
bool GuidFromString(const std::string& text, GUID& out);
GUID NewGuid();

}  // namespace zv7::com

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept
    {
        std::uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const BYTE*>(&g) + 8, 8);
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
