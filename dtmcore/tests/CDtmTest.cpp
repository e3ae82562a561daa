// The DTM object over the test flavour, under both settings of every policy:
// its life cycle through the state machine, its persistence, its channels,
// the parent channel's events, and the release and completion workers with
// shortened waits. The function list's own rows are its tests' business.
#include "dtmcore/CDtm.h"

#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "frame/core/FrameDocuments.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"
#include "platform/fdt/IFdtChannelCollection.h"

#include "support/LoopbackCommunication.h"
#include "support/TestFlavourParameter.h"
#include "support/FrameCalls.h"
#include "support/TestFlavour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dtmcore_test;

// The system tag of the DTM under test. The frame's recorded calls carry it, which is why the
// expected texts contain T1.
constexpr const wchar_t* Tag = L"T1";

// Takes over a BSTR that a COM call handed out: copies the text and frees the string, so the
// caller must not use it afterwards. Null gives an empty text.
std::wstring Take(BSTR text)
{
    std::wstring value = text ? text : L"";
    SysFreeString(text);
    return value;
}

// Polls up to ten seconds.
bool Eventually(const std::function<bool()>& condition)
{
    // The steady clock is not moved by changes of the system time. The condition is tested before
    // the first sleep, so a condition that already holds costs no wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Keeps the workers' waits in place but tiny, so that their steps still run in order while a test
// ends quickly. The progress beat is also small, to let some beats fall into a short release.
T_DTM_TIMING ShortTiming()
{
    T_DTM_TIMING timing;
    timing.guiCloseBudget = 20;
    timing.guiClosePoll = 1;
    timing.afterGuiClose = 1;
    timing.beforePreparedToRelease = 1;
    timing.beforePreparedToReleaseCommunication = 1;
    timing.beforeInvokedFunctionFinished = 1;
    timing.progressBeat = 5;
    timing.destructorPause = 0;
    return timing;
}

// Each test runs once per flavour, with the flavour as its parameter. The object is held by two
// counted references, unknown and dtm, while dtmObject is a bare pointer that is valid only as
// long as one of them lives.
class DtmObject : public ::testing::TestWithParam<const T_DTM_FLAVOUR*> {
protected:
    void SetUp() override
    {
        m_log = std::make_shared<CLoopbackCommunication::Log>();
        // The log has to be in place before the DTM is created, so that a communication made for
        // this DTM reports to this test's log.
        CLoopbackCommunication::SetNextLog(m_log);
        frame = dtmcore_test::MakeFrame({Tag});
        frame->SetSchemaFolder(fdttest::SchemaFolderText().m_str);
        ASSERT_EQ(S_OK, CDtm::Create(Flavour(), nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        CComQIPtr<IPersistStreamInit> persist(unknown);
        // The cast goes from the queried interface down to the class and adds no reference. It
        // gives the tests access to the state machine, the timing and the data set, which the COM
        // interfaces don't show.
        dtmObject = static_cast<CDtm*>(persist.p);
        // Set before a worker can start, as this fixture starts none until the test calls into the
        // DTM.
        dtmObject->SetTiming(ShortTiming());
        dtm = unknown;
    }
    void TearDown() override
    {
        // Every run ends released and reported, so no worker outlives the test.
        if (!released) {
            // Reached when the test did not release the DTM itself. A refused request starts no
            // worker, so there is a report to wait for only after a true answer.
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->PrepareToRelease(&result);
            if (result)
                WaitFor(L"OnPreparedToRelease T1");
        }
        // The bare pointer is cleared before the last reference goes, because the object may be
        // destroyed with it. The log is unhooked last, when the DTM no longer needs it.
        dtm.Release();
        dtmObject = nullptr;
        unknown.Release();
        CLoopbackCommunication::SetNextLog(nullptr);
    }
    const T_DTM_FLAVOUR& Flavour() const { return *GetParam(); }
    // Tells the two flavours apart by whether the released flag is set before or after the state
    // machine is asked.
    bool Strict() const { return GetParam()->releasedBeforeGate; }

    E_STATE State() { return dtmObject->GetStateMachine()->GetState(); }

    // Compares whole recorded lines, arguments included, and fetches a fresh copy of the calls on
    // each poll because workers keep adding to them.
    bool WaitFor(const std::wstring& call)
    {
        return Eventually([&] {
            const auto calls = dtmcore_test::FrameCalls(*frame);
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
    // Counts exact lines only. For calls whose arguments vary, the tests use FrameCallsOf with the
    // bare name.
    size_t Count(const std::wstring& call)
    {
        const auto calls = dtmcore_test::FrameCalls(*frame);
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    // The container reference is a local and is dropped on return, so the DTM has to keep its own
    // hold on the frame.
    VARIANT_BOOL Environment()
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        CComPtr<IFrameContainer> container = frame->Container(Tag);
        EXPECT_EQ(S_OK, dtm->Environment(CComBSTR(Tag), container, &result));
        return result;
    }
    std::wstring Information()
    {
        CComQIPtr<IDtmInformation> information(unknown);
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, information->GetInformation(&text));
        return Take(text);
    }
    // Builds the document from the DTM's own information, as a frame would, and picks the device
    // type by its sub type. If nothing can be built, the expectation fails and an empty text is
    // passed instead of reading a missing value.
    VARIANT_BOOL InitDeviceType(const wchar_t* subDeviceType)
    {
        const auto init = zv7::frame::BuildDtmInit(Information(), subDeviceType);
        EXPECT_TRUE(init);
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, dtm->InitNew(CComBSTR(init ? init->c_str() : L""), &result));
        return result;
    }
    VARIANT_BOOL Config()
    {
        zv7::frame::UserInformation user;
        user.projectName = L"P";
        user.userName = L"U";
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, dtm->Config(CComBSTR(zv7::frame::BuildUserInformation(user).c_str()), &result));
        return result;
    }
    // New, environment, device type 1, configuration: state 7.
    void Configure()
    {
        // The ASSERT macros leave only this helper and not the calling test. After a failure here
        // the test goes on with a DTM that is not configured, so read the first failure first.
        CComQIPtr<IPersistStreamInit> persist(unknown);
        ASSERT_EQ(S_OK, persist->InitNew());
        ASSERT_EQ(VARIANT_TRUE, Environment());
        ASSERT_EQ(VARIANT_TRUE, InitDeviceType(L"1"));
        ASSERT_EQ(VARIANT_TRUE, Config());
        ASSERT_EQ(STATE_CONFIGURED, State());
    }
    // Marks the DTM as released only if the request was accepted, so TearDown doesn't ask again.
    // It then waits for the worker's report, after which the frame has heard of the end.
    VARIANT_BOOL PrepareToRelease()
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, dtm->PrepareToRelease(&result));
        if (result) {
            released = true;
            EXPECT_TRUE(WaitFor(L"OnPreparedToRelease T1"));
        }
        return result;
    }

    std::shared_ptr<zv7::frame::CFrameCore> frame;
    CComPtr<IUnknown> unknown;
    CComQIPtr<IDtm> dtm;
    CDtm* dtmObject = nullptr;
    std::shared_ptr<CLoopbackCommunication::Log> m_log;
    bool released = false;
};

TEST_P(DtmObject, LifeCycleWalksTheStatesAndEndsReported)
{
    // Starts as true, so that the expected false must really have been written.
    VARIANT_BOOL result = VARIANT_TRUE;
    CComPtr<IFrameContainer> container = frame->Container(Tag);
    // Refused in state 0: answered, false.
    EXPECT_EQ(S_OK, dtm->Environment(CComBSTR(Tag), container, &result));
    EXPECT_EQ(VARIANT_FALSE, result);

    std::vector<E_STATE> states{State()};
    CComQIPtr<IPersistStreamInit> persist(unknown);
    ASSERT_EQ(S_OK, persist->InitNew());
    states.push_back(State());
    ASSERT_EQ(VARIANT_TRUE, Environment());
    states.push_back(State());
    ASSERT_EQ(VARIANT_TRUE, InitDeviceType(L"1"));
    states.push_back(State());
    ASSERT_EQ(VARIANT_TRUE, Config());
    states.push_back(State());
    // The parent channel is null, which the loopback communication of the test flavour accepts.
    // The state change depends on the call's answer and not on a real channel.
    ASSERT_EQ(S_OK, dtm->SetCommunication(nullptr, &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    states.push_back(State());
    ASSERT_EQ(S_OK, dtm->ReleaseCommunication(&result));
    EXPECT_EQ(VARIANT_TRUE, result);
    states.push_back(State());
    ASSERT_EQ(S_OK, dtm->PrepareToRelease(&result));
    EXPECT_EQ(VARIANT_TRUE, result);
    // Set at once, so that TearDown makes no further request even if an ASSERT below ends the test
    // early.
    released = true;
    states.push_back(State());
    EXPECT_EQ(
        (std::vector<E_STATE>{STATE_CREATED, STATE_NEW_DATASET, STATE_ENVIRONMENT_NEW, STATE_READY_FOR_CONFIGURATION,
                              STATE_CONFIGURED, STATE_COMMUNICATION_SET, STATE_CONFIGURED, STATE_RELEASED}),
        states);

    // Released: parameters are refused with E_FAIL, saving writes nothing,
    // a second release starts nothing.
    BSTR parameters = nullptr;
    CComQIPtr<IDtmParameter> parameter(unknown);
    EXPECT_EQ(E_FAIL, parameter->GetParameters(CComBSTR(L"FDT"), &parameters));
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // Saving after the release counts as a success with nothing written, unlike reading the
    // parameters, which fails.
    EXPECT_EQ(S_OK, persist->Save(stream, TRUE));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
    EXPECT_TRUE(bytes.empty());
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, dtm->PrepareToRelease(&result));
    EXPECT_EQ(VARIANT_FALSE, result);

    ASSERT_TRUE(WaitFor(L"OnPreparedToRelease T1"));
    // Counted after the second request as well, so a second worker's report would show up here.
    EXPECT_EQ(1u, Count(L"OnPreparedToRelease T1"));
    // The parent went back once, before the frame heard of the end.
    const auto calls = dtmcore_test::FrameCalls(*frame);
    // The count proves that the entry exists. Without it a missing entry would give end() and the
    // order check below would say little.
    EXPECT_EQ(1u, Count(L"ReleaseDtmForSystemTag PARENT"));
    EXPECT_LT(std::find(calls.begin(), calls.end(), L"ReleaseDtmForSystemTag PARENT"),
              std::find(calls.begin(), calls.end(), L"OnPreparedToRelease T1"));
    // The communication went with the release, after the factory had
    // unhooked the data set, which stays, from it.
    EXPECT_TRUE(Eventually([&] { return m_log->Destroyed(); }));
    // The data set outlives the communication. Had the hook still been set when the communication
    // was destroyed, the data set would be left with a pointer to a dead object.
    EXPECT_FALSE(m_log->destroyedWhileHooked);
    // Progress counts up by two from 0 and ends with 100, hidden, before the report.
    std::vector<std::wstring> progress;
    // rfind with position 0 looks only at the start of the text, so this is a prefix test.
    for (const auto& call : dtmcore_test::FrameCalls(*frame))
        if (call.rfind(L"OnProgress", 0) == 0)
            progress.push_back(call);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(L"OnProgress T1 100 0", progress.back());
    // The loop leaves out the last entry, the closing one checked above. Beat 0 gives 0, beat 1
    // gives 2, beat 49 gives 98 and beat 50 starts again at 0. The -1 at the end is VARIANT_TRUE,
    // the 0 of the closing entry VARIANT_FALSE.
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_EQ(L"OnProgress T1 " + std::to_wstring(static_cast<int>(i * 2) % 100) + L" -1", progress[i]);
}

TEST_P(DtmObject, ReleaseRefusedInStateFourCountsOnlyWhereTheFlagComesFirst)
{
    CComQIPtr<IPersistStreamInit> persist(unknown);
    ASSERT_EQ(S_OK, persist->InitNew());
    ASSERT_EQ(VARIANT_TRUE, Environment());
    ASSERT_EQ(VARIANT_TRUE, InitDeviceType(L"2"));
    ASSERT_EQ(STATE_READY_FOR_CONFIGURATION, State());
    VARIANT_BOOL result = VARIANT_TRUE;
    // The state machine does not allow a release before the configuration, so this request is
    // refused in both flavours. What differs is whether the refused attempt leaves the released
    // flag set.
    EXPECT_EQ(S_OK, dtm->PrepareToRelease(&result));
    EXPECT_EQ(VARIANT_FALSE, result);
    ASSERT_EQ(VARIANT_TRUE, Config());
    // The strict flavour set the flag during the refused attempt, so it takes this request for a
    // second release and stays configured. The lenient one sets it only after the state machine
    // agrees, so this request counts as the first.
    if (Strict()) {
        EXPECT_EQ(VARIANT_FALSE, PrepareToRelease());
        EXPECT_EQ(STATE_CONFIGURED, State());
        released = true;  // nothing will ever release it: the destructor cleans up
    } else {
        EXPECT_EQ(VARIANT_TRUE, PrepareToRelease());
        EXPECT_EQ(STATE_RELEASED, State());
    }
}

TEST_P(DtmObject, DeviceTypeTheDataSetRefusesLeavesTheEnvironmentState)
{
    CComQIPtr<IPersistStreamInit> persist(unknown);
    ASSERT_EQ(S_OK, persist->InitNew());
    ASSERT_EQ(VARIANT_TRUE, Environment());
    // The call succeeds and the answer is false. The state must stay where it was, so that the
    // frame can try another device type, as the second call below does.
    EXPECT_EQ(VARIANT_FALSE, InitDeviceType(L"3"));
    EXPECT_EQ(STATE_ENVIRONMENT_NEW, State());
    // A document that does not read: the flavour's default type, or none.
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(S_OK, dtm->InitNew(CComBSTR(L"<not a document"), &result));
    // A default sub type of 0 or more is used when the document can't be read; a negative one
    // means that the flavour has none and refuses.
    EXPECT_EQ(Flavour().defaultSubDeviceType >= 0 ? VARIANT_TRUE : VARIANT_FALSE, result);
}

TEST_P(DtmObject, SaveReportsTheChangeOnlyWhenTheDataSetWasWritten)
{
    Configure();
    CComQIPtr<IPersistStreamInit> persist(unknown);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
    ASSERT_GE(bytes.size(), 4u);
    // The length is given because the literal starts with zero bytes. The version stands at the
    // front with its highest byte first: 0, 0, 0, 2.
    EXPECT_EQ(std::string("\x00\x00\x00\x02", 4), bytes.substr(0, 4));  // the data set's version
    EXPECT_EQ(1u, dtmcore_test::FrameCallsOf(*frame, L"OnParameterChanged").size());

    // The cast is valid because the test flavour makes its data sets of this class. The switch
    // lets the save fail inside the data set while the stream itself is good.
    static_cast<CTestParameter*>(dtmObject->GetParameter())->failSave = true;
    CComPtr<IStream> failing;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &failing));
    EXPECT_TRUE(FAILED(persist->Save(failing, TRUE)));
    // The count is still the one from the good save. Reporting a change after a failed write would
    // tell the frame of data that was not stored.
    EXPECT_EQ(1u, dtmcore_test::FrameCallsOf(*frame, L"OnParameterChanged").size());
}

