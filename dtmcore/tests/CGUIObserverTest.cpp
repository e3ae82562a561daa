// The registry of the user interfaces open on a DTM, seen from the frame's
// recorder and from recording controls: invoke ids with and without braces,
// the close requests each on a thread of their own, the language change
// passed on in registration order, and entries that stay valid while a
// control unregisters during a notification.
#include "common/helperclass/CGUID.h"
#include "dtmcore/CGUIObserver.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A control that notes each language change with its name and thread.
class RecordingControl final : public zv7::com::ComObject<RecordingControl, zv7::com::DispatchImpl<IPQ_GUIEvent>> {
public:
    // The thread is kept beside the name so that a test can tell whether the notification ran on
    // the caller's thread or on another one.
    struct Call {
        std::string control;
        std::thread::id thread;
    };
    // Several controls share one log, so the order of its entries is the order in which the
    // registry called them. The lock guards the append; the test reads the entries unlocked after
    // NotifyAll has returned.
    struct Log {
        std::mutex lock;
        std::vector<Call> calls;
    };

    void Set(std::string name, std::shared_ptr<Log> log)
    {
        m_name = std::move(name);
        m_log = std::move(log);
    }
    // Without a log the call touches nothing but a pointer that is no longer changed, so one
    // control can serve many entries and be notified from a second thread.
    HRESULT OnLanguageChanged() override
    {
        if (m_log) {
            std::lock_guard<std::mutex> guard(m_log->lock);
            m_log->calls.push_back({m_name, std::this_thread::get_id()});
        }
        return S_OK;
    }

private:
    std::string m_name;
    std::shared_ptr<Log> m_log;
};

// A frame that takes its time to close a user interface.
class SlowFrame final : public zv7::com::ComObject<SlowFrame, zv7::com::DispatchImpl<IFrameGUI>> {
public:
    // Atomic because the close request sets it on another thread than the one on which the test
    // reads it.
    std::atomic<bool> closed{false};

    HRESULT OpenGUIRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // The flag is set after the sleep, not before. A registry that went without waiting would
    // leave the test reading false for about 200 ms.
    HRESULT CloseGUIRequest(BSTR) override
    {
        std::this_thread::sleep_for(200ms);
        closed = true;
        return S_OK;
    }
};

// Reads the reference count without changing it: with two references held, AddRef makes three and
// Release returns two. The number means something just while no other thread takes or drops a
// reference.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Called without arguments it gives a control that records nothing, which suffices for tests that
// look at the entries alone.
CComPtr<RecordingControl> NewControl(const std::string& name = {}, std::shared_ptr<RecordingControl::Log> log = nullptr)
{
    CComPtr<RecordingControl> control(new RecordingControl);
    control->Set(name, std::move(log));
    return control;
}

// A registry on a frame core node, whose container records every call.
class GUIObserver : public ::testing::Test {
protected:
    GUIObserver()
    {
        // The node has to exist before its container is asked for, because the registry is built
        // on that container.
        m_frame->AddFakeNode(L"KPX_1", nullptr);
        m_observer = std::make_unique<CGUIObserver>(CComPtr<IUnknown>(m_frame->Container(L"KPX_1")));
    }

    // The close requests recorded once every close thread has ended.
    std::vector<std::string> CloseRequestsAfterShutdown()
    {
        // Destroying the registry is what waits for the close threads; reading the events earlier
        // could miss some. No test may use the registry after this call, and the ids come in the
        // order the threads ran, so callers with several of them sort.
        m_observer.reset();
        std::vector<std::string> ids;
        for (const auto& event : m_frame->Recorder().Events())
            if (event.method == "CloseGUIRequest")
                ids.push_back(event.Arg("invokeId"));
        return ids;
    }

    // Declared before the registry and therefore destroyed after it, so close threads still
    // running in the registry's destructor find their frame.
    std::shared_ptr<zv7::frame::CFrameCore> m_frame = zv7::frame::CFrameCore::Create();
    std::unique_ptr<CGUIObserver> m_observer;
};

// Upper case without braces is the form in which the frame receives an id, so this text also
// serves as the expected argument of a request.
constexpr const char* Bare = "6B29FC40-CA47-1067-B31D-00DD010662DA";

TEST_F(GUIObserver, IdRegisteredWithBracesIsFoundUnregisteredInLowerCase)
{
    auto control = NewControl();
    ASSERT_TRUE(m_observer->Register(CGUID(L"{6B29FC40-CA47-1067-B31D-00DD010662DA}"), 1004, control));
    EXPECT_TRUE(m_observer->IsAnyGUIOpen());
    EXPECT_TRUE(m_observer->Unregister(CGUID(L"6b29fc40-ca47-1067-b31d-00dd010662da")));
    EXPECT_FALSE(m_observer->IsAnyGUIOpen());
    EXPECT_FALSE(m_observer->IsFunctionOpen(1004));
    // The entry went with the first Unregister, so the same id in a third spelling finds nothing
    // and the answer is false.
    EXPECT_FALSE(m_observer->Unregister(CGUID(Bare)));
}

