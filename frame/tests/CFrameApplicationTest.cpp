// zv7frame run in process against its test DTM: the scripted life cycle of a
// gateway with a device below it, the project file between runs, the exit
// codes, and damaged projects and scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "frame/CFrameApplication.h"
#include "frame/core/CProjectFile.h"
#include "frame/core/CProjectLock.h"
#include "frame/tests/support/FrameRunFixture.h"
#include "platform/win/tests/support/OtherUser.h"

using namespace zv7::frame;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using frametest::ReadFile;
using frametest::WriteFile;

// Each test drives the application in process through Run and RunScript, then judges it by the
// exit code, the text in lastError, the project file and the event log. The tests rely on the log
// covering just the latest run: after CreatePlant has created and saved two nodes, a later run is
// still checked for the absence of such events.
class FrameApplicationTest : public frametest::FrameRunFixture {
protected:
    // The log holds one JSON object per line. A missing file yields an empty list, so a check that
    // an event is absent also passes when nothing was logged. A broken line makes parse throw and
    // so fails the test.
    std::vector<Json> Events() const
    {
        std::vector<Json> list;
        std::ifstream in(events);
        std::string line;
        while (std::getline(in, line))
            list.push_back(Json::parse(line));
        return list;
    }

    // Sequence number of the first event of that interface.method (and
    // tag) after a sequence number; 0 when there is none.
    static long Seq(const std::vector<Json>& list, const std::string& method, const std::string& tag, long after = 0)
    {
        // "IDtm.InitNew" splits into interface "IDtm" and method "InitNew"; ".Warning" gives an
        // empty interface, which is how the frame's own entries are looked up. The dot is
        // required: without it npos + 1 wraps to 0 and both halves would be the whole string.
        const auto dot = method.find('.');
        for (const Json& e : list) {
            // The bound is exclusive, so passing the number of the last hit moves on to the next
            // one and a chain of calls can be followed in order.
            if (e["seq"].get<long>() <= after)
                continue;
            if (e["interface"] != method.substr(0, dot) || e["method"] != method.substr(dot + 1))
                continue;
            // An empty tag accepts the event whichever node it belongs to.
            if (!tag.empty() && e["tag"] != tag)
                continue;
            return e["seq"].get<long>();
        }
        // Real sequence numbers start at 1, so 0 stands for "not found" and sorts before every
        // event in the order checks.
        return 0;
    }

    // The plant many tests start from: nodes[0] is the gateway GW1, nodes[1] is DEV1 on the
    // gateway's channel 2. Tests that index into the nodes or damage the file's text depend on
    // this order. The ASSERT leaves just this helper, not the calling test.
    void CreatePlant()
    {
        ASSERT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"
                            "create ZV7Test.FrameDtm DEV1 --type 2 --parent GW1 --channel \"Port 2\"\n"),
                  EXIT_DONE)
            << lastError;
    }

    // Links at names in the test's folder to target: the other user's in a
    // folder both may write when the test runs as root, else the test's own.
    void PlantLinksAt(const std::vector<std::string>& names, const fs::path& target)
    {
        // Decides who owns the links. As root they can be planted by a different user, which is
        // the harder case; without root the test can still check that links are not written
        // through.
        const bool root = otheruser::CanActAsAnotherUser();
        if (root) {
            ASSERT_TRUE(otheruser::ShareFolder(folder.string()));
        }
        for (const std::string& name : names) {
            // An output of an earlier run may already be at the name, and a link cannot be created
            // over an existing file. Removing a name that is not there is no error.
            fs::remove(folder / name);
            if (root) {
                ASSERT_TRUE(otheruser::PlantLink(target.string(), (folder / name).string())) << name;
            } else {
                fs::create_symlink(target, folder / name);
            }
        }
    }

    // Uses lstat, which reports on a link itself instead of following it, so a link to a regular
    // file of the same user still counts as false.
    static bool OwnPlainFile(const fs::path& file)
    {
        struct stat status { };
        return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
    }

    // A parse error is recorded as a failure but does not stop the test, so callers assert the
    // node count before they index into the result.
    Project ReadProject()
    {
        Project read;
        std::string error;
        EXPECT_TRUE(CProjectFile::Parse(ReadFile(project), read, error)) << error;
        return read;
    }
};

