// zv7frame in process against its test DTM and the simulator: the parent
// DP-V1 channel of a root (identification record, service-bus traffic),
// answers to user dialogs, file dialogs and channel scans.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "frame/CFrameApplication.h"
#include "frame/core/CUserDialogRules.h"
#include "frame/tests/support/FrameRunFixture.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

using namespace zv7::frame;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using frametest::ReadFile;

// Gives each test a project that already holds the root GW1, and reads back what a run did from
// its event file. The tests count events after every run, so they rely on the file holding the
// latest run alone.
class FrameStationTest : public frametest::FrameRunFixture {
protected:
    void SetUp() override
    {
        FrameRunFixture::SetUp();
        ASSERT_EQ(Run({"create", "ZV7Test.FrameDtm", "GW1", "--type", "1"}), EXIT_DONE) << lastError;
    }

    // The arguments of every event of that method.
    std::vector<Json> Args(const std::string& method) const
    {
        std::vector<Json> list;
        // The file is opened anew on each call, so call this after the run whose events are
        // wanted. A line that is not JSON throws from parse and fails the test instead of being
        // skipped.
        std::ifstream in(events);
        for (std::string line; std::getline(in, line);) {
            const Json e = Json::parse(line);
            if (e["method"] == method)
                list.push_back(e["args"]);
        }
        return list;
    }
};

// --- the parent channel against the simulator ---------------------------------------------

class FrameChannelTest : public FrameStationTest {
protected:
    void SetUp() override
    {
        FrameStationTest::SetUp();
        std::string error;
        ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
        // Port 0 twice leaves the choice to the system; Ports() reads back what was given, so the
        // numbers must not be asked for before this call.
        ASSERT_EQ(0, simulator.Start(0, 0));
    }
    void TearDown() override
    {
        // The simulator stops before the base fixture takes its own things down, the reverse of
        // SetUp.
        simulator.Stop();
        FrameStationTest::TearDown();
    }
    std::vector<std::string> Ports()
    {
        // These are words for the channel command, each option followed by its value.
        return {"--sb-port", std::to_string(simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus)), "--hart-port",
                std::to_string(simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart))};
    }
    // The two messages of function 14: I&M0, then SB.
    std::pair<std::string, std::string> Exchange()
    {
        // The connect has to come first in the same script, since the invoke talks to the station
        // over that connection.
        EXPECT_EQ(RunScript("connect\ninvoke GW1 14\n"), EXIT_DONE) << lastError;
        // A message that never comes leaves its string empty, while a failed read gives the text
        // "error". The callers therefore check for both.
        std::string ident, servicebus;
        for (const Json& args : Args("OnErrorMessage")) {
            const std::string text = args["text"];
            // rfind with position 0 matches only at the start of the text; the 5 and 3 cut off are
            // the lengths of the two prefixes.
            if (text.rfind("I&M0 ", 0) == 0)
                ident = text.substr(5);
            if (text.rfind("SB ", 0) == 0)
                servicebus = text.substr(3);
        }
        return {ident, servicebus};
    }

    // The simulator is built with this log, so the log is declared first and, members being
    // destroyed in reverse order, outlives it.
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
};

TEST_F(FrameChannelTest, RootReachesTheStationAndItsIdentityThroughTheParentChannel)
{
    std::vector<std::string> channel = {"channel"};
    for (const std::string& word : Ports())
        channel.push_back(word);
    channel.insert(channel.end(), {"--order-number", "ZV7-KPX-DP"});
    std::string printed;
    // The settings are stored by this run and used by a later one, the script that Exchange runs.
    ASSERT_EQ(Run(channel, &printed), EXIT_DONE) << lastError;
    EXPECT_NE(printed.find("ZV7-KPX-DP"), std::string::npos);

    const auto [ident, servicebus] = Exchange();
    // The record comes as hex text, two digits a byte, so 136 digits are 68 bytes and every offset
    // below is twice the byte offset.
    ASSERT_EQ(ident.size(), 136u) << ident;
    EXPECT_EQ(ident.substr(0, 8), "0800FDE8");
    EXPECT_EQ(ident.substr(28, 4), "009E");
    std::string blanks;
    for (int i = 0; i < 10; ++i)
        blanks += "20";
    // The order number fills 20 bytes, or 40 digits. ZV7-KPX-DP gives ten characters, 5A for Z up
    // to 50 for P, and ten blanks of 20 pad the rest. The remaining 32 bytes are zero.
    EXPECT_EQ(ident.substr(32, 40), "5A56372D4B50582D4450" + blanks);
    EXPECT_EQ(ident.substr(72), std::string(64, '0'));
    EXPECT_FALSE(servicebus.empty());
    EXPECT_NE(servicebus, "error");
    // This looks from the simulator's side: the request itself must have arrived there, so the
    // answer was not made up within the frame.
    const auto sent = log.Lines("SB>");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "00 01"), sent.end());
}