TEST_P(DtmObject, ParametersKeepOneMarshalledChannelPerIdAndChannelsOneCollection)
{
    Configure();
    CComQIPtr<IDtmParameter> parameter(unknown);
    // Asks twice, because reading the parameters is what adds the marshalled channels, and a
    // second read must find the present ones instead of adding them again.
    for (int round = 0; round < 2; ++round) {
        BSTR document = nullptr;
        EXPECT_EQ(S_OK, parameter->GetParameters(CComBSTR(L"FDT"), &document));
        Take(document);
    }
    CComQIPtr<IDtmChannel> channel(unknown);
    // Plain pointers, so the references that GetChannels hands out stay countable. The test has to
    // give both back at the end, or the collection would leak.
    IFdtChannelCollection* first = nullptr;
    IFdtChannelCollection* second = nullptr;
    ASSERT_EQ(S_OK, channel->GetChannels(&first));
    ASSERT_EQ(S_OK, channel->GetChannels(&second));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // The DTM's own reference and the two handed out.
    EXPECT_EQ(4u, first->AddRef());
    first->Release();
    LONG count = 0;
    ASSERT_EQ(S_OK, first->get_Count(&count));
    // Two FDT channels and two marshalled channels, whatever the repeats.
    EXPECT_EQ(4, count);
    // The channels are found by their id text. Slot 01 and 02 are the FDT channels, Module 01 and
    // 02 the marshalled ones.
    for (const wchar_t* id : {L"Slot 01", L"Slot 02", L"Module 01", L"Module 02"}) {
        CComVariant key(id);
        CComPtr<IFdtChannel> found;
        EXPECT_EQ(S_OK, first->get_Item(&key, &found)) << id;
        EXPECT_TRUE(found) << id;
    }
    first->Release();
    second->Release();
}