TEST_F(FrameApplicationTest, GatewayAndDeviceGoThroughTheirLifeCycleAndTheProjectKeepsThem)
{
    // Function 1 on DEV1 changes its parameters: the checks below find one change counted in DEV1
    // and one child change counted in GW1. The two expect steps run inside the script, so an unmet
    // one would already show in the exit code.
    ASSERT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"
                        "create ZV7Test.FrameDtm DEV1 --type 2 --parent GW1 --channel \"Port 2\"\n"
                        "invoke DEV1 1\n"
                        "invoke GW1 3\n"
                        "invoke GW1 7\n"
                        "invoke DEV1 7\n"
                        "connect\n"
                        "expect SetCommunication GW1 channel=DP-V1\n"
                        "expect SetCommunication DEV1 \"channel=GW1/Port 2\"\n"),
              EXIT_DONE)
        << lastError;
    const auto list = Events();
    for (const std::string tag : {"GW1", "DEV1"}) {
        // Each search starts after the previous hit, which proves the order of the steps and not
        // just that each took place. Starting at 0 admits the first event of the log.
        long at = 0;
        for (const char* step : {"IPersistStreamInit.InitNew", "IDtm.Environment", "IDtmInformation.GetInformation",
                                 "IDtm.InitNew", "IDtm.Config", "IDtm.SetLanguage"}) {
            const long next = Seq(list, step, tag, at);
            EXPECT_GT(next, at) << tag << " " << step;
            at = next;
        }
        // Here at is the number of the SetLanguage event. Numbering starts at 1 without gaps, so
        // event n is list[n - 1]. This script passes no --lang, and the DTM is told 1033, English.
        EXPECT_EQ(list[static_cast<std::size_t>(at - 1)]["args"]["languageId"], "1033");
    }
    // DEV1 is placed below GW1's second port once it is configured.
    long at = Seq(list, "IDtm.SetLanguage", "DEV1");
    // The search begins at DEV1's last configuration step but looks for events tagged GW1, because
    // the channels asked belong to the gateway. The parent validates the child before it is told
    // that the child was added.
    for (const char* step : {"IDtmChannel.GetChannels", "IFdtChannel.GetChannelPath",
                             "IFdtChannelSubTopology.ValidateAddChild", "IFdtChannelSubTopology.OnAddChild"}) {
        const long next = Seq(list, step, "GW1", at);
        EXPECT_GT(next, at) << step;
        at = next;
    }
    // Communication is set from the top down: a device reaches its hardware through its parent's
    // channel, so the parent has to be ready first.
    EXPECT_LT(Seq(list, "IDtm.SetCommunication", "GW1"), Seq(list, "IDtm.SetCommunication", "DEV1"));
    EXPECT_GT(Seq(list, "IFdtEvents.OnChildParameterChanged", "GW1"), 0);
    // Release runs the other way: the child has reported that it is ready before the parent is
    // asked to prepare, so no child is left using a channel of a released gateway.
    EXPECT_LT(Seq(list, "IFrameEvents.OnPreparedToRelease", "DEV1"), Seq(list, "IDtm.PrepareToRelease", "GW1"));
    EXPECT_EQ(Seq(list, ".DocumentInvalid", ""), 0);
    EXPECT_EQ(Seq(list, ".Warning", ""), 0);
    // What the gateway's topology walk was told.
    bool port2 = false, port3 = false;
    // Both flags start false and so also fail when the walk never asked about the port. For port 2
    // the answer must name DEV1. For port 3 the call must succeed with no DTM in the list: an
    // empty port is a valid answer, not an error.
    for (const Json& e : list) {
        if (e["method"] != "GetChildNodes")
            continue;
        if (e["args"]["channelPath"] == "GW1/Port 2")
            port2 = e["args"]["list"].get<std::string>().find("systemTag=\"DEV1\"") != std::string::npos;
        if (e["args"]["channelPath"] == "GW1/Port 3")
            port3 = e["hr"] == 0 && e["args"]["list"].get<std::string>().find("DtmSystemTag") == std::string::npos;
    }
    EXPECT_TRUE(port2);
    EXPECT_TRUE(port3);

    // The script named the channel as "Port 2"; the project stores both its number, 2, and its
    // full path, "GW1/Port 2". Loading later checks that the two agree.
    const Project saved = ReadProject();
    ASSERT_EQ(saved.nodes.size(), 2u);
    EXPECT_EQ(saved.nodes[1].tag, L"DEV1");
    EXPECT_EQ(saved.nodes[1].parent, L"GW1");
    EXPECT_EQ(saved.nodes[1].channel, 2);
    EXPECT_EQ(saved.nodes[1].channelPath, L"GW1/Port 2");
    // The audit trail lies beside the project and takes its base name: plant.zv7p has
    // plant.audit.jsonl.
    const std::string audit = ReadFile(folder / "plant.audit.jsonl");
    EXPECT_NE(audit.find("\"tag\":\"GW1\""), std::string::npos);
    EXPECT_NE(audit.find("AuditTrailFunctionEvent"), std::string::npos);

    std::string output;
    ASSERT_EQ(Run({"list"}, &output), EXIT_DONE) << lastError;
    // The columns are tag, ProgID, device type, state and channel path. GW1 has no parent, so its
    // last column is empty and its line ends in a tab.
    EXPECT_EQ(output, "GW1\tZV7Test.FrameDtm\t1\tconfigured\t\n"
                      "DEV1\tZV7Test.FrameDtm\t2\tconfigured\tGW1/Port 2\n");
    // Inside a run the states are the DTMs' own.
    ASSERT_EQ(RunScript("connect GW1\nlist\n", {}, &output), EXIT_DONE) << lastError;
    // Searched for instead of compared whole, since other steps of the script may print as well.
    EXPECT_NE(output.find("GW1\tZV7Test.FrameDtm\t1\tcommunication set\t\n"), std::string::npos) << output;
    ASSERT_EQ(Run({"params", "DEV1"}, &output), EXIT_DONE) << lastError;
    // The leading line break ties the match to the start of a line. The count of 1 was made in the
    // first run, so it came back from the saved data set.
    EXPECT_NE(output.find("\nchanges\t1\n"), std::string::npos) << output;
    ASSERT_EQ(Run({"params", "GW1"}, &output), EXIT_DONE) << lastError;
    // The child's change was counted in the gateway's own data, which therefore had to be saved
    // along with the child's.
    EXPECT_NE(output.find("\nchildChanges\t1\n"), std::string::npos) << output;
    EXPECT_EQ(Seq(Events(), "IFdtChannelSubTopology.ValidateAddChild", ""), 0);  // loading places nothing anew
}

TEST_F(FrameApplicationTest, GermanUsersGetLanguage1031)
{
    // The expect step makes the check: had the DTM been given another language, the run would end
    // with EXIT_EXPECTATION instead of EXIT_DONE.
    ASSERT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"
                        "expect SetLanguage GW1 languageId=1031\n",
                        {"--lang", "de"}),
              EXIT_DONE)
        << lastError;
}

