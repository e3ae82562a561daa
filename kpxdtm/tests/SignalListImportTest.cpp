// The signal-list import (function 20000) in zv7frame, in process, with the
// real central-module and I/O-module DTMs and the catalogue server: the
// signal list the DTMs export is edited as a spreadsheet would save it
// (UTF-8 with and without its mark, Windows-1252, a value beyond range)
// and imported back; the DTM tells the lines taken and refused and names
// the report (as its error message when lines were refused), whose refused
// lines carry their reason. A report that cannot be written fails the step
// with the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/CFrameApplication.h"
#include "frame/tests/support/SystemDtms.h"
#include "kpxdtm/tests/support/FileText.h"
#include "platform/win/CodePage.h"

namespace {

namespace fs = std::filesystem;
using zv7::frame::EXIT_DONE;
using zv7::frame::EXIT_DTM;

using kpxtest::ReadBytes;
using kpxtest::ReadUtf16;

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    std::wstring::size_type start = 0;
    for (std::wstring::size_type end; (end = text.find(separator, start)) != std::wstring::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::wstring Join(const std::vector<std::wstring>& parts, const std::wstring& separator)
{
    std::wstring text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? separator : L"") + parts[i];
    return text;
}

// What the DTMs told the user, in order: the texts of their user messages
// and of their error messages.
std::vector<std::string> DtmMessages(const fs::path& events)
{
    std::vector<std::string> messages;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["method"] == "UserDialog")
            messages.push_back("message: " + event["args"]["message"].get<std::string>());
        else if (event["method"] == "OnErrorMessage")
            messages.push_back("error: " + event["args"]["text"].get<std::string>());
    }
    return messages;
}

class SignalListImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dtms.Folder();
        ASSERT_EQ(Run({"-p", Project(), "new"}), EXIT_DONE) << lastError;
        // An Ethernet central module with a HART analog input below slot 1:
        // its signals are the list exported.
        ASSERT_EQ(Script("create BRENK.ZV7KPXDtm KPX1 --type 30\nset-address KPX1 127.0.0.1\n"
                         "create BRENK.ZV7GRTDtm GRT1 --type 1 --parent KPX1 --channel \"Slot 01\"\n"
                         "invoke KPX1 20001 --file " +
                         (folder / "signals.csv").string() + "\n"),
                  EXIT_DONE)
            << lastError;
        exported = Split(ReadUtf16(folder / "signals.csv"), L'\n');
        while (!exported.empty() && exported.back().empty())
            exported.pop_back();
        for (std::wstring& line : exported)
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
    }

    std::string Project() const { return (folder / "import.zv7p").string(); }

    int Run(std::vector<std::string> arguments)
    {
        std::vector<std::string> all = {"-q",
                                        "--schemas",
                                        ZV7_FRAME_SCHEMA_FOLDER,
                                        "--level",
                                        "planningEngineer",
                                        "--events",
                                        (folder / "events.jsonl").string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int code = zv7::frame::RunFrame(all, out, err);
        lastError = err.str();
        return code;
    }
    int Script(const std::string& text)
    {
        const fs::path script = folder / "steps.zv7s";
        std::ofstream(script) << text;
        return Run({"-p", Project(), "run", script.string()});
    }

    // The exported list with the first signal's tag and, in line 2, one
    // field replaced; header and lines ended with CR LF.
    std::wstring Edited(const std::wstring& tag, std::size_t field = 0, const std::wstring& value = L"") const
    {
        std::vector<std::wstring> lines = exported;
        std::vector<std::wstring> first = Split(lines[1], L'\t');
        first[6] = tag;
        lines[1] = Join(first, L"\t");
        if (field > 0) {
            std::vector<std::wstring> second = Split(lines[2], L'\t');
            second[field] = value;
            lines[2] = Join(second, L"\t");
        }
        return Join(lines, L"\r\n") + L"\r\n";
    }

    frametest::SystemDtms dtms;
    fs::path folder;
    std::string lastError;
    std::vector<std::wstring> exported;
};