TEST_P(DtmObject, AbortOfTheParentChannelIsShownOnlyWhereTheFlavourHasItsText)
{
    Configure();
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->SetCommunication(nullptr, &result));
    CComQIPtr<IFdtCommunicationEvents> events(unknown);
    // A null reference is refused before it gets to the communication; the next call carries a
    // real one.
    EXPECT_EQ(E_INVALIDARG, events->OnAbort(nullptr));
    EXPECT_EQ(S_OK, events->OnAbort(CComBSTR(L"REF")));
    const auto calls = m_log->Calls();
    // The abort reaches the communication in both flavours. Only the message to the user depends
    // on the flavour.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"OnAbort REF"));
    if (Flavour().abortMessageId) {
        EXPECT_TRUE(Eventually([&] { return !dtmcore_test::FrameCallsOf(*frame, L"OnErrorMessage").empty(); }));
        EXPECT_EQ(L"OnErrorMessage T1 Connection aborted",
                  dtmcore_test::FrameCallsOf(*frame, L"OnErrorMessage").front());
    } else {
        // That something does not happen can't be polled for, so a message gets 50 milliseconds to
        // turn up before the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(dtmcore_test::FrameCallsOf(*frame, L"OnErrorMessage").empty());
    }
    // Takes the DTM back to the configured state, from which TearDown can release it.
    ASSERT_EQ(S_OK, dtm->ReleaseCommunication(&result));
}