TEST_F(FrameApplicationTest, ExitCodesSayWhatWentWrong)
{
    CreatePlant();
    const std::string base = ReadFile(project);
    // A case runs its script if it has one, otherwise its arguments. The codes separate what the
    // frame can refuse by itself from what a DTM refuses: "Port 9" does not exist, which is a
    // usage error, while channel 2 exists but already holds DEV1, which is reported as a DTM
    // failure.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string script;
        int code;
    } cases[] = {
        {"failing function", {"invoke", "GW1", "10"}, "", EXIT_DTM},
        {"function that never ends", {"--timeout", "1", "invoke", "GW1", "11"}, "", EXIT_DTM},
        {"unmet expectation", {}, "list\nexpect OnPrint GW1\n", EXIT_EXPECTATION},
        {"unknown ProgID", {"create", "No.SuchDtm", "X1", "--type", "1"}, "", EXIT_USAGE},
        {"bad tag", {"create", "ZV7Test.FrameDtm", "X/1", "--type", "1"}, "", EXIT_USAGE},
        {"taken tag", {"create", "ZV7Test.FrameDtm", "GW1", "--type", "1"}, "", EXIT_USAGE},
        {"unknown device type", {"create", "ZV7Test.FrameDtm", "X1", "--type", "9"}, "", EXIT_USAGE},
        {"unknown channel", {}, "create ZV7Test.FrameDtm X1 --type 2 --parent GW1 --channel \"Port 9\"\n", EXIT_USAGE},
        {"occupied port", {}, "create ZV7Test.FrameDtm X1 --type 2 --parent GW1 --channel 2\n", EXIT_DTM},
        {"delete of a node with children", {"delete", "GW1"}, "", EXIT_USAGE},
        {"missing schemas", {"--schemas", (folder / "none").string(), "list"}, "", EXIT_USAGE},
        {"no project", {}, "", EXIT_USAGE},
        {"refused save request", {}, "refuse SaveRequest\ninvoke DEV1 1\n", EXIT_DTM},
        {"refused language change", {}, "refuse OnFunctionChanged\ncreate ZV7Test.FrameDtm X1 --type 1\n", EXIT_DTM},
    };
    for (const Case& c : cases) {
        // Every case starts from the same plant, whatever the case before it saved, so the order
        // of the table does not matter.
        WriteFile(project, base);
        int code = 0;
        // Calls RunFrame directly, without -p, so that no project is named at all. lastError is
        // not updated on this path and still holds the text of the case before.
        if (std::string(c.what) == "no project") {
            std::ostringstream out, err;
            code = RunFrame({"--schemas", ZV7_FRAME_SCHEMA_FOLDER, "list"}, out, err);
        } else {
            code = c.script.empty() ? Run(c.arguments) : RunScript(c.script);
        }
        EXPECT_EQ(code, c.code) << c.what << ": " << lastError;
        // Every run ends with every DTM released.
        if (fs::exists(events) && c.code != EXIT_USAGE) {
            // Usage errors are left out because such a run can end before a DTM is loaded, and
            // then there is nothing to release. For the other codes GW1 has to be released even
            // though its step failed or hung.
            EXPECT_GT(Seq(Events(), "IUnknown.Release", "GW1"), 0) << c.what;
        }
    }
}

TEST_F(FrameApplicationTest, FailedSaveKeepsTheLastDataSetAndAHungReleaseIsReleasedAnyway)
{
    CreatePlant();
    const Project before = ReadProject();
    // After function 12 the change made by function 1 cannot be stored: the run fails and says so.
    EXPECT_EQ(RunScript("invoke GW1 12\ninvoke GW1 1\n"), EXIT_DTM);
    EXPECT_NE(lastError.find("did not save"), std::string::npos) << lastError;
    const Project after = ReadProject();
    ASSERT_EQ(after.nodes.size(), 2u);
    // The node keeps the stream of the last good save. Neither an empty nor a partly written data
    // set may take its place.
    EXPECT_EQ(after.nodes[0].stream, before.nodes[0].stream);

    // After function 13 the DTM does not answer PrepareToRelease. The run must still end and
    // report this as a DTM failure.
    EXPECT_EQ(Run({"invoke", "GW1", "13"}), EXIT_DTM);
    EXPECT_NE(lastError.find("did not report its release"), std::string::npos) << lastError;
    const auto list = Events();
    // The reference is given up after the unanswered request. The next check shows that the DTM's
    // confirmation indeed never came, so the release did not depend on it.
    EXPECT_GT(Seq(list, "IUnknown.Release", "GW1"), Seq(list, "IDtm.PrepareToRelease", "GW1"));
    EXPECT_EQ(Seq(list, "IFrameEvents.OnPreparedToRelease", "GW1"), 0);
}

TEST_F(FrameApplicationTest, FirstFailingStepEndsTheRunButChangesAreSaved)
{
    CreatePlant();
    // The middle step fails. DEV1's saved count then tells what happened: 0 would mean the first
    // change was lost with the failure, 2 that the script went on past it, and 1 is the wanted
    // result.
    EXPECT_EQ(RunScript("invoke DEV1 1\ninvoke GW1 10\ninvoke DEV1 1\n"), EXIT_DTM);
    std::string output;
    ASSERT_EQ(Run({"params", "DEV1"}, &output), EXIT_DONE) << lastError;
    EXPECT_NE(output.find("\nchanges\t1\n"), std::string::npos) << output;
}