// Only the order number is left out compared with the test above. The channel command still
// succeeds; the gap shows later, as a failed identity read that leaves the service-bus read
// untouched.
TEST_F(FrameChannelTest, WithoutOrderNumberTheIdentityFailsAndTheServiceBusStillAnswers)
{
    std::vector<std::string> channel = {"channel"};
    for (const std::string& word : Ports())
        channel.push_back(word);
    ASSERT_EQ(Run(channel), EXIT_DONE) << lastError;
    const auto [ident, servicebus] = Exchange();
    EXPECT_EQ(ident, "error");
    EXPECT_NE(servicebus, "error");
    EXPECT_FALSE(servicebus.empty());
}

TEST_F(FrameStationTest, ChannelSettingsAreCheckedBeforeTheyAreKept)
{
    // Only the first element spells out its type, because the loop deduces the list's type from
    // it. The cases are an address of three parts, port 0, an order number of 29 characters and an
    // unknown option.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"channel", "--address", "1.2.3"},
                                                {"channel", "--sb-port", "0"},
                                                {"channel", "--order-number", "THIS-ORDER-NUMBER-IS-TOO-LONG"},
                                                {"channel", "--colour", "red"}})
        EXPECT_EQ(Run(bad), EXIT_USAGE) << bad[1];
}

// --- user dialogs ----------------------------------------------------------------------------

TEST_F(FrameStationTest, FunctionEightHearsTheRuleTheAnswerOrTheDefault)
{
    struct Case {
        const char* script;
        std::vector<std::string> options;
        int exit;
        const char* button;
        const char* status;
    };
    // A script rule whose text matches the dialog wins over --answer, and one that does not match,
    // like Elsewhere, leaves --answer in force. With no answer, or with a button the dialog does
    // not offer, such as retry, the default No is taken. The status separates a chosen No ("ok")
    // from a default one ("systemResponse"); either makes the function fail with EXIT_DTM.
    const Case cases[] = {
        {"invoke GW1 8\n", {"--answer", "yes"}, EXIT_DONE, "buttonYes", "ok"},
        {"invoke GW1 8\n", {}, EXIT_DTM, "buttonNo", "systemResponse"},
        {"answer Continue no\ninvoke GW1 8\n", {"--answer", "yes"}, EXIT_DTM, "buttonNo", "ok"},
        {"answer Elsewhere yes\ninvoke GW1 8\n", {"--answer", "buttonYes"}, EXIT_DONE, "buttonYes", "ok"},
        {"invoke GW1 8\n", {"--answer", "retry"}, EXIT_DTM, "buttonNo", "systemResponse"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScript(c.script, c.options), c.exit) << c.script << lastError;
        const auto dialogs = Args("UserDialog");
        ASSERT_EQ(dialogs.size(), 1u) << c.script;
        EXPECT_EQ(dialogs[0]["button"], c.button) << c.script;
        EXPECT_EQ(dialogs[0]["status"], c.status) << c.script;
    }
    // An unknown button name is a usage error, unlike retry above, which is a known name this
    // dialog does not offer.
    EXPECT_EQ(Run({"--answer", "maybe", "list"}), EXIT_USAGE);
    EXPECT_EQ(RunScript("answer Continue perhaps\n"), EXIT_USAGE);

    // Quiet, the question and its answer are still told.
    EXPECT_EQ(RunScript("invoke GW1 8\n", {"-q", "--answer", "yes"}), EXIT_DONE) << lastError;
    EXPECT_EQ(lastError, "zv7frame: the DTM asked: GW1: Test question: Continue? - answered yes (answer)\n");
    EXPECT_EQ(RunScript("invoke GW1 8\n", {"-q"}), EXIT_DTM);
    // Only the start is compared here, because the failed run may add its own message after the
    // question.
    EXPECT_EQ(lastError.rfind("zv7frame: the DTM asked: GW1: Test question: Continue? - answered no (default)\n", 0),
              0u)
        << lastError;
}