TEST_P(DtmObject, ReleasedCommunicationIsReportedAfterTheTransportLetGo)
{
    Configure();
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->SetCommunication(nullptr, &result));
    ASSERT_EQ(S_OK, dtm->PrepareToReleaseCommunication(&result));
    EXPECT_EQ(VARIANT_TRUE, result);
    ASSERT_TRUE(WaitFor(L"OnPreparedToReleaseCommunication T1"));
    // Read after the report has arrived, so the steps of the transport are already in the log.
    const auto calls = m_log->Calls();
    const std::vector<std::wstring> release{L"PrepareToReleaseCommunication", L"StopThreads", L"ReleaseCommunication",
                                            L"WaitReleaseDone"};
    // std::search asks for the four calls in this order and directly behind one another, so
    // another call between them would fail the test too.
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), release.begin(), release.end()) != calls.end());
    ASSERT_EQ(S_OK, dtm->ReleaseCommunication(&result));
    EXPECT_EQ(STATE_CONFIGURED, State());

    // A communication that refuses its release starts no worker.
    m_log->acceptRelease = false;
    // A second communication on the same DTM, which still writes to the same log, so the refusal
    // set above applies to it.
    ASSERT_EQ(S_OK, dtm->SetCommunication(nullptr, &result));
    ASSERT_EQ(S_OK, dtm->PrepareToReleaseCommunication(&result));
    EXPECT_EQ(VARIANT_FALSE, result);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The one report is that of the first communication. A worker started in spite of the refusal
    // would have had 30 milliseconds, with shortened waits, to add another.
    EXPECT_EQ(1u, Count(L"OnPreparedToReleaseCommunication T1"));
    // Although the preparation was refused, the release itself is still answered with S_OK.
    ASSERT_EQ(S_OK, dtm->ReleaseCommunication(&result));
}