TEST_F(FrameApplicationTest, ScriptStepsCoverTopologyTransfersAndAnswers)
{
    CreatePlant();
    // The steps build on one another: connect comes before the transfers, and disconnect before
    // the delete. The result of -1 in the expectations is the COM value for true, so both nodes
    // agreed to give up their communication.
    ASSERT_EQ(RunScript("connect\n"
                        "upload DEV1\n"
                        "download DEV1\n"
                        "invoke GW1 2\n"
                        "invoke GW1 4\n"
                        "expect OnErrorMessage GW1\n"
                        "invoke GW1 5\n"
                        "invoke GW1 6\n"
                        "wait OnPrint GW1 2\n"
                        "expect-none Warning\n"
                        "disconnect\n"
                        "expect ReleaseCommunication DEV1 result=-1\n"
                        "expect ReleaseCommunication GW1 result=-1\n"
                        "delete DEV1\n"
                        "list\n"),
              EXIT_DONE)
        << lastError;
    const auto list = Events();
    EXPECT_GT(Seq(list, "IDtmDocumentation.GetDocumentation", "GW1"), 0);
    // The printed document is named after the node and the function that printed it, here GW1 and
    // function 6.
    EXPECT_TRUE(fs::exists(folder / "GW1-6.xml"));
    // The parent hears of the removal after the child has been asked to prepare for deletion, not
    // before.
    EXPECT_GT(Seq(list, "IFdtChannelSubTopology.OnRemoveChild", "GW1"), Seq(list, "IDtm.PrepareToDelete", "DEV1"));
    const Project after = ReadProject();
    ASSERT_EQ(after.nodes.size(), 1u);
    EXPECT_EQ(after.nodes[0].tag, L"GW1");
    // The new command refuses a project that is there.
    EXPECT_EQ(Run({"new"}), EXIT_USAGE);
}

TEST_F(FrameApplicationTest, AnUploadIsSavedBeforeTheNextStep)
{
    CreatePlant();
    // Function 1 is itself a change and leads to a save of its own later on. That is why the
    // checks below compare positions and do not merely look for some save.
    ASSERT_EQ(RunScript("connect GW1\nupload GW1\ninvoke GW1 1\n"), EXIT_DONE) << lastError;
    const auto list = Events();
    const long finished = Seq(list, "IFrameEvents.OnUploadFinished", "");
    ASSERT_GT(finished, 0);
    // Searching from the end of the upload skips any earlier save, which could not contain the
    // uploaded data.
    const long saved = Seq(list, "IPersistStreamInit.Save", "GW1", finished);
    ASSERT_GT(saved, 0);
    EXPECT_LT(saved, Seq(list, "IDtm.InvokeFunctionRequest", "GW1", finished));
}

TEST_F(FrameApplicationTest, DamagedProjectsAreRefusedAndLeftAsTheyAre)
{
    CreatePlant();
    const std::string good = ReadFile(project);
    // Replaces the first match, so an edit of "stream" or "progId" hits the first node in the
    // file. If the text is not found, replace throws, so a change in the file format fails the
    // test instead of letting an undamaged project through.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    Project plant = ReadProject();
    // Nodes are read in order and a parent has to come before its children; here DEV1 names a GW1
    // that has not appeared yet.
    Project childFirst = plant;
    std::swap(childFirst.nodes[0], childFirst.nodes[1]);
    // What create refuses: two nodes on one channel, a channel the parent
    // lacks, a channel path not its channel's, a device type the DTM lacks.
    Project twoOnOne = plant;
    // Everything but the tag is copied, so the shared channel 2 of GW1 is the one thing wrong with
    // DEV2.
    twoOnOne.nodes.push_back(plant.nodes[1]);
    twoOnOne.nodes.back().tag = L"DEV2";
    Project channel99 = plant;
    // The number and the path are changed together so that they agree, which leaves the missing
    // channel as the sole reason to refuse.
    channel99.nodes[1].channel = 99;
    channel99.nodes[1].channelPath = L"GW1/Port 99";
    Project otherPath = plant;
    // The channel number stays 2, so the path names a different port than the number does.
    otherPath.nodes[1].channelPath = L"GW1/Port 3";
    Project type999 = plant;
    type999.nodes[1].deviceType = 999;
    // Each text has one fault and is otherwise well formed. "*" is not a base64 character, while
    // "AAAA" is a valid group of four that decodes to three extra bytes, so that case gets past
    // decoding and must be caught by a check of the data itself. The doubled backslashes reach
    // JSON as one backslash inside the tag. The oversized file is the good project followed by
    // spaces.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"duplicate tag", replaced("\"tag\": \"DEV1\"", "\"tag\": \"GW1\"")},
        {"child first", CProjectFile::Serialize(childFirst)},
        {"bad base64", replaced("\"stream\": \"", "\"stream\": \"*")},
        {"unregistered ProgID", replaced("\"progId\": \"ZV7Test.FrameDtm\"", "\"progId\": \"ZV7Test.Gone\"")},
        {"tag with a separator", replaced("\"tag\": \"DEV1\"", "\"tag\": \"DEV\\\\1\"")},
        {"too big", good + std::string(CProjectFile::kMaxFileBytes, ' ')},
        {"two on one channel", CProjectFile::Serialize(twoOnOne)},
        {"channel 99", CProjectFile::Serialize(channel99)},
        {"path of another channel", CProjectFile::Serialize(otherPath)},
        {"device type 999", CProjectFile::Serialize(type999)},
        {"a changed data set", replaced("\"stream\": \"", "\"stream\": \"AAAA")},
    };
    for (const Case& c : cases) {
        WriteFile(project, c.text);
        // A command that loads the DTMs (a lone list reads only the file).
        EXPECT_EQ(Run({"params", "GW1"}), EXIT_USAGE) << c.what;
        // The message has to name the project file, so the user knows which one was refused.
        EXPECT_NE(lastError.find("plant.zv7p: "), std::string::npos) << c.what << ": " << lastError;
        // EXPECT_TRUE on the comparison keeps a failure from printing both texts, one of which is
        // larger than the allowed file size.
        EXPECT_TRUE(ReadFile(project) == c.text) << c.what;
        EXPECT_EQ(Seq(Events(), "IPersistStreamInit.Save", ""), 0) << c.what;
    }
}

