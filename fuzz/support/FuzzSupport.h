// What every fuzz target shares: the check that turns a broken promise of a
// decoder into a finding, a scratch folder of the process's own, and the
// source tree's fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv7fuzz {

// Ends the run like a crash, so that libFuzzer keeps the input as a finding
// and the bounded driver's test fails with the input saved.
[[noreturn]] inline void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// The input as bytes of text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input as wide text, one byte per character (every byte value
// becomes the character of that number, so no input is lost).
inline std::wstring Latin1(const std::uint8_t* data, std::size_t size)
{
    return std::wstring(data, data + size);
}

// A folder of this process's own below the temporary folder, made at the
// first call and removed when the process ends.
const std::filesystem::path& ScratchFolder();

// A file or folder of the source tree, given relative to its root.
inline std::filesystem::path SourcePath(const char* relative)
{
    return std::filesystem::path(ZV7_SOURCE_ROOT) / relative;
}

}  // namespace zv7fuzz

#define ZV7_FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::zv7fuzz::Fail(#condition, __FILE__, __LINE__);                                                           \
    } while (0)