TEST_P(DtmObject, PrivatePartAnswersForTheDtmObject)
{
    Configure();
    CComPtr<IBRENK_PrivateOnlineAccess2> online;
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IBRENK_PrivateOnlineAccess2, reinterpret_cast<void**>(&online)));
    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, online->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    // COM tells objects apart by their IUnknown pointer. The private part has to pass that query
    // on to the DTM, or clients would take it for a separate object.
    EXPECT_EQ(unknown.p, identity.p);
    VARIANT_BOOL offline = VARIANT_FALSE;
    EXPECT_EQ(S_OK, online->isOffline(&offline));
    // The DTM is configured but has no communication yet, so it counts as offline.
    EXPECT_EQ(VARIANT_TRUE, offline);
    CComPtr<IUnknown> marshaler;
    // Offering IMarshal lets the object decide for itself how it is passed between apartments.
    // Only the answer matters here, so an IUnknown pointer is enough to hold it.
    EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshaler)));
    CComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(MakeGuid("036D1483-387B-11D4-86E1-00E0987270B9"),
                                                     reinterpret_cast<void**>(&none)));
}

TEST_P(DtmObject, DtmReleasedWithoutPrepareToReleaseStopsAndDestroysItsCommunication)
{
    Configure();
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->SetCommunication(nullptr, &result));
    // TearDown would otherwise call PrepareToRelease through dtm, which is empty by then.
    released = true;
    dtm.Release();
    dtmObject = nullptr;
    // This is the last reference, so the destructor runs inside this call. The checks below
    // therefore look straight at the log without polling.
    unknown.Release();
    EXPECT_TRUE(m_log->Destroyed());
    EXPECT_FALSE(m_log->destroyedWhileHooked);
    const auto calls = m_log->Calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"StopThreads"));
    // The parent DTM goes back to the frame once on this path too, although no release worker ran.
    EXPECT_EQ(1u, Count(L"ReleaseDtmForSystemTag PARENT"));
}

