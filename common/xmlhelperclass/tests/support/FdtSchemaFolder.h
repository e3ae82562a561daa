// The frame's FDT schema set for the document object's tests, and copies of
// it in temporary folders for the tests that need a broken set.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "platform/com/CComBSTR.h"

namespace fdttest {

// frame/schemas of this source tree, with a closing separator.
inline std::filesystem::path SchemaFolder()
{
    return std::filesystem::path(ZV7_SOURCE_ROOT) / "frame" / "schemas" / "";
}

inline CComBSTR SchemaFolderText()
{
    return CComBSTR(SchemaFolder().wstring());
}

// A copy of the schema set in a new temporary folder, removed again when the
// copy goes out of scope; tests break it as they need.
class SchemaFolderCopy {
public:
    SchemaFolderCopy()
    {
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() /
                   ("fdtdoc-schemas-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
        std::filesystem::copy(SchemaFolder(), m_folder, std::filesystem::copy_options::recursive);
    }
    ~SchemaFolderCopy()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    SchemaFolderCopy(const SchemaFolderCopy&) = delete;
    SchemaFolderCopy& operator=(const SchemaFolderCopy&) = delete;

    const std::filesystem::path& Path() const { return m_folder; }
    CComBSTR Text() const { return CComBSTR((m_folder / "").wstring()); }
    void Remove(const std::filesystem::path& relative) const { std::filesystem::remove_all(m_folder / relative); }

private:
    std::filesystem::path m_folder;
};

}  // namespace fdttest
