// A fresh folder below the temp folder for the files one test writes
// (schemas, documents, entity targets); removed with everything in it when
// the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class XmlTestFolder {
public:
    XmlTestFolder();
    ~XmlTestFolder();
    XmlTestFolder(const XmlTestFolder&) = delete;
    XmlTestFolder& operator=(const XmlTestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes the file (folders created as needed) and gives its path.
    std::filesystem::path Write(const std::string& relativePath, std::string_view content) const;
    // The path as a wide text, as callers of the XML layer hold paths (the
    // file system's names are UTF-8, whatever the locale says).
    static std::wstring Wide(const std::filesystem::path& path);

private:
    std::filesystem::path m_path;
};