// Thread-sanitizer scenario: parent-channel answers keep arriving while the
// release worker takes the communication away.
TEST_P(DtmObject, CommunicationAnswersDuringTheShutdownFindTheCommunicationOrNothing)
{
    Configure();
    CComQIPtr<IFdtCommunicationEvents> events(unknown);
    std::atomic<bool> stop{false};
    // The thread uses events and stop by reference, so it must be joined before this function
    // ends. The checks up to the join are EXPECTs for that reason: an ASSERT would return early
    // and destroy a joinable thread, which ends the process.
    std::thread answers([&] {
        // COM has to be initialised per thread. The multithreaded apartment fits a thread that
        // runs no message loop.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComBSTR id(L"ID");
        CComBSTR document(L"<FDT/>");
        while (!stop.load()) {
            events->OnTransactionResponse(id, document);
            events->OnConnectResponse(id, document);
        }
        CoUninitialize();
    });
    // Waits for the worker's report while the answers keep coming, so the communication is taken
    // away in the middle of the calls.
    EXPECT_EQ(VARIANT_TRUE, PrepareToRelease());
    stop = true;
    // The log is looked at after the join, when no call of this thread can be inside the DTM any
    // more.
    answers.join();
    EXPECT_TRUE(m_log->Destroyed());
}

// The enabled flag of the function's row in a DTMFunctions document.
std::wstring Enabled(const std::wstring& document, LONG functionId)
{
    // The closing quote belongs to the search text, so that id 12 does not match 123. The helper
    // relies on the enabled attribute standing behind functionId in the row.
    const size_t row = document.find(L"functionId=\"" + std::to_wstring(functionId) + L"\"");
    const size_t flag = row == std::wstring::npos ? row : document.find(L"enabled=\"", row);
    // The search text enabled=" has 9 characters, so the flag is the one character behind it, "0"
    // or "1". A missing row gives an empty text, which matches neither.
    return flag == std::wstring::npos ? L"" : document.substr(flag + 9, 1);
}