TEST_F(FrameApplicationTest, ASecondFrameOnAProjectInUseIsRefusedAndChangesNothing)
{
    CreatePlant();
    const std::string saved = ReadFile(project);
    std::string error;
    // The test holds the lock itself. The frame runs in the same process, so the refusal names the
    // test's own process number and a second claim within one process is refused too.
    CProjectLock first;
    ASSERT_TRUE(first.Acquire(project.string(), error)) << error;
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW2 --type 1\n"), EXIT_USAGE);
    EXPECT_NE(lastError.find("is in use by process " + std::to_string(::getpid())), std::string::npos) << lastError;
    EXPECT_EQ(Run({"new"}), EXIT_USAGE);
    EXPECT_EQ(saved, ReadFile(project));
    first.Release();
    // The same script that was refused now succeeds, which shows the lock was the reason. The
    // plant's two nodes and GW2 make three.
    ASSERT_EQ(RunScript("create ZV7Test.FrameDtm GW2 --type 1\n"), EXIT_DONE) << lastError;
    EXPECT_EQ(3u, ReadProject().nodes.size());
}

// Run as root, the links are another user's, planted in a folder both may
// write, at a file of root's own that the other user may not even read;
// otherwise they are the test's own. No output is written through one: a
// whole file takes the link's place, an appended one refuses it and fails
// the step that wrote to it.
TEST_F(FrameApplicationTest, OutputsReplaceOrRefuseALinkInTheirPlaceAndLeaveItsTargetAlone)
{
    CreatePlant();
    const fs::path victim = folder / "victim";
    WriteFile(victim, "keep");
    // With mode 0600 another user can neither read nor write the target, so any change to it could
    // come just from the frame's own writing.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    PlantLinksAt({"GW1-6.xml", "events.jsonl"}, victim);
    // The event log and the printed document.
    ASSERT_EQ(RunScript("invoke GW1 6\nwait OnPrint GW1 2\n"), EXIT_DONE) << lastError;
    // The target's unchanged text shows that nothing was written through either link.
    EXPECT_EQ("keep", ReadFile(victim));
    for (const char* name : {"GW1-6.xml", "events.jsonl"}) {
        // The link itself must be gone, replaced by a regular file that belongs to the running
        // user.
        EXPECT_TRUE(OwnPlainFile(folder / name)) << name;
        EXPECT_NE(ReadFile(folder / name), "") << name;
    }
    // Reading the new log back proves that it holds this run's events and not just some bytes.
    EXPECT_GT(Seq(Events(), "IFrameEvents.OnPrint", "GW1"), 0);
}

TEST_F(FrameApplicationTest, AnAuditEntryThatCannotBeWrittenFailsItsStepAndTheChangeIsNotSaved)
{
    CreatePlant();
    const fs::path victim = folder / "victim";
    WriteFile(victim, "keep");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path audit = folder / "plant.audit.jsonl";
    // Two ways of making the log impossible to open, a link that is refused and a folder in its
    // place, must lead to the same result.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link at the audit log" : "a folder at the audit log");
        // Clears whatever is there: the log of CreatePlant in the first round, the link in the
        // second. For a link, remove_all deletes the link and leaves its target.
        fs::remove_all(audit);
        if (link)
            PlantLinksAt({"plant.audit.jsonl"}, victim);
        else
            fs::create_directory(audit);
        const std::string saved = ReadFile(project);
        // Creating GW2 is a change that would normally be saved at the end of the run. Without its
        // audit trail it must not reach the project file.
        EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW2 --type 1\ninvoke GW1 3\nlist\n"), EXIT_DTM);
        EXPECT_NE(lastError.find("the audit trail cannot be written: cannot open " + audit.string() + ": "),
                  std::string::npos)
            << lastError;
        EXPECT_NE(lastError.find("is not saved"), std::string::npos) << lastError;
        EXPECT_EQ(ReadFile(project), saved);
        EXPECT_EQ("keep", ReadFile(victim));
    }
    // Written again, the entry names the process's own user, not $USER.
    fs::remove_all(audit);
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const char* given = std::getenv("USER");
    const std::string user = given ? given : "";
    ::setenv("USER", "someone-else", 1);
    // The code is kept and checked after USER has been restored; a failing ASSERT at this point
    // would leave the wrong name set for later tests in the process.
    const int code = RunScript("invoke GW1 3\n");
    if (given)
        ::setenv("USER", user.c_str(), 1);
    else
        ::unsetenv("USER");
    ASSERT_EQ(code, EXIT_DONE) << lastError;
    // Parsing the whole file as one value works because the log was removed and this run wrote a
    // single entry; a second line would make parse throw.
    const Json entry = Json::parse(ReadFile(audit));
    EXPECT_EQ(entry["user"], ::getpwuid(::getuid())->pw_name);
    // An explicit --user takes precedence over the account name. The entry is appended to the one
    // above, so the text is searched instead of parsed.
    ASSERT_EQ(RunScript("invoke GW1 3\n", {"--user", "Operator 7"}), EXIT_DONE) << lastError;
    EXPECT_NE(ReadFile(audit).find("\"user\":\"Operator 7\""), std::string::npos);
}

