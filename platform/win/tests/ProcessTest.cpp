// Starting a program with an argument list and waiting for its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/CodePage.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Synch.h"

namespace {

// Starts a real child program and checks what reaches it, how it ends and who hears of its start.
// The child writes its working folder and then its arguments, one per line, to the file named by
// its first argument; Lines reads that record back. The second argument sets how the child ends: a
// number such as 3 comes back as the exit code, while -1 keeps it running. StartProcess gives a
// handle that is waited on, asked for the exit code and closed by the test.
std::vector<std::string> Lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gives each test a folder of its own, named after the process id and the test, so that parallel
// runs do not mix their records. TearDown also runs after a failed ASSERT, so the folder does not
// stay behind.
class ChildProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder =
            std::filesystem::temp_directory_path() / ("zv7-process-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

}  // namespace

TEST_F(ChildProcess, ArgumentsArriveOneByOneInTheWorkingFolderAndTheExitCodeComesBack)
{
    const std::filesystem::path record = m_folder / "args.txt";
    zv7::win::ProcessStartInfo info;
    info.program = zv7::win::FromNativePath(ZV7_TEST_CHILD);  // backslash form, as the system's code has it
    // Arguments pass unchanged: a path argument keeps its separators.
    info.arguments = {zv7::win::Utf8ToWide(record.string()),
                      L"3",
                      L"/N",
                      L"Device name with blanks",
                      L"",
                      L"quote\" and $HOME and ; rm -rf",
                      L"\u00C4nderung"};
    info.workingDirectory = zv7::win::FromNativePath(m_folder.string());
    DWORD pid = 0;
    HANDLE process = zv7::win::StartProcess(info, &pid);
    ASSERT_NE(process, nullptr) << GetLastError();
    EXPECT_NE(pid, 0u);
    // The exit code is final only after this wait; until then the query gives STILL_ACTIVE.
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(CloseHandle(process));
    // canonical resolves links in the temp path, to match the folder as the child reports it. The
    // empty argument must show up as an empty line, and the quote, $HOME and the semicolon arrive
    // as typed, so no shell has worked on them.
    const std::vector<std::string> expected = {std::filesystem::canonical(m_folder).string(),
                                               record.string(),
                                               "3",
                                               "/N",
                                               "Device name with blanks",
                                               "",
                                               "quote\" and $HOME and ; rm -rf",
                                               "\xC3\x84nderung"};
    EXPECT_EQ(Lines(record), expected);
}

TEST_F(ChildProcess, RunningProcessIsStillActiveUntilTerminated)
{
    zv7::win::ProcessStartInfo info;
    info.program = zv7::win::FromNativePath(ZV7_TEST_CHILD);
    info.arguments = {zv7::win::Utf8ToWide((m_folder / "a.txt").string()), L"-1"};
    HANDLE process = zv7::win::StartProcess(info);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 50), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    // The query succeeds for a running process too; only the value STILL_ACTIVE shows that it has
    // not ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(process, 9));
    // Termination need not be complete when the call returns, so the code 9 is read only after
    // this wait.
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(process);
}

TEST_F(ChildProcess, MissingProgramFailsToStart)
{
    zv7::win::ProcessStartInfo info;
    // Not even the folder exists. The failure must show at once as a null handle, and not later
    // through the exit code of a child.
    info.program = zv7::win::FromNativePath((m_folder / "ZV7L5X" / "ZV7L5X.exe").string());
    EXPECT_EQ(zv7::win::StartProcess(info), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

namespace {

// Keeps a copy of the arguments and the process id of each reported start; entries with the same
// index belong together.
struct StartRecorder : zv7::win::IProcessStartObserver {
    void OnProcessStarted(const zv7::win::ProcessStartInfo& info, DWORD processId) override
    {
        started.push_back(info.arguments);
        pids.push_back(processId);
    }
    std::vector<std::vector<std::wstring>> started;
    std::vector<DWORD> pids;
};

}  // namespace

TEST_F(ChildProcess, ObserverHearsOfStartsOnlyWhileInstalled)
{
    StartRecorder recorder;
    zv7::win::ProcessStartInfo info;
    info.program = zv7::win::FromNativePath(ZV7_TEST_CHILD);
    info.arguments = {zv7::win::Utf8ToWide((m_folder / "a.txt").string()), L"0"};
    // Setting an observer returns the previous one: null here, and the recorder when it is taken
    // out below.
    EXPECT_EQ(zv7::win::SetProcessStartObserver(&recorder), nullptr);
    DWORD pid = 0;
    HANDLE process = zv7::win::StartProcess(info, &pid);
    ASSERT_NE(process, nullptr);
    zv7::win::ProcessStartInfo missing;
    missing.program = zv7::win::FromNativePath((m_folder / "none").string());
    EXPECT_EQ(zv7::win::StartProcess(missing), nullptr);  // no start, nothing told
    EXPECT_EQ(zv7::win::SetProcessStartObserver(nullptr), &recorder);
    // Starts after the observer is gone, so the recorder must still hold one entry: the failed
    // start and this one both leave no trace.
    HANDLE second = zv7::win::StartProcess(info);
    ASSERT_NE(second, nullptr);
    // Both children are given a file in the test's folder, so they must have ended before TearDown
    // removes it.
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    CloseHandle(process);
    CloseHandle(second);
    // Stops the test unless there is exactly one entry, since the next lines read index 0.
    ASSERT_EQ(recorder.started.size(), 1u);
    EXPECT_EQ(recorder.started[0], info.arguments);
    EXPECT_EQ(recorder.pids[0], pid);
}
