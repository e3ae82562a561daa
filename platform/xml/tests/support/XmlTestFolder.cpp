/*
 * Makes one uniquely named folder per object, writes files below it byte for byte and deletes the
 * tree with the object; failing to create or write throws.
 */
#include "XmlTestFolder.h"

#include "platform/win/CodePage.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

XmlTestFolder::XmlTestFolder()
{
    // mkdtemp() replaces the X characters in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "zv7-xml-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temp folder");
    m_path = pattern;
}

XmlTestFolder::~XmlTestFolder()
{
    // With an error code remove_all() reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path XmlTestFolder::Write(const std::string& relativePath, std::string_view content) const
{
    const std::filesystem::path file = m_path / relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!stream)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::wstring XmlTestFolder::Wide(const std::filesystem::path& path)
{
    return zv7::win::Utf8ToWide(path.string());
}
