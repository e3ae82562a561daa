// What a test reads back of the files the central module writes: the bytes,
// and the text of a UTF-16LE file after its FF FE.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kpxtest {

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::wstring ReadUtf16(const std::filesystem::path& path)
{
    const std::string bytes = ReadBytes(path);
    std::wstring text;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[at]) |
                                            (static_cast<unsigned char>(bytes[at + 1]) << 8)));
    return text;
}

}  // namespace kpxtest