TEST_F(FrameApplicationTest, AProjectNamedThroughALinkIsRefusedBeforeAnythingIsTouched)
{
    CreatePlant();
    fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write);
    const std::string saved = ReadFile(project);
    PlantLinksAt({"q2.zv7p"}, project);
    const fs::path link = folder / "q2.zv7p";
    // Reading, saving, creating and running a script all have to refuse the link, including
    // commands that would not write anything.
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"list"}, {"save"}, {"new"}, {"run", "steps.zv7s"}}) {
        SCOPED_TRACE(command[0]);
        WriteFile(folder / "steps.zv7s", "create ZV7Test.FrameDtm GW2 --type 1\n");
        std::vector<std::string> all = {"--schemas", ZV7_FRAME_SCHEMA_FOLDER, "-p", link.string()};
        all.insert(all.end(), command.begin(), command.end());
        // The script lies in the test's folder, so its bare name is replaced by the full path.
        if (command[0] == "run")
            all.back() = (folder / "steps.zv7s").string();
        std::ostringstream out, err;
        EXPECT_EQ(RunFrame(all, out, err), EXIT_USAGE);
        EXPECT_NE(err.str().find(link.string() + " is a link"), std::string::npos) << err.str();
        EXPECT_TRUE(fs::is_symlink(link));
        // The refusal has to come before the lock is taken, or a lock file would be left behind
        // under the link's name.
        EXPECT_FALSE(fs::exists(folder / "q2.zv7p.lock"));
        EXPECT_EQ(ReadFile(project), saved);
    }
    // A link in a folder above the project is the folder's way: followed.
    fs::create_directory_symlink(folder, folder / "up");
    EXPECT_EQ(Run({"-p", (folder / "up" / "plant.zv7p").string(), "list"}), EXIT_DONE) << lastError;
}

