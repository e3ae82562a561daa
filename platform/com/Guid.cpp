#include "platform/com/Guid.h"

#include <sys/random.h>
#include <pthread.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace {

// Bytes straight from the kernel's generator: every invoke id and request
// key of a station exchange is a new GUID, and the uuid library seeds its
// own generator from the process ids on every call.
bool FillRandom(unsigned char* bytes, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// The generator's bytes for the GUIDs of this thread, fetched a block at a
// time: a document or an exchange makes GUID after GUID, and a system call
// for each cost more than all the rest of making it. Bytes handed out are
// wiped. A child process starts with no bytes left, so that it never hands
// out the GUIDs its parent will.
struct RandomBlock {
    static constexpr std::size_t kSize = 256;
    unsigned char bytes[kSize];
    std::size_t used = kSize;
};
thread_local RandomBlock t_randomBlock;

void ForgetRandomBlock()
{
    std::memset(t_randomBlock.bytes, 0, sizeof(t_randomBlock.bytes));
    t_randomBlock.used = RandomBlock::kSize;
}

bool TakeRandom(unsigned char* bytes, std::size_t count)
{
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { ::pthread_atfork(nullptr, nullptr, &ForgetRandomBlock); });
    RandomBlock& block = t_randomBlock;
    if (RandomBlock::kSize - block.used < count) {
        if (!FillRandom(block.bytes, RandomBlock::kSize))
            return false;
        block.used = 0;
    }
    std::memcpy(bytes, block.bytes + block.used, count);
    std::memset(block.bytes + block.used, 0, count);
    block.used += count;
    return true;
}

void FormatInto(REFGUID g, char* out /* 39 chars */, bool braces)
{
    std::snprintf(out, 39, "%s%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X%s", braces ? "{" : "",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7],
                  braces ? "}" : "");
}

HRESULT ParseBraced(LPCOLESTR text, GUID* out, HRESULT failure)
{
    if (!out)
        return E_INVALIDARG;
    if (!text)
        return failure;
    const std::size_t len = std::wcslen(text);
    GUID g{};
    if (len != 38 || !zv7::com::detail::ParseGuidText(text, len, g))
        return failure;
    *out = g;
    return S_OK;
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax)
{
    if (!buf || cchMax < 39)
        return 0;
    char narrow[39];
    FormatInto(guid, narrow, true);
    for (int i = 0; i < 39; ++i)
        buf[i] = static_cast<OLECHAR>(narrow[i]);
    return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    StringFromGUID2(clsid, *out, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* out)
{
    return StringFromCLSID(iid, out);
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out)
{
    return ParseBraced(text, out, CO_E_CLASSSTRING);
}

HRESULT IIDFromString(LPCOLESTR text, IID* out)
{
    return ParseBraced(text, out, E_INVALIDARG);
}

HRESULT CoCreateGuid(GUID* out)
{
    if (!out)
        return E_INVALIDARG;
    uuid_t u;
    if (TakeRandom(u, sizeof(u))) {
        // A random GUID: version 4, variant of RFC 4122.
        u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x40);
        u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);
    } else {
        uuid_generate_random(u);
    }
    GUID g{};
    g.Data1 = (DWORD(u[0]) << 24) | (DWORD(u[1]) << 16) | (DWORD(u[2]) << 8) | DWORD(u[3]);
    g.Data2 = static_cast<WORD>((u[4] << 8) | u[5]);
    g.Data3 = static_cast<WORD>((u[6] << 8) | u[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = u[8 + i];
    *out = g;
    return S_OK;
}

void* CoTaskMemAlloc(SIZE_T size)
{
    return std::malloc(size ? size : 1);
}
void* CoTaskMemRealloc(void* p, SIZE_T size)
{
    return std::realloc(p, size ? size : 1);
}
void CoTaskMemFree(void* p)
{
    std::free(p);
}

namespace zv7::com {

std::string GuidToNarrowString(REFGUID guid, bool braces)
{
    char narrow[39];
    FormatInto(guid, narrow, braces);
    return narrow;
}

std::wstring GuidToString(REFGUID guid, bool braces)
{
    const std::string narrow = GuidToNarrowString(guid, braces);
    return std::wstring(narrow.begin(), narrow.end());
}

bool GuidFromString(const std::wstring& text, GUID& out)
{
    GUID g{};
    if (!detail::ParseGuidText(text.c_str(), text.size(), g))
        return false;
    out = g;
    return true;
}

bool GuidFromString(const std::string& text, GUID& out)
{
    GUID g{};
    if (!detail::ParseGuidText(text.c_str(), text.size(), g))
        return false;
    out = g;
    return true;
}

GUID NewGuid()
{
    GUID g{};
    CoCreateGuid(&g);
    return g;
}

}  // namespace zv7::com
