// The frame as host of user interfaces, in process with the stub control:
// window and natural size before Init, invoke ids, actions, grab and dump,
// refused starts, requests of the DTM from other threads, and the Qt loop
// kept alive by a platform wait on the user-interface thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "common/helperclass/CThreadCounter.h"
#include "frame/CControlHost.h"
#include "frame/CFrameApplication.h"
#include "frame/CUserDialogWindow.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "frame/tests/support/CStubControl.h"
#include "platform/com/CComBSTR.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameGUI.h"
#include "platform/win/tests/support/OtherUser.h"

using namespace zv7::frame;
using namespace zv7::frametest;

namespace {

// A DTM with the stub user interface for the stub's functions.
class UiDtm final
    : public zv7::com::ComObject<UiDtm, zv7::com::DispatchImpl<IDtm>, zv7::com::DispatchImpl<IDtmActiveXInformation>> {
public:
    // The methods that answer E_NOTIMPL only complete the two interfaces. A test that comes to
    // need one of them has to give it a body here first.
    HRESULT Environment(BSTR, IFrameContainer*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT InitNew(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Config(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetCommunication(IFdtCommunication*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetActiveXGuid(BSTR, BSTR*) override { return E_NOTIMPL; }
    // Both stub functions lead to the same control class. Any other call, also one without a
    // readable function id, succeeds with an empty string, which is how the host learns that a
    // function has no user interface. The caller owns the returned BSTR.
    HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) override
    {
        const auto id = ReadFunctionCallId(functionCall);
        const bool stub = id && (*id == kStubFunction || *id == kStubRefusedFunction);
        *progId = SysAllocString(stub ? kStubControlProgId : L"");
        return S_OK;
    }
};

// Stands in for creating a control by its registered class, so the tests need no registration. An
// unknown program id gets the error COM gives for an unregistered class.
HRESULT MakeStub(const std::wstring& progId, IUnknown** control)
{
    if (progId != kStubControlProgId)
        return REGDB_E_CLASSNOTREG;
    return CStubControl::CreateObject(nullptr, IID_IUnknown, reinterpret_cast<void**>(control));
}

// Gives each test a core with one fake node, DEV1, backed by a UiDtm. Hosts are locals of the test
// bodies, so they are destroyed before the core and the DTM held here.
class ControlHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because Qt needs its application object before a widget can be made.
        CControlHost::EnsureApplication(false);
        m_dtm = new UiDtm;
        // UiDtm has two dispatch interfaces, so the cast names the one the node is to hold.
        ASSERT_TRUE(m_core->AddFakeNode(L"DEV1", static_cast<IDtm*>(m_dtm.p)));
        // The stub's counters run on for the whole process. This snapshot lets a test expect exact
        // numbers whatever tests ran before it.
        m_before = Stats();
    }
    struct Counts {
        int made, inits, releases, destroyed;
    };
    static Counts Stats()
    {
        // The values are filled in by position, so their order must follow the fields of Counts.
        // Each is loaded on its own; together they describe one moment only while no control is
        // being started or released.
        return {StubStats().made.load(), StubStats().inits.load(), StubStats().releases.load(),
                StubStats().destroyed.load()};
    }
    // Stub calls since the test began.
    int Made() const { return Stats().made - m_before.made; }
    int Inits() const { return Stats().inits - m_before.inits; }
    int Releases() const { return Stats().releases - m_before.releases; }
    int Destroyed() const { return Stats().destroyed - m_before.destroyed; }

    std::shared_ptr<CFrameCore> m_core = CFrameCore::Create();
    CComPtr<UiDtm> m_dtm;
    Counts m_before{};
};

}  // namespace

TEST_F(ControlHost, AControlRunsInAWindowOfItsNaturalSize)
{
    CControlHost host(m_core, false, false, MakeStub);
    std::wstring invokeId;
    std::string error;
    ASSERT_EQ(host.Open(L"DEV1", kStubFunction, invokeId, error), EXIT_DONE) << error;
    // 36 characters is the length of a GUID's text without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(invokeId.size(), 36u);
    EXPECT_EQ(m_core->TagOfInvokeId(invokeId), L"DEV1");
    {
        // The id and the size are not atomic like the counters, hence the lock. The inner scope
        // gives it back before the host is driven again.
        std::lock_guard<std::mutex> guard(StubStats().lock);
        EXPECT_EQ(StubStats().invokeId, invokeId);
        // Recorded by the stub during Init, so it shows that the window had its size by then and
        // was not resized only afterwards.
        EXPECT_EQ(StubStats().windowAtInit, QSize(kStubWidth, kStubHeight));
    }
    ASSERT_NE(host.Window(invokeId), nullptr);
    EXPECT_EQ(host.Window(invokeId)->size(), QSize(kStubWidth, kStubHeight));

    // The number in an action is the widget's object name: the click on 7 changes the label named
    // 8. A widget that is missing or cannot take the action is a failed expectation, while an
    // unknown verb such as "wave" is a usage error.
    EXPECT_EQ(host.Perform(invokeId, "click 7", error), EXIT_DONE);
    EXPECT_EQ(host.ControlWidget(invokeId)->findChild<QLabel*>("8")->text(), "pressed");
    EXPECT_EQ(host.Perform(invokeId, "click 99", error), EXIT_EXPECTATION);
    EXPECT_EQ(host.Perform(invokeId, "type 8 abc", error), EXIT_EXPECTATION);
    EXPECT_EQ(host.Perform(invokeId, "wave 7", error), EXIT_USAGE);
    EXPECT_EQ(host.Perform(invokeId, "pause", error), EXIT_DONE);

    QTemporaryDir dir;
    const QString png = dir.filePath("stub.png");
    const QString dump = dir.filePath("stub.json");
    ASSERT_TRUE(host.Grab(invokeId, png.toStdWString(), error)) << error;
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(kStubWidth, kStubHeight));
    // A picture in a single colour would mean the control was not painted. The scan stops at the
    // first differing pixel; an unreadable image has no pixels, leaves the flag true and fails
    // too.
    bool uniform = true;
    for (int x = 0; x < image.width() && uniform; ++x)
        for (int y = 0; y < image.height() && uniform; ++y)
            uniform = image.pixel(x, y) == image.pixel(0, 0);
    EXPECT_FALSE(uniform);
    ASSERT_TRUE(host.Dump(invokeId, dump.toStdWString(), error)) << error;
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // The label got this text from the click above, so the dump must reflect the live widgets, not
    // their state at the start.
    EXPECT_TRUE(json.contains("\"pressed\"")) << json.constData();
    EXPECT_TRUE(json.contains("\"QPushButton\""));