TEST_P(DtmObject, OpenFrameControlMakesEveryFunctionOfItUnavailable)
{
    Configure();
    CComQIPtr<IPQ_GUIInterface> gui(unknown);
    const auto functions = [&] {
        BSTR document = nullptr;
        EXPECT_EQ(S_OK, dtm->GetFunctions(CComBSTR(L""), &document));
        return Take(document);
    };
    // Kept as the baseline. After the control has closed, the whole document must equal it again,
    // not just the rows looked at in between.
    const std::wstring registered = functions();
    for (LONG id :
         {CTestConstructors::AboutFunction, CTestConstructors::SignalsFunction, CTestConstructors::ExportFunction})
        EXPECT_EQ(L"1", Enabled(registered, id)) << id;

    const CComBSTR invokeId(L"{1B0E9D52-7C41-4F0A-9C1D-2E7A1F3B8D64}");
    // The About and Signals functions belong to the same frame control, Export does not.
    // Registering a user interface for About therefore has to lock Signals as well.
    ASSERT_EQ(S_OK, gui->registerGUI(invokeId, CTestConstructors::AboutFunction, nullptr));
    const std::wstring open = functions();
    // Every row of the frame control, not only the open one; the others as registered.
    EXPECT_EQ(L"0", Enabled(open, CTestConstructors::AboutFunction));
    EXPECT_EQ(L"0", Enabled(open, CTestConstructors::SignalsFunction));
    EXPECT_EQ(L"1", Enabled(open, CTestConstructors::ExportFunction));
    VARIANT_BOOL result = VARIANT_TRUE;
    // An open user interface also blocks the deletion. The call itself succeeds and the refusal
    // stands in the result.
    EXPECT_EQ(S_OK, dtm->PrepareToDelete(&result));
    EXPECT_EQ(VARIANT_FALSE, result);

    ASSERT_EQ(S_OK, gui->unregisterGUI(invokeId));
    EXPECT_EQ(registered, functions());
    // A user interface that names no GUID is refused only by the strict flavour.
    EXPECT_EQ(Flavour().strictGuiInvokeId ? E_FAIL : S_OK,
              gui->registerGUI(CComBSTR(L"no guid"), CTestConstructors::AboutFunction, nullptr));
    // Its control's release is answered all the same, or it would never
    // report that it closed; so is an id that is not (or no longer) registered.
    EXPECT_EQ(S_OK, gui->unregisterGUI(CComBSTR(L"no guid")));
    // A repeated or unknown id is answered with S_OK and changes nothing, as the comparison after
    // it shows.
    EXPECT_EQ(S_OK, gui->unregisterGUI(invokeId));
    EXPECT_EQ(registered, functions());
    LONG language = -1;
    EXPECT_EQ(S_OK, gui->getLanguage(&language));
    EXPECT_EQ(1, language);
    BSTR tag = nullptr;
    EXPECT_EQ(S_OK, gui->getSystemTag(&tag));
    EXPECT_EQ(L"T1", Take(tag));
}

TEST_P(DtmObject, InvokedFunctionIsReportedAfterTheCallReturned)
{
    Configure();
    VARIANT_BOOL result = VARIANT_FALSE;
    // Private dialogs are switched off here. Only a flavour with privateDialogGatesInvoke lets
    // that stop the function; the other runs it regardless.
    ASSERT_EQ(S_OK, dtm->PrivateDialogEnabled(VARIANT_FALSE, &result));
    const CComBSTR invokeId(L"{0619C9BF-F0E3-4cb6-96A5-A28CC11BB58F}");
    const CComBSTR call(zv7::frame::BuildFunctionCall(CTestConstructors::ExportFunction).c_str());
    ASSERT_EQ(S_OK, dtm->InvokeFunctionRequest(invokeId, call, &result));
    if (Flavour().privateDialogGatesInvoke) {
        EXPECT_EQ(VARIANT_FALSE, result);
        // A refused call must start no completion worker, so a report gets 30 milliseconds to
        // appear before its absence is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(dtmcore_test::FrameCallsOf(*frame, L"OnInvokedFunctionFinished").empty());
    } else {
        EXPECT_EQ(VARIANT_TRUE, result);
        // The report comes from a worker after the call has returned, hence the wait. The invoke
        // id has to come back in the same spelling, mixed case included, because whole lines are
        // compared.
        EXPECT_TRUE(WaitFor(L"OnInvokedFunctionFinished {0619C9BF-F0E3-4cb6-96A5-A28CC11BB58F} 0"));
    }
}

// Runs the whole suite once per flavour. GoogleTest needs test names that are unique and made of
// letters, digits and underscores, and releasedBeforeGate differs between the two flavours, so it
// can pick the name.
INSTANTIATE_TEST_SUITE_P(BothFlavours, DtmObject, ::testing::Values(&StrictTestFlavour, &LenientTestFlavour),
                         [](const auto& info) { return info.param->releasedBeforeGate ? "Central" : "IoModule"; });

}  // namespace