TEST(UserDialogRules, ButtonsAndTheSetsOfferingThem)
{
    // Both the short name and the full one are understood, but the case counts: "Yes" names no
    // button.
    EXPECT_EQ(CUserDialogRules::ButtonName("ignore"), L"buttonIgnore");
    EXPECT_EQ(CUserDialogRules::ButtonName("buttonCancel"), L"buttonCancel");
    EXPECT_FALSE(CUserDialogRules::ButtonName("Yes"));
    CUserDialogRules rules;
    // The asker stands in for a person and always says Retry, so the two sets of buttons below
    // decide whether that answer can be used.
    rules.SetAsker([](const UserMessage&) { return std::optional<std::wstring>(L"buttonRetry"); });
    UserMessage message{L"Station", L"Download?", L"buttonsAbortRetryIgnore", L"buttonAbort", L"messageQuestion"};
    EXPECT_EQ(rules.Choose(message).button, L"buttonRetry");
    EXPECT_EQ(rules.Choose(message).source, "user");
    // An OK-only dialog does not offer Retry, so the answer is dropped and the dialog's default is
    // reported as systemResponse.
    message.buttons = L"buttonsOk";
    message.defaultButton = L"buttonOk";
    EXPECT_EQ(rules.Choose(message).status, L"systemResponse");
}

// --- file dialogs ----------------------------------------------------------------------------

TEST_F(FrameStationTest, FunctionFifteenWritesTheChosenFileOrFailsWhenCancelledOrUnanswered)
{
    // The blank in the name shows that the path reaches the DTM in one piece.
    const fs::path chosen = folder / "chosen name.txt";
    EXPECT_EQ(Run({"invoke", "GW1", "15", "--file", chosen.string()}), EXIT_DONE) << lastError;
    EXPECT_EQ(ReadFile(chosen), "GW1");
    auto dialogs = Args("FileDialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["kind"], "save");
    EXPECT_EQ(dialogs[0]["answer"], chosen.string());

    // Nobody answered the dialog: the step fails and names the option that answers it.
    EXPECT_EQ(Run({"invoke", "GW1", "15"}), EXIT_USAGE);
    EXPECT_NE(lastError.find("asked for a file"), std::string::npos) << lastError;
    EXPECT_NE(lastError.find("--file PATH"), std::string::npos) << lastError;
    dialogs = Args("FileDialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["answer"], "unanswered");

    // A dash cancels the dialog. That is an answer, so the DTM's function fails with EXIT_DTM,
    // whereas the unanswered dialog above is a usage error of the caller.
    EXPECT_EQ(RunScript("file -\ninvoke GW1 15\n"), EXIT_DTM);
    // at() throws when no dialog was recorded, so a missing event fails the test.
    EXPECT_EQ(Args("FileDialog").at(0)["answer"], "cancelled");
}

// --- scans -------------------------------------------------------------------------------------

TEST_F(FrameStationTest, ScansPrintTheirDocumentsThroughEitherInterface)
{
    std::string printed;
    // A channel can be given by its number or its name; the two scans return different documents,
    // and each check looks for its own.
    EXPECT_EQ(Run({"scan", "GW1", "1"}, &printed), EXIT_DONE) << lastError;
    EXPECT_NE(printed.find("ScanIdentifications"), std::string::npos) << printed;
    EXPECT_EQ(Run({"scan", "GW1", "Port 2"}, &printed), EXIT_DONE) << lastError;
    EXPECT_NE(printed.find("TopologyScan"), std::string::npos) << printed;
    EXPECT_EQ(Run({"scan", "GW1", "3"}), EXIT_DTM);  // refused
    // The short timeout keeps the test from waiting long for an answer that does not come; running
    // out of time counts as a failure of the DTM.
    EXPECT_EQ(Run({"--timeout", "1", "scan", "GW1", "Port 4"}), EXIT_DTM);  // never answered
    // A channel that GW1 does not have is the caller's mistake, hence EXIT_USAGE and not EXIT_DTM.
    EXPECT_EQ(Run({"scan", "GW1", "Port 9"}), EXIT_USAGE);
}

}  // namespace
