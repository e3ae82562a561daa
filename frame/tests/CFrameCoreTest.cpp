// The frame's core as other folders' tests use it: fake nodes around any
// object, the containers' answers, the answer switches and the recorder's
// wait. No DTM library and no main loop are involved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "frame/tests/support/FakeDtm.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFrameAuditTrail.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameTopology.h"

using namespace zv7::frame;
using zv7::frame::test::RecordingFdtEvents;

namespace {

// The limit for waits that are expected to succeed. The one wait that must run out takes 20 ms of
// its own instead, so a good run is not held up.
constexpr std::chrono::seconds kWait{10};

std::wstring Text(const CComBSTR& text)
{
    // A null BSTR stands for the empty string, and building a wstring from a null pointer is
    // undefined, hence the check. Passing the length keeps characters behind an embedded zero.
    return text.m_str ? std::wstring(text.m_str, text.Length()) : L"";
}

// Each test starts with a fresh core and the same small tree: GW1 at the root, DEV1 below its Port
// 2 and DEV2 below its Port 4. The expected child lists, warning counts and sequence numbers
// depend on exactly this set-up.
class FrameCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = CFrameCore::Create();
        core->SetSchemaFolder(Widen(ZV7_FRAME_SCHEMA_FOLDER));
        // With checking on, the tests that end in a count of zero for DocumentInvalid also say
        // that the documents passed between container and caller fit their schemas.
        core->SetCheckDocuments(true);
        // The fixture holds its own references to both fake objects, so a test can read their
        // counters and compare their identity after the core has used them.
        gateway = new RecordingFdtEvents();
        device = new RecordingFdtEvents();
        // GW1 comes first because the two nodes after it name it as their parent. A failed ASSERT
        // in SetUp keeps the test body from running on half a tree.
        ASSERT_TRUE(core->AddFakeNode(L"GW1", gateway));
        ASSERT_TRUE(core->AddFakeNode(L"DEV1", device, L"GW1", L"GW1/Port 2"));
        // A node may have no object behind it. DEV2 still counts as a child of GW1 in the topology
        // answers.
        ASSERT_TRUE(core->AddFakeNode(L"DEV2", nullptr, L"GW1", L"GW1/Port 4"));
    }

    template <class Itf>
    CComQIPtr<Itf> Frame(const wchar_t* tag)
    {
        // Goes through QueryInterface on the node's container, so the result is a null pointer
        // when the container does not offer the interface. Tests of withheld interfaces rely on
        // the same behaviour.
        return CComQIPtr<Itf>(core->Container(tag));
    }

    std::size_t Count(const std::string& method, const std::string& tag = {})
    {
        // An empty tag matches entries of every node, so Count("DocumentInvalid") looks at the
        // whole project while Count("Warning", "GW1") looks at one node.
        return core->Recorder().Count({method, tag, {}});
    }

    std::shared_ptr<CFrameCore> core;
    CComPtr<RecordingFdtEvents> gateway, device;
};