TEST_F(SignalListImportTest, EachEncodingOfTheExportedListComesBackAndTheDtmTellsWhatItTook)
{
    ASSERT_GE(exported.size(), 3u) << "a header and at least two signals";
    const std::size_t signals = exported.size() - 1;
    const std::string all = std::to_string(signals);
    const std::string less = std::to_string(signals - 1);
    const std::wstring line2 = exported[2];
    const struct {
        const char* name;
        std::string bytes;
        // The tag the first signal has after the import.
        const wchar_t* tag;
        // What the DTM said: "message: " or "error: ", then the counts.
        std::string counts;
        // The report's text: empty, or the refused line and its reason.
        std::wstring report;
    } cases[] = {
        {"utf8-mark", "\xEF\xBB\xBF" + zv7::win::WideToUtf8(Edited(L"F\u00fcllstand A")), L"F\u00fcllstand A",
         "message: " + all + " lines taken, 0 refused", L""},
        {"utf8", zv7::win::WideToUtf8(Edited(L"F\u00fcllstand B")), L"F\u00fcllstand B",
         "message: " + all + " lines taken, 0 refused", L""},
        {"windows-1252", zv7::win::WideToAnsi(Edited(L"F\u00fcllstand C \u20ac")), L"F\u00fcllstand C \u20ac",
         "message: " + all + " lines taken, 0 refused", L""},
        {"beyond-range", zv7::win::WideToUtf8(Edited(L"F\u00fcllstand D", 8, L"1e400")), L"F\u00fcllstand D",
         "error: " + less + " lines taken, 1 refused",
         [&] {
             std::vector<std::wstring> fields = Split(line2, L'\t');
             fields[8] = L"1e400";
             return Join(fields, L"\t") + L"\tPhys0 is out of range\r\n";
         }()},
    };
    std::string script;
    for (const auto& c : cases) {
        std::ofstream(folder / (std::string(c.name) + ".csv"), std::ios::binary) << c.bytes;
        script += "invoke KPX1 20000 --file " + (folder / (std::string(c.name) + ".csv")).string() + "\n";
        script += "invoke KPX1 20001 --file " + (folder / (std::string(c.name) + ".out.csv")).string() + "\n";
    }
    ASSERT_EQ(Script(script), EXIT_DONE) << lastError;

    const std::vector<std::string> messages = DtmMessages(folder / "events.jsonl");
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path report = folder / (std::string(c.name) + ".csv.err");
        const std::string kind = c.counts.substr(0, c.counts.find(' ') + 1);
        EXPECT_EQ(messages[i].rfind(kind, 0), 0u) << messages[i];
        EXPECT_NE(
            messages[i].find("Signal list import: " + c.counts.substr(kind.size()) + "; report: " + report.string()),
            std::string::npos)
            << messages[i];
        EXPECT_EQ(ReadUtf16(report), c.report);
        const std::vector<std::wstring> back = Split(ReadUtf16(folder / (std::string(c.name) + ".out.csv")), L'\n');
        ASSERT_GE(back.size(), 2u);
        EXPECT_EQ(Split(back[1], L'\t')[6], c.tag);
    }
}

TEST_F(SignalListImportTest, AReportThatCannotBeWrittenFailsTheStepWithTheReason)
{
    struct Case {
        const char* name;
        const char* dir;
        bool needsNonRoot;
        void (*block)(const fs::path& folder);
    };
    const Case cases[] = {
        {"the report's place is a folder", "taken", false,
         [](const fs::path& where) { fs::create_directories(where / "in.csv.err"); }},
        {"a folder without the right to write", "read-only", true,
         [](const fs::path& where) { fs::permissions(where, fs::perms::owner_read | fs::perms::owner_exec); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue;  // root writes into any folder
        const fs::path where = folder / c.dir;
        fs::create_directories(where);
        std::ofstream(where / "in.csv", std::ios::binary) << zv7::win::WideToUtf8(Edited(L"F\u00fcllstand"));
        c.block(where);
        EXPECT_EQ(Script("invoke KPX1 20000 --file " + (where / "in.csv").string() + "\n"), EXIT_DTM);
        EXPECT_NE(lastError.find("KPX1: Signal list import failed, no report can be written: "), std::string::npos)
            << lastError;
        EXPECT_NE(lastError.find((where / "in.csv.err").string()), std::string::npos) << lastError;
        fs::permissions(where, fs::perms::owner_all);
    }
}

}  // namespace