TEST_F(FrameApplicationTest, NewProjectsTakeTheUmaskAndASavedOneKeepsItsOwnerAndMode)
{
    // A umask of 077 leaves a new file with 0600. It applies to the whole process, so the steps up
    // to its restoration use EXPECT, which goes on after a failure, and not ASSERT, which would
    // return early.
    const mode_t before = ::umask(077);
    // The new command refuses a project that exists, so the fixture's own has to go first.
    fs::remove(project);
    EXPECT_EQ(Run({"new"}), EXIT_DONE) << lastError;
    EXPECT_EQ(fs::status(project).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(project);
    // A project's mode is its owner's choice: a save keeps it.
    WriteFile(project, CProjectFile::Serialize(Project{}));
    // The mode is set explicitly, as the umask would have removed the group's read right. If a
    // save simply created a new file, it would end up as 0600, so finding 0640 afterwards shows
    // that the mode was carried over.
    fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\nsave\n"), EXIT_DONE) << lastError;
    ::umask(before);
    EXPECT_EQ(fs::status(project).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadProject().nodes.size(), 1u);
    // Giving a file to another user takes root, so the rest is skipped for ordinary users.
    if (!otheruser::CanActAsAnotherUser())
        return;
    // Root saving another user's project leaves it theirs.
    ASSERT_EQ(::chown(project.c_str(), otheruser::kUid, otheruser::kGid), 0);
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW2 --type 1\n"), EXIT_DONE) << lastError;
    struct stat status { };
    ASSERT_EQ(::stat(project.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, otheruser::kUid);
    EXPECT_EQ(status.st_gid, otheruser::kGid);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // The ownership checks would also pass if nothing had been saved; the second node shows that
    // the file really was written.
    EXPECT_EQ(ReadProject().nodes.size(), 2u);
}

TEST_F(FrameApplicationTest, ALibraryOthersMayReplaceIsNeitherRegisteredNorLoaded)
{
    const fs::path shared = folder / "shared";
    fs::create_directories(shared);
    const fs::path copy = shared / fs::path(ZV7_FRAME_TEST_DTM).filename();
    fs::copy_file(ZV7_FRAME_TEST_DTM, copy);
    // The folder is opened to everyone, not the library file. Whoever may write to the folder can
    // swap the file, so the folder's mode counts too.
    fs::permissions(shared, fs::perms::all);
    EXPECT_EQ(Run({"register", copy.string()}), EXIT_USAGE);
    EXPECT_NE(lastError.find("may be written by others"), std::string::npos) << lastError;
    // Registered while private, then opened to others: loading refuses it.
    fs::permissions(shared, fs::perms(0755));
    // Registering succeeds once the folder is writable by its owner alone, so the refusal above
    // came from the mode and not from the copied library.
    ASSERT_EQ(Run({"register", copy.string()}), EXIT_DONE) << lastError;
    fs::permissions(shared, fs::perms::all);
    // The check is repeated when the library is loaded, since the modes may have changed after
    // registration.
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"), EXIT_USAGE);
    EXPECT_NE(lastError.find("may be changed by others"), std::string::npos) << lastError;
    fs::permissions(shared, fs::perms(0755));
    // The refused load did not remove the registration: closing the folder again is enough,
    // without registering anew.
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"), EXIT_DONE) << lastError;
}

TEST_F(FrameApplicationTest, AFolderRegistersEachOfItsLibrariesAndNamesThem)
{
    const fs::path installed = folder / "installed";
    // The folder holds nothing but a subfolder at first, so registering it must fail and not
    // report success for zero libraries.
    fs::create_directories(installed / "XML-Files");
    // Set explicitly because a loose umask could leave the folder writable by others, and
    // registration would then be refused for that reason.
    fs::permissions(installed, fs::perms(0755));
    EXPECT_EQ(Run({"register", installed.string()}), EXIT_USAGE);
    EXPECT_NE(lastError.find("holds no library"), std::string::npos) << lastError;
    const fs::path dtm = installed / fs::path(ZV7_FRAME_TEST_DTM).filename();
    const fs::path control = installed / fs::path(ZV7_FRAME_STUB_CONTROL).filename();
    fs::copy_file(ZV7_FRAME_TEST_DTM, dtm);
    fs::copy_file(ZV7_FRAME_STUB_CONTROL, control);
    // A file that is no library. The exact output expected below has two lines, so this one must
    // be passed over without an error.
    WriteFile(installed / "PortSetting.ini", "[ZV7 DTM Ethernet Port Settings]\n");
    std::string output;
    ASSERT_EQ(Run({"register", installed.string()}, &output), EXIT_DONE) << lastError;
    // The libraries are named in sorted order. min and max of the two paths give that order
    // without the test knowing which file name comes first.
    EXPECT_EQ(output, "registered " + std::min(dtm, control).string() + "\nregistered " +
                          std::max(dtm, control).string() + "\n");
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"), EXIT_DONE) << lastError;
    ASSERT_EQ(Run({"unregister", installed.string()}, &output), EXIT_DONE) << lastError;
    EXPECT_NE(output.find("unregistered " + dtm.string() + "\n"), std::string::npos) << output;
    // With the folder unregistered the ProgID is unknown again, which is a usage error.
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW2 --type 1\n"), EXIT_USAGE);
}

TEST_F(FrameApplicationTest, ScriptIsReadWholeBeforeItsFirstStep)
{
    const std::string empty = ReadFile(project);
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\nexpect\n"), EXIT_USAGE);
    EXPECT_NE(lastError.find("steps.zv7s:2: "), std::string::npos) << lastError;
    // Comparing the file's text shows that the valid first line was not carried out.
    EXPECT_EQ(ReadFile(project), empty);
    // The quote opened before GW is never closed, so the rest of the line cannot be split into
    // words.
    EXPECT_EQ(RunScript("create ZV7Test.FrameDtm \"GW 1 --type 1\n"), EXIT_USAGE);
    EXPECT_NE(lastError.find("steps.zv7s:1: unclosed quote"), std::string::npos) << lastError;
}

TEST_F(FrameApplicationTest, TypesListsTheDeviceTypesWithoutAProject)
{
    std::ostringstream out, err;
    // Called without -p: the device types come from the DTM and need no project. These are the
    // numbers that --type takes in the other tests.
    ASSERT_EQ(RunFrame({"--schemas", ZV7_FRAME_SCHEMA_FOLDER, "types", "ZV7Test.FrameDtm"}, out, err), EXIT_DONE)
        << err.str();
    EXPECT_EQ(out.str(), "1\tTest gateway\n2\tTest device\n");
}

// Online: only while connected, and the device differs from the data set
// until the change is downloaded. Offline: two gateways with the same data
// set are equal until one changes; a node of another type or an unknown
// node is a usage error.
TEST_F(FrameApplicationTest, CompareTellsEqualFromDifferentOnlineAndOffline)
{
    ASSERT_EQ(RunScript("create ZV7Test.FrameDtm GW1 --type 1\n"
                        "create ZV7Test.FrameDtm GW2 --type 1\n"
                        "create ZV7Test.FrameDtm DEV1 --type 2 --parent GW1 --channel \"Port 2\"\n"),
              EXIT_DONE)
        << lastError;
    std::string output;
    // Without --with the compare is made against the device, and in this run nothing has connected
    // GW1.
    EXPECT_EQ(Run({"compare", "GW1"}, &output), EXIT_DTM);
    EXPECT_NE(lastError.find("refused the online compare"), std::string::npos) << lastError;

    // Function 1 changes the data set but not the device, so the second compare differs; the
    // download brings the two together again.
    ASSERT_EQ(RunScript("connect GW1\n"
                        "compare GW1\n"
                        "expect Compare GW1 compare=equal\n"
                        "invoke GW1 1\n"
                        "compare GW1\n"
                        "expect Compare GW1 compare=notEqual\n"
                        "download GW1\n"
                        "compare GW1\n"
                        "expect Compare GW1 compare=equal\n"
                        "disconnect GW1\n",
                        {}, &output),
              EXIT_DONE)
        << lastError;
    EXPECT_NE(output.find("\nequal\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\ndifferent\n"), std::string::npos) << output;
    EXPECT_EQ(Seq(Events(), ".DocumentInvalid", ""), 0);

    // GW1 counted one change above; GW2 none.
    ASSERT_EQ(Run({"compare", "GW1", "--with", "GW2"}, &output), EXIT_DONE) << lastError;
    // Takes the last line of the output. The search starts at size - 2 to skip the final line
    // break: in "a\ndifferent\n", of size 12, it starts at 10, finds the break at 1 and returns
    // the text from 2 on.
    EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), "different\n") << output;
    // The roles are swapped: GW2 is asked and GW1 is its partner, which is why ReleaseCompare must
    // name GW1. The -1 is again the COM value for true.
    ASSERT_EQ(RunScript("invoke GW2 1\n"
                        "compare GW2 --with GW1\n"
                        "expect Compare GW2 result=-1\n"
                        "expect ReleaseCompare GW2 systemTag=GW1 result=-1\n"),
              EXIT_DONE)
        << lastError;
    const auto list = Events();
    // A call is recorded once it returns: the partner is handed out within
    // InitCompare and given back within ReleaseCompare, after the compare.
    EXPECT_LT(Seq(list, "IFrameTopology.GetDtmForSystemTag", ""), Seq(list, "IDtmDiagnosis.InitCompare", "GW2"));
    EXPECT_LT(Seq(list, "IDtmDiagnosis.Compare", "GW2"), Seq(list, "IFrameTopology.ReleaseDtmForSystemTag", ""));
    EXPECT_EQ(Seq(list, ".Warning", ""), 0);

    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"compare", "GW1", "--with", "DEV1"},
          std::vector<std::string>{"compare", "GW1", "--with", "GW9"}, std::vector<std::string>{"compare", "GW9"}})
        EXPECT_EQ(Run(words), EXIT_USAGE) << words.back();
}

