// The control's module placed in a temporary folder of its own, so that its
// logger looks for "DebugSetting.ini" and "LogFiles" there.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "common/helperclass/ModuleIdentity.h"
#include "platform/win/CodePage.h"
#include "platform/win/Path.h"

namespace childaddr_test {

class ModuleFolder {
public:
    ModuleFolder()
    {
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() / ("wendal-module-" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
        SetModuleFilePathForTesting(zv7::win::FromNativePath((m_folder / "libWendal.so").string()));
    }
    ~ModuleFolder()
    {
        SetModuleFilePathForTesting(L"");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

    const std::filesystem::path& Path() const { return m_folder; }
    // As the logger names it.
    std::wstring SettingsPath() const { return zv7::win::Utf8ToWide((m_folder / "DebugSetting.ini").string()); }

private:
    std::filesystem::path m_folder;
};

}  // namespace childaddr_test