TEST_F(FrameCoreTest, ChildNodesAreThoseBelowTheChannelPathAndParentsNameThePrimaryParent)
{
    // The topology is taken from DEV1's container but asked about GW1 and others: these questions
    // are not limited to the container's own node.
    CComQIPtr<IFrameTopology> topology = Frame<IFrameTopology>(L"DEV1");
    ASSERT_TRUE(topology);
    // The path selects the channel: Port 2 yields DEV1 alone, the unused Port 3 yields an empty
    // list with S_OK, and an empty path yields the children of all channels. Only an unknown tag
    // is an error.
    struct Case {
        const wchar_t* tag;
        const wchar_t* path;
        HRESULT hr;
        std::vector<std::wstring> children;
    } cases[] = {
        {L"GW1", L"GW1/Port 2", S_OK, {L"DEV1"}},    {L"GW1", L"GW1/Port 3", S_OK, {}},
        {L"GW1", L"", S_OK, {L"DEV1", L"DEV2"}},     {L"DEV1", L"DEV1/Port 1", S_OK, {}},
        {L"NOPE", L"NOPE/Port 1", E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        // The strings live inside the loop, so each call gets an empty out parameter. Writing
        // through the address of a filled CComBSTR would lose the string it held.
        CComBSTR tag(c.tag), path(c.path), list;
        EXPECT_EQ(topology->GetChildNodes(tag, path, &list), c.hr) << Narrow(c.path);
        if (c.hr == S_OK) {
            EXPECT_EQ(ReadSystemTagList(Text(list)), c.children) << Narrow(c.path);
        }
    }

    CComBSTR root(L"GW1"), child(L"DEV1"), unknown(L"NOPE"), parents;
    ASSERT_EQ(topology->GetParentNodes(root, &parents), S_OK);
    EXPECT_TRUE(ReadSystemTagList(Text(parents)).empty());
    // Frees the previous answer before the same variable is used as an out parameter again.
    parents.Empty();
    ASSERT_EQ(topology->GetParentNodes(child, &parents), S_OK);
    // The raw text is searched because the tag list alone cannot show which element named the
    // parent. The line after it checks that GW1 is still listed once and not twice.
    EXPECT_NE(Text(parents).find(L"<DtmPrimaryParentSystemTag systemTag=\"GW1\"/>"), std::wstring::npos);
    EXPECT_EQ(ReadSystemTagList(Text(parents)), std::vector<std::wstring>{L"GW1"});
    parents.Empty();
    EXPECT_EQ(topology->GetParentNodes(unknown, &parents), E_INVALIDARG);
    EXPECT_EQ(Count("DocumentInvalid"), 0u);
}

TEST_F(FrameCoreTest, HandedOutDtmIsTheNodesObjectAndGoesBackOnce)
{
    CComQIPtr<IFrameTopology> topology = Frame<IFrameTopology>(L"GW1");
    CComBSTR tag(L"DEV1"), unknown(L"NOPE");
    CComPtr<IUnknown> dtm, identity;
    ASSERT_EQ(topology->GetDtmForSystemTag(tag, &dtm), S_OK);
    // COM only promises a comparable pointer for IID_IUnknown. The device pointer itself may
    // differ from it when the object has several interface bases, so both sides of the comparison
    // are identity pointers.
    device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(dtm.p, identity.p);
    EXPECT_EQ(core->Node(L"DEV1")->handOuts, 1);

    VARIANT_BOOL back = VARIANT_FALSE;
    // The first release matches the one hand-out and answers true. The second has nothing left to
    // match: the call itself still succeeds, but the answer is false and one warning is recorded.
    EXPECT_EQ(topology->ReleaseDtmForSystemTag(tag, &back), S_OK);
    EXPECT_EQ(back, VARIANT_TRUE);
    EXPECT_EQ(topology->ReleaseDtmForSystemTag(tag, &back), S_OK);
    EXPECT_EQ(back, VARIANT_FALSE);
    EXPECT_EQ(Count("Warning", "DEV1"), 1u);

    // An unknown tag is a failure of the call, unlike a surplus release, which is only a false
    // answer.
    CComPtr<IUnknown> none;
    EXPECT_EQ(topology->GetDtmForSystemTag(unknown, &none), E_INVALIDARG);
    EXPECT_EQ(topology->ReleaseDtmForSystemTag(unknown, &back), E_INVALIDARG);
}

TEST_F(FrameCoreTest, UnlockWithoutLockAnswersFalseWithAWarning)
{
    CComPtr<IFrameContainer> container = core->Container(L"GW1");
    CComBSTR tag(L"GW1");
    VARIANT_BOOL result = VARIANT_FALSE;
    // This must come before the first lock, since the point is an unlock that has nothing to undo.
    EXPECT_EQ(container->UnlockDataSet(tag, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(Count("Warning", "GW1"), 1u);
    EXPECT_EQ(container->LockDataSet(tag, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(container->UnlockDataSet(tag, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    // Zero also shows that the refused unlock did not count: had it taken the counter to -1, the
    // lock and unlock after it would have ended at -1 again.
    EXPECT_EQ(core->Node(L"GW1")->locks, 0);
}

TEST_F(FrameCoreTest, RefusedCallsAnswerFalseOrFailWhereTheyHaveNoResult)
{
    CComPtr<IFrameContainer> container = core->Container(L"GW1");
    CComQIPtr<IFrameEvents> events(container);
    CComQIPtr<IFrameAuditTrail> audit(container);
    CComBSTR tag(L"GW1");
    using Call = std::function<HRESULT(VARIANT_BOOL*)>;
    struct Case {
        const char* method;
        Call call;
        // Methods with a VARIANT_BOOL report a refusal there and return S_OK. The others have only
        // their HRESULT, so a refusal has to show as E_FAIL.
        bool hasResult;
    } cases[] = {
        {"SaveRequest", [&](VARIANT_BOOL* r) { return container->SaveRequest(tag, r); }, true},
        {"LockDataSet", [&](VARIANT_BOOL* r) { return container->LockDataSet(tag, r); }, true},
        {"Begin", [&](VARIANT_BOOL* r) { return audit->Begin(tag, r); }, true},
        {"OnFunctionChanged", [&](VARIANT_BOOL*) { return events->OnFunctionChanged(tag); }, false},
        {"OnPreparedToRelease", [&](VARIANT_BOOL*) { return events->OnPreparedToRelease(tag); }, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(core->Answers().Refuse(c.method));
        // The result is preset to the opposite of what is expected, here and before the granted
        // call, so a method that leaves it untouched fails the test.
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(c.call(&result), c.hasResult ? S_OK : E_FAIL) << c.method;
        if (c.hasResult) {
            EXPECT_EQ(result, VARIANT_FALSE) << c.method;
        }
        // Grant takes the refusal back, and the same call then has to succeed, which ties the
        // first answer to the switch and not to the call's arguments.
        ASSERT_TRUE(core->Answers().Grant(c.method));
        result = VARIANT_FALSE;
        EXPECT_EQ(c.call(&result), S_OK) << c.method;
        if (c.hasResult) {
            EXPECT_EQ(result, VARIANT_TRUE) << c.method;
        }
    }
    // Refuse accepts only methods that can be refused and says so by its return value. The loop
    // therefore asserts it, or a misspelt name would go unnoticed.
    EXPECT_FALSE(core->Answers().Refuse("GetChildNodes"));
}

TEST_F(FrameCoreTest, FailedCallsAreRecordedWithTheirFailureAndDoNothingElse)
{
    CComPtr<IFrameContainer> container = core->Container(L"GW1");
    CComQIPtr<IFrameTopology> topology(container);
    CComBSTR tag(L"GW1");
    VARIANT_BOOL result = VARIANT_TRUE;
    // Fail makes the named method return this HRESULT on each call until it is set to S_OK again.
    core->Answers().Fail("LockDataSet", E_ACCESSDENIED);
    EXPECT_EQ(container->LockDataSet(tag, &result), E_ACCESSDENIED);
    // The result was true before the call, so a failing call has to write false and not just leave
    // the variable alone.
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(core->Node(L"GW1")->locks, 0);
    // The failed call is still recorded, with its HRESULT as decimal text in the "hr" detail. A
    // search has to spell the number the same way, not in hex.
    EXPECT_EQ(
        core->Recorder().Count({"LockDataSet", "GW1", {{"hr", std::to_string(static_cast<long>(E_ACCESSDENIED))}}}),
        1u);

    core->Answers().Fail("GetDtmForSystemTag", E_FAIL);
    CComPtr<IUnknown> dtm;
    EXPECT_EQ(topology->GetDtmForSystemTag(CComBSTR(L"DEV1"), &dtm), E_FAIL);
    EXPECT_EQ(dtm.p, nullptr);
    // A failed hand-out must not be counted, or a later release would find something to give back
    // that no caller ever received.
    EXPECT_EQ(core->Node(L"DEV1")->handOuts, 0);

    // S_OK lifts the failure, and the same two calls then do their normal work.
    core->Answers().Fail("LockDataSet", S_OK);
    core->Answers().Fail("GetDtmForSystemTag", S_OK);
    EXPECT_EQ(container->LockDataSet(tag, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(topology->GetDtmForSystemTag(CComBSTR(L"DEV1"), &dtm), S_OK);
    EXPECT_NE(dtm.p, nullptr);
}

TEST_F(FrameCoreTest, WithheldInterfacesAreNotOffered)
{
    CComPtr<IFrameContainer> container = core->Container(L"GW1");
    // The container pointer was fetched before this switch, so withholding takes effect at the
    // moment of each query and not when the container is created.
    core->Answers().Withhold("IFrameEvents");
    core->Answers().Withhold("IFrameTopology");
    EXPECT_FALSE(CComQIPtr<IFrameEvents>(container));
    EXPECT_FALSE(CComQIPtr<IFrameTopology>(container));
    EXPECT_TRUE(CComQIPtr<IFrameDialog>(container));
    // The switch can be turned back on the living container. This departs from COM's rule that an
    // object's set of interfaces stays fixed, so callers here must not cache a refusal.
    core->Answers().Withhold("IFrameEvents", false);
    EXPECT_TRUE(CComQIPtr<IFrameEvents>(container));
}

TEST_F(FrameCoreTest, AuditEventsNeedABeginAndGoToTheProjectsAuditFile)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("frame-core-audit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                         std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())));
    std::filesystem::create_directories(folder);
    const auto file = folder / "p.audit.jsonl";
    // The second argument is the user name that is looked for in the written line further down.
    core->SetAuditTrail(Widen(file.string()), L"tester");
    CComQIPtr<IFrameAuditTrail> audit = Frame<IFrameAuditTrail>(L"GW1");
    CComBSTR tag(L"GW1"),
        document(L"<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                 L"<AuditTrailEvent><AuditTrailFunctionEvent fdt:display=\"Done\"/></AuditTrailEvent></FDT>");
    // An event is accepted only between Begin and End. Of the three AddEvent calls in this test
    // the first and the last fail, so the file must hold exactly one line.
    EXPECT_EQ(audit->AddEvent(tag, document), E_FAIL);
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(audit->Begin(tag, &result), S_OK);
    ASSERT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(audit->AddEvent(tag, document), S_OK);
    EXPECT_EQ(audit->End(tag, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(audit->AddEvent(tag, document), E_FAIL);

    // The file is read while the core is still alive, so the line has to be on disk by now and not
    // merely when the core goes away.
    std::ifstream in(file);
    std::string line, all;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        all += line;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_NE(all.find("\"user\":\"tester\""), std::string::npos);
    EXPECT_NE(all.find("AuditTrailFunctionEvent"), std::string::npos);
    EXPECT_EQ(Count("DocumentInvalid"), 0u);
    std::filesystem::remove_all(folder);
}

TEST_F(FrameCoreTest, ChildChangeReachesTheParentOnlyThroughTheFollowUpsAndNotInsideASave)
{
    CComQIPtr<IFrameEvents> events = Frame<IFrameEvents>(L"DEV1");
    CComBSTR tag(L"DEV1"), empty(L"");
    // The call does two things: it marks the node as changed at once and queues the parent's
    // notice, which waits for RunFollowUps.
    ASSERT_EQ(events->OnParameterChanged(tag, empty), S_OK);
    EXPECT_TRUE(core->Node(L"DEV1")->changed);
    EXPECT_EQ(gateway->childChanges, 0);  // the caller's thread never calls a DTM
    // The return value is the number of follow-ups that ran, here the single notice to GW1.
    EXPECT_EQ(core->RunFollowUps(), 1u);
    EXPECT_EQ(gateway->childChanges, 1);
    EXPECT_EQ(core->Recorder().Count({"IFdtEvents.OnChildParameterChanged", "GW1", {{"child", "DEV1"}}}), 1u);

    // The first half left the node marked as changed. Without this reset the check after the
    // second call could not tell an old mark from a new one.
    core->UpdateNode(L"DEV1", [](FrameNode& node) {
        node.changed = false;
        node.inSave = true;
    });
    // Inside a save the report is accepted but has no effect: the node stays unmarked, nothing is
    // queued, and the gateway's count stays at 1.
    ASSERT_EQ(events->OnParameterChanged(tag, empty), S_OK);
    EXPECT_EQ(core->RunFollowUps(), 0u);
    EXPECT_FALSE(core->Node(L"DEV1")->changed);
    EXPECT_EQ(gateway->childChanges, 1);
}

TEST_F(FrameCoreTest, MessagesFromManyThreadsAreAllRecordedAndAwaited)
{
    constexpr int kThreads = 8, kEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // Each thread queries its own interface pointer, so the container's lookup and
            // QueryInterface run concurrently as well as the messages.
            CComQIPtr<IFrameEvents> events = Frame<IFrameEvents>(L"GW1");
            CComBSTR tag(L"GW1");
            for (int i = 0; i < kEach; ++i) {
                CComBSTR text(Widen("message " + std::to_string(t) + "-" + std::to_string(i)).c_str());
                events->OnErrorMessage(tag, text);
            }
        });
    // The waits run before the joins, so the recorder is searched while it is still being written.
    // A thread records its messages in order, so once number 19 is found its other 19 are in too.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(core->Recorder().WaitFor(
            {"OnErrorMessage", "GW1", {{"text", "message " + std::to_string(t) + "-" + std::to_string(kEach - 1)}}},
            kWait));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Count("OnErrorMessage", "GW1"), static_cast<std::size_t>(kThreads * kEach));
    const auto events = core->Recorder().Events();
    // Numbers start at 1 and have no gaps or repeats, even with eight writers. This also requires
    // all 160 messages to be kept: if the oldest had been dropped, the first entry would carry a
    // higher number.
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].seq, i + 1);
    // Nothing records OnPrint in this test, so this wait has to run out and come back empty.
    EXPECT_FALSE(core->Recorder().WaitFor({"OnPrint", {}, {}}, std::chrono::milliseconds(20)));
}

TEST(FrameRecorderTest, KeepsTheLatestEntriesAndHandsEveryOneToTheSink)
{
    CFrameRecorder recorder;
    std::vector<std::uint64_t> sunk;
    // The sink sees each entry as it is recorded, independent of how many are kept, so it collects
    // all five numbers while the recorder holds three.
    recorder.SetSink([&](const FrameEvent& event) { sunk.push_back(event.seq); });
    recorder.SetKept(3);
    for (int i = 1; i <= 5; ++i)
        recorder.Warning("T" + std::to_string(i), "w");
    EXPECT_EQ(sunk, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(recorder.LastSeq(), 5u);
    const auto kept = recorder.Events();
    ASSERT_EQ(kept.size(), 3u);
    // Dropping entries does not renumber the rest: with five recorded and three kept, 1 and 2 are
    // gone and the oldest is still number 3.
    EXPECT_EQ(kept.front().seq, 3u);
    EXPECT_EQ(kept.back().tag, "T5");
    // Searches start at the oldest entry kept, or after the given one.
    EXPECT_FALSE(recorder.Find({"Warning", "T1", {}}));
    EXPECT_EQ(recorder.Find({"Warning", {}, {}})->seq, 3u);
    // The start position is exclusive: after 4 comes only T5, after 3 there are two entries, and
    // after 5 there are none.
    EXPECT_EQ(recorder.Find({"Warning", {}, {}}, 4)->tag, "T5");
    EXPECT_EQ(recorder.Count({"Warning", {}, {}}, 3), 2u);
    EXPECT_EQ(recorder.Count({"Warning", {}, {}}, 5), 0u);
    // A waiter finds an entry recorded while it waits, past the drops.
    std::thread later([&] {
        for (int i = 6; i <= 10; ++i)
            recorder.Warning("T" + std::to_string(i), "w");
    });
    // The wait starts after entry 5, which may be dropped before T10 arrives, since by then only 8
    // to 10 are kept. The position is a sequence number, so it stays valid when its entry is gone.
    const auto found = recorder.WaitFor({"Warning", "T10", {}}, kWait, 5);
    // The join must precede the ASSERT, which returns from the test on failure. Destroying a
    // thread that is still joinable would end the whole process.
    later.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->seq, 10u);
    // Lowering the limit trims the stored entries at once and not only with the next one recorded.
    recorder.SetKept(1);
    EXPECT_EQ(recorder.Events().size(), 1u);
}

TEST_F(FrameCoreTest, UserDialogAnswersTheDefaultButtonAsASystemResponse)
{
    CComQIPtr<IFrameDialog> dialog = Frame<IFrameDialog>(L"GW1");
    CComBSTR tag(L"GW1"),
        message(L"<FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                L"<FDTUserMessage messageType=\"messageQuestion\" messageButtons=\"buttonsYesNo\" "
                L"messageDefault=\"buttonNo\" title=\"Write\"><TextLine fdt:string=\"Write "
                L"now?\"/></FDTUserMessage></FDT>"),
        answer;
    // The answer repeats the button named in messageDefault, and its status marks it as given by
    // the system and not by a person.
    ASSERT_EQ(dialog->UserDialog(tag, message, &answer), S_OK);
    EXPECT_NE(Text(answer).find(L"resultMessage=\"buttonNo\""), std::wstring::npos);
    EXPECT_NE(Text(answer).find(L"resultStatus=\"systemResponse\""), std::wstring::npos);
    EXPECT_EQ(Count("DocumentInvalid"), 0u);

    CComBSTR broken(L"<FDT"), none;
    EXPECT_EQ(dialog->UserDialog(tag, broken, &none), E_INVALIDARG);
    // The method has no VARIANT_BOOL to carry a refusal, so it fails with E_FAIL. A document that
    // cannot be parsed gives E_INVALIDARG instead, so the two can be told apart.
    core->Answers().Refuse("UserDialog");
    EXPECT_EQ(dialog->UserDialog(tag, message, &none), E_FAIL);
}

TEST_F(FrameCoreTest, SchemaPathAndUnnamedSlots)
{
    CComPtr<IFrameContainer> container = core->Container(L"GW1");
    CComBSTR path;
    ASSERT_EQ(container->GetXmlSchemaPath(&path), S_OK);
    EXPECT_EQ(Text(path), Widen(ZV7_FRAME_SCHEMA_FOLDER));
    CComQIPtr<IFrameEvents> events(container);
    CComQIPtr<IFrameTopology> topology(container);
    EXPECT_EQ(events->Reserved8(), E_NOTIMPL);
    EXPECT_EQ(topology->Reserved6(), E_NOTIMPL);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(container->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // The container offers IDispatch but does not support late binding, so callers have to use the
    // typed interfaces.
    EXPECT_EQ(dispatch->Invoke(0, IID_IUnknown, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    // A container answers for its own node; another tag is noted.
    CComBSTR other(L"DEV1");
    VARIANT_BOOL result = VARIANT_FALSE;
    container->SaveRequest(other, &result);
    // The warning is filed under the container's own node, GW1, and not under the tag that was
    // passed in.
    EXPECT_EQ(Count("Warning", "GW1"), 1u);
}

}  // namespace

TEST(FrameDocuments, AFunctionsLabelReadsAsItsMenuShowsIt)
{
    // A doubled ampersand stands for one real one, and a single ampersand only marks the shortcut
    // letter and vanishes, even at the end. "Load && &Save" thus becomes "Load & Save".
    const std::pair<std::wstring, std::wstring> labels[] = {
        {L"I&&M", L"I&M"}, {L"&About", L"About"}, {L"Load && &Save", L"Load & Save"}, {L"End&", L"End"}, {L"", L""}};
    for (const auto& [label, shown] : labels)
        EXPECT_EQ(PlainMenuText(label), shown) << Narrow(label);
}

TEST(FrameDocuments, HiddenFunctionsAreNoEntriesOfTheList)
{
    // Two decodings follow each other: XML turns the first label into I&&M, and the menu rule
    // turns that into I&M. Function 5000 is left out by hidden="1", while 2005 has no Status at
    // all and counts as visible.
    const auto list = ReadFunctions(L"<FDT xmlns=\"x-schema:DTMFunctionsSchema.xml\"><DtmFunctions>"
                                    L"<Function functionId=\"2004\" label=\"I&amp;&amp;M\">"
                                    L"<Status enabled=\"1\" hidden=\"0\"/></Function>"
                                    L"<Function functionId=\"5000\" label=\"\"><Status hidden=\"1\"/></Function>"
                                    L"<Function functionId=\"2005\" label=\"Comment\"/></DtmFunctions></FDT>");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::pair<std::wstring, std::wstring>>{{L"2004", L"I&M"}, {L"2005", L"Comment"}}));
}
