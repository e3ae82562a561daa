// Code-page decoding of bytes from files and peers (UTF-8 and
// Windows-1252): the size a conversion asks for is the size it fills,
// well-formed UTF-8 writes back to the same bytes, and every wide text
// written as UTF-8 reads back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "platform/win/CodePage.h"

namespace {

void CheckSizes(UINT codePage, const std::uint8_t* data, std::size_t size)
{
    const auto text = reinterpret_cast<LPCSTR>(data);
    const int length = static_cast<int>(size);
    const int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    ZV7_FUZZ_CHECK(needed >= 0 && needed <= length);
    if (needed == 0)
        return;
    std::vector<wchar_t> wide(static_cast<std::size_t>(needed));
    ZV7_FUZZ_CHECK(MultiByteToWideChar(codePage, 0, text, length, wide.data(), needed) == needed);
    if (needed > 1)
        ZV7_FUZZ_CHECK(MultiByteToWideChar(codePage, 0, text, length, wide.data(), needed - 1) == 0);

    const int bytes = WideCharToMultiByte(codePage, 0, wide.data(), needed, nullptr, 0, nullptr, nullptr);
    ZV7_FUZZ_CHECK(bytes > 0);
    std::vector<char> narrow(static_cast<std::size_t>(bytes));
    ZV7_FUZZ_CHECK(WideCharToMultiByte(codePage, 0, wide.data(), needed, narrow.data(), bytes, nullptr, nullptr) ==
                   bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = zv7fuzz::Text(data, size);
    CheckSizes(CP_UTF8, data, size);
    CheckSizes(CP_ACP, data, size);

    const std::wstring fromUtf8 = zv7::win::Utf8ToWide(bytes);
    if (zv7::win::IsValidUtf8(bytes))
        ZV7_FUZZ_CHECK(zv7::win::WideToUtf8(fromUtf8) == bytes);
    ZV7_FUZZ_CHECK(zv7::win::Utf8ToWide(zv7::win::WideToUtf8(fromUtf8)) == fromUtf8);

    // Windows-1252 gives one character per byte; the characters it has a
    // form for go back to their byte.
    const std::wstring fromAnsi = zv7::win::AnsiToWide(bytes);
    ZV7_FUZZ_CHECK(fromAnsi.size() == size);
    ZV7_FUZZ_CHECK(zv7::win::WideToAnsi(fromAnsi).size() == size);
    ZV7_FUZZ_CHECK(zv7::win::Utf8ToWide(zv7::win::WideToUtf8(fromAnsi)) == fromAnsi);
    return 0;
}