    // Closing releases and destroys the control before it returns. The id is then unknown, so the
    // second close below answers false.
    EXPECT_TRUE(host.Close(invokeId));
    EXPECT_EQ(host.Window(invokeId), nullptr);
    EXPECT_EQ(Releases(), 1);
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_FALSE(host.Close(invokeId));
}

TEST_F(ControlHost, AControlThatDoesNotStartIsReleasedAndAFunctionWithoutOneFails)
{
    CControlHost host(m_core, false, false, MakeStub);
    std::wstring invokeId;
    std::string error;
    // The stub refuses in Init, when the control already exists. The host must still release it
    // once and keep no entry for it.
    EXPECT_EQ(host.Open(L"DEV1", kStubRefusedFunction, invokeId, error), EXIT_DTM);
    EXPECT_EQ(Inits(), 1);
    EXPECT_EQ(Releases(), 1);
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_TRUE(host.OpenInvokeIds().empty());

    EXPECT_EQ(host.Open(L"DEV1", 1, invokeId, error), EXIT_DTM);
    EXPECT_EQ(error, "open: function 1 of DEV1 has no user interface");
    // Still the one control from the refused start: function 1 failed before anything was created.
    EXPECT_EQ(Made(), 1);
    // An unknown tag is the caller's mistake and gets the usage code, unlike the two DTM failures
    // above.
    EXPECT_EQ(host.Open(L"NONE", kStubFunction, invokeId, error), EXIT_USAGE);
}

