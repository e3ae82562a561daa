// Points ZV7_REGISTRY at a fresh folder for one test and removes it after,
// so that test cases running in parallel never share a registry.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class PrivateRegistry {
public:
    PrivateRegistry()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv7-registry-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        const char* old = std::getenv("ZV7_REGISTRY");
        if (old)
            m_old = old;
        m_hadOld = old != nullptr;
        ::setenv("ZV7_REGISTRY", (m_folder + "/registry").c_str(), 1);
    }
    ~PrivateRegistry()
    {
        if (m_hadOld)
            ::setenv("ZV7_REGISTRY", m_old.c_str(), 1);
        else
            ::unsetenv("ZV7_REGISTRY");
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }
    std::string Folder() const { return m_folder + "/registry"; }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

private:
    std::string m_folder;
    std::string m_old;
    bool m_hadOld = false;
};
