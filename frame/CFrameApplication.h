// zv7frame's life-cycle driver: it loads the project, creates, places,
// connects and releases the DTMs on the main thread, runs the commands of
// the command line or a script, and saves what changed.
//
// Exit codes: 0 done; 1 a DTM call failed, was refused or timed out; 2 usage,
// project or schema error; 3 an expectation of a script failed.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "frame/CFrameCommand.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/CProjectFile.h"
#include "platform/com/CComPtr.h"

namespace zv7::frame {

enum FrameExit : int {
    EXIT_DONE = 0,
    EXIT_DTM = 1,
    EXIT_USAGE = 2,
    EXIT_EXPECTATION = 3
};

// The clock of the frame's waits: tests shorten a second and the release wait.
struct FrameSeams {
    std::chrono::milliseconds second{1000};
    std::chrono::milliseconds releaseWait{30000};
    // The folder of the program, where its "schemas" folder is looked for.
    std::wstring programFolder;
};

struct FrameOptions {
    std::wstring project;
    std::wstring schemas;
    std::wstring user;
    std::wstring level = L"observer";
    bool oem = false;
    bool admin = false;
    long language = 1033;
    std::wstring events;
    std::wstring out;
    long timeout = 120;
    bool checkDocuments = false;
    bool noSave = false;
    bool quiet = false;
    // Windows on a display (else offscreen); --no-ui declines the DTMs'
    // requests to open user interfaces.
    bool gui = false;
    bool headless = false;
    bool noUi = false;
};

class CFrameApplication {
public:
    CFrameApplication(std::ostream& out, std::ostream& err, FrameSeams seams);
    ~CFrameApplication();

    // The whole program: arguments without the program name.
    int Run(const std::vector<std::string>& arguments);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The program's entry with the standard streams.
int RunFrame(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const FrameSeams& seams = {});

}  // namespace zv7::frame