TEST_F(ControlHost, TheDtmsRequestsArePostedToTheMainThread)
{
    CControlHost host(m_core, false, false, MakeStub);
    CComQIPtr<IFrameGUI> gui(m_core->Container(L"DEV1"));
    ASSERT_TRUE(gui);
    VARIANT_BOOL result = VARIANT_FALSE;
    CComBSTR call(BuildFunctionCall(kStubFunction).c_str());
    // Joining at once makes it safe to read result on this thread. VARIANT_TRUE means only that
    // the request was taken; no control exists until RunFollowUps does the work on the main
    // thread.
    std::thread([&] { gui->OpenGUIRequest(CComBSTR(L"DEV1"), call, &result); }).join();
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(Made(), 0);
    m_core->RunFollowUps();
    ASSERT_EQ(host.OpenInvokeIds().size(), 1u);
    const std::wstring invokeId = host.OpenInvokeIds().front();

    // Eight workers ask at once: the window closes once.
    std::vector<std::thread> workers;
    // A starting gate: each worker counts itself in and spins until all eight have arrived, so
    // that the close requests overlap as far as possible.
    std::atomic<int> ready{0};
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&] {
            ++ready;
            while (ready.load() < 8)
                std::this_thread::yield();
            gui->CloseGUIRequest(CComBSTR(invokeId.c_str()));
        });
    for (auto& worker : workers)
        worker.join();
    // The workers are finished, yet nothing is released, because their requests wait for the main
    // thread.
    EXPECT_EQ(Releases(), 0);
    m_core->RunFollowUps();
    EXPECT_TRUE(host.OpenInvokeIds().empty());
    EXPECT_EQ(Releases(), 1);
    EXPECT_EQ(Destroyed(), 1);
    // The recorder counts the calls, not their effect: eight requests were noted while one release
    // took place.
    EXPECT_EQ(m_core->Recorder().Count({"IFrameGUI.CloseGUIRequest", "", {}}), 8u);

    // A document without a function id, an unknown tag, or a host that
    // offers no user interfaces: declined.
    gui->OpenGUIRequest(CComBSTR(L"DEV1"), CComBSTR(L"<FDT/>"), &result);
    // result still held VARIANT_TRUE from the accepted request, so this also proves that a
    // declined one writes its answer.
    EXPECT_EQ(result, VARIANT_FALSE);
    // Built on the same core while the first host still lives. The call that was accepted before
    // is now declined, so the newer host decides.
    CControlHost quiet(m_core, false, true, MakeStub);
    gui->OpenGUIRequest(CComBSTR(L"DEV1"), call, &result);
    EXPECT_EQ(result, VARIANT_FALSE);
}

TEST_F(ControlHost, AWaitForWorkersOnTheUserInterfaceThreadKeepsQtTimersRunning)
{
    CThreadCounter counter;
    // Holds the count at one, so the wait can end only through the timer's callback or the
    // watchdog.
    counter.Increment();
    bool fired = false;
    // The timer belongs to this thread, the one about to block. Its callback can run only if
    // WaitForZero keeps handling Qt's events, and since it runs on this thread, fired needs no
    // lock.
    QTimer::singleShot(10, [&] {
        fired = true;
        counter.Decrement();
    });
    // A watchdog ends a wait that would never end by itself.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        // 2000 rounds of 10 ms give the timer about 20 seconds. After that the watchdog lowers the
        // count itself, and the test fails on fired instead of hanging.
        for (int i = 0; i < 2000 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load())
            counter.Decrement();
    });
    counter.WaitForZero();
    // Set before the join; otherwise the watchdog would sleep out its 20 seconds and lower the
    // count a second time.
    done = true;
    watchdog.join();
    EXPECT_TRUE(fired);
}