TEST_F(GUIObserver, CloseRequestCarriesTheBareIdAlsoForAnIdNeverRegistered)
{
    auto control = NewControl();
    ASSERT_TRUE(m_observer->Register(CGUID(L"{6B29FC40-CA47-1067-B31D-00DD010662DA}"), 1004, control));
    // The text arrives with braces and in lower case, yet the request is expected to equal the
    // bare upper-case form: the text passes through a GUID and is not forwarded as typed.
    EXPECT_TRUE(m_observer->Close(CComBSTR(L"{6b29fc40-ca47-1067-b31d-00dd010662da}")));
    EXPECT_TRUE(m_observer->Close(CComBSTR(L"0f8fad5b-d9cb-469f-a165-70867728950e")));
    // The frame closes the control; the entry goes only when it unregisters.
    EXPECT_TRUE(m_observer->IsFunctionOpen(1004));
    // A malformed id is reported by a thrown LONG, not by a false return. A handler matches the
    // thrown type without integer conversions, so it has to name LONG.
    try {
        m_observer->Close(CComBSTR(L"no invoke id"));
        FAIL() << "a text that is no GUID must be refused";
    } catch (LONG error) {
        EXPECT_EQ(E_INVALIDARG, error);
    }

    // Two threads delivered the requests in no fixed order. Sorting puts the id starting with 0
    // before the one starting with 6, as in the expected list.
    auto requests = CloseRequestsAfterShutdown();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ((std::vector<std::string>{"0F8FAD5B-D9CB-469F-A165-70867728950E", Bare}), requests);
}

TEST_F(GUIObserver, CloseAllAsksOnceForEveryControl)
{
    // With no entries there is nothing to ask for, and the answer is still true. The count of
    // three requests further down also proves that this call sent none.
    EXPECT_TRUE(m_observer->CloseAll());
    // Default construction gives every CGUID a fresh value, so these are three different entries
    // although one control stands behind them all.
    std::vector<CGUID> ids(3);
    auto control = NewControl();
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(m_observer->Register(ids[i], static_cast<LONG>(1000 + i), control));

    EXPECT_TRUE(m_observer->CloseAll());
    // Asking for the close removes no entry; that remains the task of Unregister.
    EXPECT_TRUE(m_observer->IsAnyGUIOpen());
    auto requests = CloseRequestsAfterShutdown();
    ASSERT_EQ(3u, requests.size());
    std::vector<std::string> expected;
    for (const CGUID& id : ids)
        expected.push_back(zv7::frame::Narrow(id.GetString().ToWString()));
    std::sort(requests.begin(), requests.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, requests);
}

TEST_F(GUIObserver, LanguageChangeReachesEveryControlInRegistrationOrderOnTheCallersThread)
{
    auto log = std::make_shared<RecordingControl::Log>();
    // Registration order differs from the order of the ids.
    const CGUID first(L"FFFFFFFF-0000-0000-0000-000000000001");
    // Sorted by value the ids would run second, third, first, so a registry that walked its
    // entries in key order would fail the checks below.
    const CGUID second(L"00000000-0000-0000-0000-000000000002");
    const CGUID third(L"88888888-0000-0000-0000-000000000003");
    auto a = NewControl("first", log);
    auto b = NewControl("second", log);
    auto c = NewControl("third", log);
    ASSERT_TRUE(m_observer->Register(first, 1000, a));
    ASSERT_TRUE(m_observer->Register(second, 1001, b));
    // A control without a sink is registered and skipped.
    ASSERT_TRUE(m_observer->Register(CGUID(), 24, nullptr));
    ASSERT_TRUE(m_observer->Register(third, 1004, c));
    EXPECT_TRUE(m_observer->IsFunctionOpen(24));

    // The calls are made before NotifyAll returns, so the log can be examined at once. Three
    // entries for four registrations show the one without a sink passed over.
    m_observer->NotifyAll();
    ASSERT_EQ(3u, log->calls.size());
    EXPECT_EQ("first", log->calls[0].control);
    EXPECT_EQ("second", log->calls[1].control);
    EXPECT_EQ("third", log->calls[2].control);
    for (const auto& call : log->calls)
        EXPECT_EQ(std::this_thread::get_id(), call.thread);
}

