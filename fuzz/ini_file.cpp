// The INI reader on a file of any bytes: every section and key it lists
// can be read, and the values it reads, written into a new file, read back
// the same.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "platform/win/Profile.h"

namespace {

constexpr DWORD BufferSize = 64 * 1024;

// The terminated names of a list answer.
std::vector<std::wstring> Names(const std::vector<wchar_t>& buffer, DWORD length)
{
    std::vector<std::wstring> names;
    std::wstring current;
    for (DWORD i = 0; i < length; ++i) {
        if (buffer[i] == L'\0') {
            names.push_back(current);
            current.clear();
        } else {
            current += buffer[i];
        }
    }
    return names;
}

std::wstring Read(const std::wstring& section, const std::wstring& key, const std::wstring& file)
{
    std::vector<wchar_t> buffer(BufferSize);
    const DWORD length =
        GetPrivateProfileStringW(section.c_str(), key.c_str(), L"\x1F", buffer.data(), BufferSize, file.c_str());
    ZV7_FUZZ_CHECK(length < BufferSize);
    return std::wstring(buffer.data(), length);
}

// A name or value that a new (UTF-8) file keeps as it is: a lone
// surrogate of a UTF-16 file has no UTF-8 form.
bool Plain(const std::wstring& text, bool name)
{
    if (text.empty())
        return !name;
    if (text.front() == L' ' || text.front() == L'\t' || text.back() == L' ' || text.back() == L'\t' ||
        text.front() == L'"' || text.front() == L'\'' || text.front() == L';' || text.front() == L'[')
        return false;
    for (wchar_t c : text)
        if (c == L'\r' || c == L'\n' || c == L'\0' || c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF) ||
            (name && (c == L'=' || c == L']')))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = zv7fuzz::ScratchFolder() / "read.ini";
    const std::filesystem::path copy = zv7fuzz::ScratchFolder() / "written.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::filesystem::remove(copy);
    const std::wstring file = path.wstring();
    const std::wstring written = copy.wstring();

    std::vector<wchar_t> buffer(BufferSize);
    const DWORD sectionsLength =
        GetPrivateProfileStringW(nullptr, nullptr, L"", buffer.data(), BufferSize, file.c_str());
    ZV7_FUZZ_CHECK(sectionsLength < BufferSize);
    for (const std::wstring& section : Names(buffer, sectionsLength)) {
        std::vector<wchar_t> keys(BufferSize);
        const DWORD keysLength =
            GetPrivateProfileStringW(section.c_str(), nullptr, L"", keys.data(), BufferSize, file.c_str());
        ZV7_FUZZ_CHECK(keysLength < BufferSize);
        for (const std::wstring& key : Names(keys, keysLength)) {
            const std::wstring value = Read(section, key, file);
            (void)GetPrivateProfileIntW(section.c_str(), key.c_str(), 7, file.c_str());
            if (!Plain(section, true) || !Plain(key, true) || !Plain(value, false))
                continue;
            if (Read(section, key, written) != L"\x1F")
                continue;  // a duplicate: the first counts, as in the file read
            ZV7_FUZZ_CHECK(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), written.c_str()));
            ZV7_FUZZ_CHECK(Read(section, key, written) == value);
        }
    }
    return 0;
}