TEST_F(ControlHost, InARunWithWindowsTheUserAnswersTheDtmsQuestion)
{
    // The default button and the stored result are both buttonYes. An answer of buttonNo can
    // therefore come only from the click, not from a default or an unchanged document.
    const std::wstring question =
        L"<FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
        L"<FDTUserMessage messageType=\"messageQuestion\" messageButtons=\"buttonsYesNo\" messageDefault=\"buttonYes\" "
        L"title=\"Download\" resultMessage=\"buttonYes\" resultStatus=\"ok\">"
        L"<TextLine fdt:string=\"Write the parameters?\"/></FDTUserMessage></FDT>";
    // The user presses "No" in whatever box comes up.
    QString shownText;
    // The modal box blocks this function until it is answered, so the click has to come from a
    // timer that runs inside the box's own event loop. It repeats because no box exists yet when
    // it starts.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            // The object name QMessageBox gives its text label.
            if (auto* text = box->findChild<QLabel*>("qt_msgbox_label"))
                shownText = text->text();
            // The buttons are found by the names the FDT document uses, so the lookup does not
            // depend on the language of their captions.
            if (auto* no = box->findChild<QAbstractButton*>("buttonNo"))
                no->click();
        }
    });
    user.start(20);
    EXPECT_EQ(AskUserInWindow(question), std::optional<std::wstring>(L"buttonNo"));
    EXPECT_EQ(shownText, "Write the parameters?");
    // A document without an FDTUserMessage gives no answer at all, which differs from any button's
    // name.
    EXPECT_EQ(AskUserInWindow(L"<FDT/>"), std::nullopt);

    // Asked by a DTM through the frame: the answer is the user's choice.
    m_core->DialogRules().SetAsker([](const UserMessage& message) { return AskUserInWindow(message); });
    CComQIPtr<IFrameDialog> dialog(m_core->Container(L"DEV1"));
    CComBSTR answer;
    EXPECT_EQ(dialog->UserDialog(CComBSTR(L"DEV1"), CComBSTR(question.c_str()), &answer), S_OK);
    // An empty function takes the asker out again.
    m_core->DialogRules().SetAsker({});
    ASSERT_TRUE(answer);
    const std::wstring reply(answer);
    EXPECT_NE(reply.find(L"resultMessage=\"buttonNo\""), std::wstring::npos) << reply;
    // The status tells a person's answer from an automatic one, which BuildDefaultUserAnswer marks
    // as systemResponse.
    EXPECT_NE(reply.find(L"resultStatus=\"ok\""), std::wstring::npos) << reply;
}

