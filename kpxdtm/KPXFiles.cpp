/*
 * Moves whole byte strings between memory and disk and builds UTF-16LE text in such a string, so
 * text can be appended piece by piece before one write.
 */
#include "kpxdtm/KPXFiles.h"

#include "platform/win/DebugOutput.h"
#include "platform/win/Files.h"
#include "platform/win/Path.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <iterator>

namespace kpx {

bool ReadFileBytes(const std::wstring& path, std::string* bytes)
{
    std::ifstream file(zv7::win::ToNativePath(path), std::ios::binary);
    // A null bytes also answers false; on this exit the caller's string is untouched.
    if (!file || !bytes)
        return false;
    bytes->assign((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool WriteFileBytes(const std::wstring& path, std::string_view bytes)
{
    std::string error;
    if (zv7::win::WriteWholeFile(zv7::win::ToNativePath(path), bytes, &error))
        return true;
    // The function's result says only that it failed: the reason goes to
    // the debug output, which the frame shows with the failed step.
    ::OutputDebugStringA(("ERROR: ZV7 KPX: " + error + "\n").c_str());
    return false;
}

void AppendUtf16(std::string* bytes, std::wstring_view text)
{
    auto unit = [bytes](std::uint32_t u) {
        bytes->push_back(static_cast<char>(u & 0xFF));
        bytes->push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    for (wchar_t c : text) {
        auto code = static_cast<std::uint32_t>(c);
        if (code > 0xFFFF && code <= 0x10FFFF) {
            // U+1F600 leaves 0xF600 here: the upper ten bits give 0xD83D, the lower ten 0xDE00,
            // stored as 3D D8 00 DE.
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            // Surrogate halves already in the text pass through unchanged; values above 0x10FFFF
            // become U+FFFD.
            unit(code > 0x10FFFF ? 0xFFFD : code);
        }
    }
}

}  // namespace kpx