TEST_F(GUIObserver, FunctionStaysOpenUntilItsLastControlUnregisters)
{
    // One control under two ids counts as two open interfaces: entries are told apart by id, and
    // function 1004 is open while at least one entry carries it.
    auto control = NewControl();
    const CGUID one;
    const CGUID two;
    ASSERT_TRUE(m_observer->Register(one, 1004, control));
    ASSERT_TRUE(m_observer->Register(two, 1004, control));
    EXPECT_TRUE(m_observer->Unregister(one));
    EXPECT_TRUE(m_observer->IsFunctionOpen(1004));
    EXPECT_TRUE(m_observer->IsAnyGUIOpen());
    EXPECT_TRUE(m_observer->Unregister(two));
    EXPECT_FALSE(m_observer->IsFunctionOpen(1004));
    EXPECT_FALSE(m_observer->IsAnyGUIOpen());
}

TEST_F(GUIObserver, SecondRegistrationOfAnIdReplacesAndFreesTheFirst)
{
    auto replaced = NewControl();
    auto replacing = NewControl();
    // Taken before the registration, so that the reference the registry adds and later drops can
    // be measured against it.
    const ULONG before = References(replaced);
    const CGUID id;
    ASSERT_TRUE(m_observer->Register(id, 1004, replaced));
    EXPECT_GT(References(replaced), before);
    ASSERT_TRUE(m_observer->Register(id, 1005, replacing));
    // Back at the starting count, the registry holds nothing of the replaced control. Its function
    // number goes too, as 1004 is now closed and 1005 open.
    EXPECT_EQ(before, References(replaced));
    EXPECT_FALSE(m_observer->IsFunctionOpen(1004));
    EXPECT_TRUE(m_observer->IsFunctionOpen(1005));

    // Entries left at the end are freed with the registry.
    const ULONG held = References(replacing);
    // The count taken above includes the registry's one reference, so destroying the registry must
    // lower it by exactly one.
    m_observer.reset();
    EXPECT_EQ(held - 1, References(replacing));
}

TEST_F(GUIObserver, UnregisterDuringNotificationsAndSearchesKeepsEveryEntryValid)
{
    constexpr int Rounds = 10000;
    auto control = NewControl();
    const CGUID steady;
    ASSERT_TRUE(m_observer->Register(steady, 1000, control));
    std::atomic<bool> done{false};

    // This thread walks the entries while the main thread adds and removes one, so an entry can
    // vanish between being found and being used. The steady entry gives every walk something to
    // visit.
    std::thread readers([&] {
        while (!done) {
            m_observer->NotifyAll();
            m_observer->IsFunctionOpen(1004);
        }
    });
    for (int round = 0; round < Rounds; ++round) {
        const CGUID id;
        m_observer->Register(id, 1004, control);
        m_observer->IsFunctionOpen(1004);
        EXPECT_TRUE(m_observer->Unregister(id));
    }
    // The flag must be set before the join, or the loop would never end and the join would block
    // for good.
    done = true;
    readers.join();
    EXPECT_TRUE(m_observer->IsFunctionOpen(1000));
    EXPECT_FALSE(m_observer->IsFunctionOpen(1004));
}

TEST(GUIObserverShutdown, DestructorWaitsForRunningCloseThreads)
{
    CComPtr<SlowFrame> frame(new SlowFrame);
    // The cast names the interface through which the frame is handed over. The test keeps its own
    // reference, so the flag can still be read once the registry has gone.
    auto observer = std::make_unique<CGUIObserver>(CComPtr<IUnknown>(static_cast<IFrameGUI*>(frame)));
    EXPECT_TRUE(observer->Close(CComBSTR(Bare)));
    observer.reset();
    EXPECT_TRUE(frame->closed);
}

TEST(GUIObserverShutdown, FrameWithoutUserInterfaceSideStillAnswersTrue)
{
    auto frame = zv7::frame::CFrameCore::Create();
    ASSERT_TRUE(frame->AddFakeNode(L"KPX_1", nullptr));
    // Withheld before the registry is built, so it makes no difference whether the registry asks
    // for the interface at construction or at the first close.
    frame->Answers().Withhold("IFrameGUI");
    CGUIObserver observer(CComPtr<IUnknown>(frame->Container(L"KPX_1")));
    auto control = NewControl();
    ASSERT_TRUE(observer.Register(CGUID(), 1004, control));
    // The answer is true although the frame offers no interface to ask, so callers cannot take it
    // as proof that anything was closed.
    EXPECT_TRUE(observer.Close(CComBSTR(Bare)));
    EXPECT_TRUE(observer.CloseAll());
}

}  // namespace