TEST_F(ControlHost, AnOpenWhosePageClosesItselfFailsWithTheDtmsMessageButOneItsLastActionClosesSucceeds)
{
    CControlHost host(m_core, false, false, MakeStub);
    CComQIPtr<IFrameGUI> gui(m_core->Container(L"DEV1"));
    CComQIPtr<IFrameEvents> events(m_core->Container(L"DEV1"));
    ASSERT_TRUE(gui && events);
    QTemporaryDir dir;
    const std::string dump = dir.filePath("page.json").toStdString();
    // One row per way a page can end. closeOnWait is the number of the wait during which the DTM
    // asks to close. An empty reason matches any error text, because find returns 0 for it.
    struct Case {
        const char* what;
        std::vector<std::string> actions;
        int closeOnWait;  // 0: stays open
        const wchar_t* message;  // the DTM's, before it closes
        std::string dump;
        int exit;
        const char* reason;
    };
    // With one action the second wait follows it, so that close counts as the action's doing and
    // the open succeeds. With two actions the same wait lies between them: the last action finds
    // no page, and a requested dump makes this a failure.
    const Case cases[] = {
        {"stays open", {}, 0, nullptr, dump, EXIT_DONE, ""},
        {"gives up with a message",
         {},
         1,
         L"Reading from the DTM failed",
         dump,
         EXIT_DTM,
         "closed early: Reading from the DTM failed; nothing was grabbed or dumped"},
        {"closes while nobody acts", {}, 1, nullptr, "", EXIT_DTM, "closed early"},
        {"is closed by the action before", {"click 7"}, 2, nullptr, "", EXIT_DONE, ""},
        // The dump is taken just before the close the last action brought.
        {"is closed by the last action with a dump asked for", {"click 7"}, 2, nullptr, dump, EXIT_DONE, ""},
        {"is closed by an action before the last one with a dump asked for",
         {"click 7", "click 7"},
         2,
         nullptr,
         dump,
         EXIT_DTM,
         "nothing was grabbed or dumped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what an earlier row dumped, since the existence check below would otherwise pass
        // on an old file.
        QFile::remove(QString::fromStdString(dump));
        FrameCommand command;
        command.name = "open";
        command.args = {"DEV1", std::to_string(kStubFunction)};
        command.actions = c.actions;
        command.dump = c.dump;
        int waits = 0;
        // Replaces the real waiting: it returns at once, ignoring both the time and the condition,
        // and plays the DTM's part when its turn comes. waits starts at 0 for each row.
        const auto wait = [&](std::chrono::milliseconds, const std::function<bool()>&) {
            // The count goes up on every call, before the other test. A closeOnWait of 0 is never
            // met, as the first call already makes it 1.
            if (++waits != c.closeOnWait || host.OpenInvokeIds().empty())
                return;
            // Must come before the close request, because the failure's reason quotes what the DTM
            // reported before its page went away.
            if (c.message)
                events->OnErrorMessage(CComBSTR(L"DEV1"), CComBSTR(c.message));
            gui->CloseGUIRequest(CComBSTR(host.OpenInvokeIds().front().c_str()));
            // The close request is only posted; running the follow-ups here makes the window
            // disappear within this very wait.
            m_core->RunFollowUps();
        };
        std::string error;
        EXPECT_EQ(RunOpenCommand(host, command, wait, error), c.exit) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The file may exist only when a dump was asked for and the open succeeded; a failed open
        // must leave none behind.
        EXPECT_EQ(QFile::exists(QString::fromStdString(dump)), c.exit == EXIT_DONE && !c.dump.empty());
        // Also holds for the row that stays open: RunOpenCommand closes its window before
        // returning.
        EXPECT_TRUE(host.OpenInvokeIds().empty());
    }
}

// As root the links are another user's, planted in a folder both may write;
// otherwise the test's own. The picture and the dump take the link's place.
TEST_F(ControlHost, GrabAndDumpReplaceALinkInTheirPlaceAndLeaveItsTargetAlone)
{
    CControlHost host(m_core, false, false, MakeStub);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    // Readable and writable by the owner alone, so in the root case the other user could reach the
    // content only by way of the planted link.
    std::filesystem::permissions(victim, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const bool root = otheruser::CanActAsAnotherUser();
    if (root) {
        ASSERT_TRUE(otheruser::ShareFolder(folder.string()));
    }
    for (const char* name : {"page.png", "page.json"}) {
        const std::string at = (folder / name).string();
        if (root) {
            ASSERT_TRUE(otheruser::PlantLink(victim.string(), at));
        } else {
            std::filesystem::create_symlink(victim, at);
        }
    }
    FrameCommand command;
    command.name = "open";
    command.args = {"DEV1", std::to_string(kStubFunction)};
    command.grab = (folder / "page.png").string();
    command.dump = (folder / "page.json").string();
    std::string error;
    // The wait does nothing here, so the page is still open when the picture and the dump are
    // taken.
    ASSERT_EQ(RunOpenCommand(
                  host, command, [](std::chrono::milliseconds, const std::function<bool()>&) {}, error),
              EXIT_DONE)
        << error;
    std::ifstream kept(victim);
    // A writer that opened the path and followed the link would have overwritten this text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    for (const char* name : {"page.png", "page.json"}) {
        struct stat status { };
        // lstat looks at the entry itself. stat would follow a remaining link to the victim, also
        // a regular file, and the check would pass wrongly.
        ASSERT_EQ(::lstat((folder / name).c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
        // The entry must be a new file of the user running the test, not something the link's
        // owner still controls.
        EXPECT_EQ(status.st_uid, ::geteuid()) << name;
    }
    EXPECT_EQ(QImage(QString::fromStdString(command.grab)).size(), QSize(kStubWidth, kStubHeight));

    // A place the writer cannot take fails the step with the reason.
    command.grab = (folder / "missing" / "page.png").string();
    command.dump.clear();
    EXPECT_EQ(RunOpenCommand(
                  host, command, [](std::chrono::milliseconds, const std::function<bool()>&) {}, error),
              EXIT_USAGE);
    EXPECT_NE(error.find("missing/page.png: No such file or directory"), std::string::npos) << error;
}
