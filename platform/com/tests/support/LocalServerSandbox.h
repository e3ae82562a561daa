// A private class registry and runtime folder for one test, and the end of
// every server process that the test's clients started there.
#pragma once

#include "platform/com/LocalServer.h"
#include "platform/com/tests/support/PrivateRegistry.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class LocalServerSandbox {
public:
    explicit LocalServerSandbox(std::vector<CLSID> classes) : m_classes(std::move(classes))
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv7-run-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        ::setenv("ZV7_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
    }
    ~LocalServerSandbox()
    {
        for (const CLSID& clsid : m_classes)
            EndServer(clsid);
        ::unsetenv("ZV7_RUNTIME_DIR");
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }
    std::string RuntimeFolder() const { return m_folder + "/run"; }
    std::string Folder() const { return m_folder; }

    // Waits for the class's server to end by itself, then kills it.
    static void EndServer(REFCLSID clsid, std::chrono::milliseconds grace = std::chrono::seconds(10))
    {
        DWORD pid = 0;
        const auto end = std::chrono::steady_clock::now() + grace;
        while (zv7::com::GetLocalServerProcessId(clsid, &pid) == S_OK && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (pid != 0 && zv7::com::GetLocalServerProcessId(clsid, &pid) == S_OK)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // Starts a program with arguments; its process id, or -1.
    static pid_t Spawn(const std::vector<std::string>& words)
    {
        std::vector<std::string> copy = words;
        std::vector<char*> argv;
        for (std::string& w : copy)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        return pid;
    }
    // The exit code of a started program, or -1 when it did not exit normally.
    static int WaitFor(pid_t pid)
    {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::vector<CLSID> m_classes;
    std::string m_folder;
    PrivateRegistry m_registry;
};