// The help names every command the parser takes and every option; each
// command of the table is known to the parser, and words outside the
// tables are refused with a pointer to the help.
TEST_F(FrameApplicationTest, HelpListsEveryCommandAndOptionThatIsParsed)
{
    for (const std::vector<std::string>& asked :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"help"}, std::vector<std::string>{"-q", "-h"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(RunFrame(asked, out, err), EXIT_DONE) << asked.back();
        // Requested help goes to the normal output, is exactly the help text and counts as
        // success.
        EXPECT_EQ(out.str(), FrameHelpText());
    }
    const std::string help = FrameHelpText();
    for (const FrameCommandInfo& entry : FrameCommandTable()) {
        // A command's help line starts with two spaces and its name. If it takes arguments a space
        // must follow, so that the name cannot be matched by a longer one that begins the same
        // way.
        const std::string line = "\n  " + std::string(entry.name) + (*entry.arguments ? " " : "");
        EXPECT_NE(help.find(line), std::string::npos) << entry.name;
        FrameCommand command;
        std::string error;
        // The return value is ignored, as a bare name may lack required arguments. What counts is
        // that the error does not say the command is unknown or cannot be parsed, which would mean
        // the table and the parser disagree.
        ParseFrameCommand({entry.name}, true, command, error);
        EXPECT_EQ(error.find("unknown command"), std::string::npos) << entry.name << ": " << error;
        EXPECT_EQ(error.find("cannot be parsed"), std::string::npos) << entry.name << ": " << error;
        if (entry.scriptOnly) {
            // With false as the second argument the words count as coming from the command line,
            // where a command meant for scripts has to be refused.
            EXPECT_FALSE(ParseFrameCommand({entry.name}, false, command, error)) << entry.name;
            EXPECT_NE(error.find("zv7frame --help"), std::string::npos) << error;
        }
    }
    for (const FrameOptionInfo& option : FrameOptionTable()) {
        EXPECT_NE(help.find("\n  " + std::string(option.name)), std::string::npos) << option.name;
        std::ostringstream out, err;
        // The exit code is ignored here as well: an option that needs a value may fail without
        // one, but it must be recognised.
        RunFrame({option.name}, out, err);
        EXPECT_EQ(err.str().find("unknown option"), std::string::npos) << option.name << ": " << err.str();
        EXPECT_EQ(err.str().find("cannot be parsed"), std::string::npos) << option.name << ": " << err.str();
    }
    // Outside the tables: a usage error that points to the help.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--halp"}, std::vector<std::string>{"uplaod", "KPX1"},
          std::vector<std::string>{"sleep", "10"}, std::vector<std::string>{"create", "A", "B", "--typ", "1"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(RunFrame(words, out, err), EXIT_USAGE) << words[0];
        EXPECT_NE(err.str().find("see zv7frame --help"), std::string::npos) << err.str();
    }
    // Nothing to do: the help, as a usage error.
    std::ostringstream out, err;
    // The text is the same as for --help, but it goes to the error output and the code is
    // EXIT_USAGE, so a calling script notices that nothing was done.
    EXPECT_EQ(RunFrame({}, out, err), EXIT_USAGE);
    EXPECT_EQ(err.str(), help);
}

// The frame's own mistakes of a user each end the run with a reason on one line.
TEST_F(FrameApplicationTest, UsageMistakesEndWithTheirReason)
{
    CreatePlant();
    // Level names are case sensitive: "planningengineer" is refused although "planningEngineer"
    // exists, and the message lists the accepted spellings. The mistyped project is used with
    // create, which needs an existing project; the new command makes one.
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{"--level", "planningengineer", "list"},
         "unknown level \"planningengineer\"; the levels are observer, operator, maintenance and planningEngineer"},
        {{"--lang", "fr", "list"}, "--lang takes de or en"},
        {{"-p", (folder / "typo.zv7p").string(), "create", "ZV7Test.FrameDtm", "GW2", "--type", "1"},
         (folder / "typo.zv7p").string() + ": no such project; \"zv7frame -p " + (folder / "typo.zv7p").string() +
             " new\" makes an empty one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), EXIT_USAGE) << c.reason;
        // The whole error output is compared, so any extra line fails the test as surely as a
        // wrong reason.
        EXPECT_EQ(lastError, "zv7frame: " + c.reason + "\n");
    }
    EXPECT_FALSE(fs::exists(folder / "typo.zv7p")) << "a mistyped project is never made";
}

}  // namespace
