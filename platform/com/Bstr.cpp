/*
 * Implements length-prefixed wide texts on top of malloc and free. The allocating functions all
 * end in AllocBytes, which hands out a pointer behind a hidden header; SysFreeString and the
 * length functions step back over that header through BlockOf. They therefore accept only null or
 * a pointer made here. Comparison and concatenation take their lengths from the header, so
 * embedded NULs count as text.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

// Layout of one allocation: an 8-byte header whose last 4 bytes hold the
// byte length (like the platform's prefix directly before the text), the
// text, then a terminating NUL character (and for odd byte lengths the
// padding bytes, zeroed).
namespace {

constexpr std::size_t kHeader = 8;

BSTR AllocBytes(const void* data, std::size_t bytes, bool zeroFill)
{
    // Keeps the length within its 32-bit field, with room to spare for the header and the tail.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - 64)
        return nullptr;
    // Two characters of tail leave room for an aligned NUL after an odd byte length. With a 4-byte
    // OLECHAR and 5 bytes of text, that NUL takes bytes 8 to 11, which one extra character (up to
    // byte 8) would not cover.
    const std::size_t total = kHeader + bytes + 2 * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::malloc(total));
    if (!block)
        return nullptr;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes);
    std::memset(block, 0, kHeader);
    std::memcpy(block + kHeader - sizeof(length), &length, sizeof(length));
    char* text = block + kHeader;
    if (data)
        std::memcpy(text, data, bytes);
    else if (zeroFill)
        std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, total - kHeader - bytes);
    return reinterpret_cast<BSTR>(text);
}

char* BlockOf(BSTR b)
{
    return reinterpret_cast<char*>(b) - kHeader;
}

// Lowers A-Z and the Latin-1 capitals by adding 32, so 0xC4 becomes 0xE4. 0xD7, the multiplication
// sign, lies in that range but is no letter.
int FoldLatin1(wchar_t c)
{
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    return c;
}

}  // namespace

BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len)
{
    return AllocBytes(text, std::size_t(len) * sizeof(OLECHAR), false);
}

BSTR SysAllocStringByteLen(const char* text, UINT len)
{
    return AllocBytes(text, len, true);
}

BOOL SysReAllocString(BSTR* bstr, LPCOLESTR text)
{
    if (!bstr)
        return FALSE;
    // A null text is valid and leaves *bstr null with TRUE. The old text is freed only after the
    // copy succeeded, so text may point into it, and a failure leaves it in place.
    BSTR copy = nullptr;
    if (text) {
        copy = SysAllocString(text);
        if (!copy)
            return FALSE;
    }
    SysFreeString(*bstr);
    *bstr = copy;
    return TRUE;
}

BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len)
{
    if (!bstr)
        return FALSE;
    // Unlike in SysReAllocString, a null text here gives len uninitialised characters, not a null
    // BSTR.
    BSTR copy = SysAllocStringLen(text, len);
    if (!copy)
        return FALSE;
    SysFreeString(*bstr);
    *bstr = copy;
    return TRUE;
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    std::uint32_t length;
    std::memcpy(&length, BlockOf(bstr) + kHeader - sizeof(length), sizeof(length));
    return length;
}

UINT SysStringLen(BSTR bstr)
{
    // Rounds down, so trailing bytes that do not fill a character are not counted.
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

// The first differing character decides; if there is none, the shorter text comes first. Equality
// is VARCMP_EQ, which is 1, so the result must not be tested against zero.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags)
{
    const UINT ll = SysStringLen(left), rl = SysStringLen(right);
    const UINT n = ll < rl ? ll : rl;
    for (UINT i = 0; i < n; ++i) {
        int a = left[i], b = right[i];
        if (flags & NORM_IGNORECASE) {
            a = FoldLatin1(left[i]);
            b = FoldLatin1(right[i]);
        }
        if (a != b)
            return a < b ? VARCMP_LT : VARCMP_GT;
    }
    if (ll == rl)
        return VARCMP_EQ;
    return ll < rl ? VARCMP_LT : VARCMP_GT;
}

HRESULT VarBstrCat(BSTR left, BSTR right, LPBSTR result)
{
    if (!result)
        return E_INVALIDARG;
    const UINT ll = SysStringLen(left), rl = SysStringLen(right);
    // Allocates without a source; the terminator is already set, and the two copies fill the rest.
    // *result is overwritten without being freed, so it must own nothing on entry.
    BSTR b = SysAllocStringLen(nullptr, ll + rl);
    if (!b)
        return E_OUTOFMEMORY;
    if (ll)
        std::wmemcpy(b, left, ll);
    if (rl)
        std::wmemcpy(b + ll, right, rl);
    *result = b;
    return S_OK;
}
