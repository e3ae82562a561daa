// The frame-control base against the scripted DTM and the frame's own
// containers and recorder: binding at Init, release at PrepareToRelease,
// language changes from any thread, the close request.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dlgs/tests/support/CTestFrameCtrl.h"
#include "dlgs/tests/support/ComApartment.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/ui/DialogTemplate.h"

using namespace dlgstest;

namespace {

// The same id in two spellings: the wide one goes into Init, the narrow one is compared with log
// and recorder entries. Change both together.
constexpr wchar_t InvokeId[] = L"6A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D";
constexpr char InvokeIdText[] = "6A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D";

std::wstring FunctionCall(LONG functionId)
{
    // The frame's own builder makes the document, so it passes the schema check that Init runs
    // before OpenFunction.
    return zv7::frame::BuildFunctionCall(functionId);
}

class FrameControl : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        m_core->SetSchemaFolder(fdttest::SchemaFolder().wstring());
        m_dtm = new FakeBrenkDtm;
        ASSERT_TRUE(m_core->AddFakeNode(L"KPX1", static_cast<IDtm*>(m_dtm.p)));
        m_dtm->container = m_core->Container(L"KPX1");
        m_dtm->texts = {{30014, L"Diagnosis overview"}};
        m_control = new CTestFrameCtrl;
        // The control logs into the DTM's list, so one vector shows the order of the control's
        // steps and the DTM calls between them.
        m_control->log = m_dtm;
        QWidget* top = nullptr;
        ASSERT_EQ(m_control->CreateControlWindow(nullptr, &top), S_OK);
    }
    // Deferred deletions wait for an event loop, and none runs between tests. They are carried out
    // here, while the control, the DTM and the frame core still exist as members.
    void TearDown() override
    {
        // The page windows go with deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    VARIANT_BOOL Init(LONG functionId, IDtm* dtm)
    {
        // Starts at true, so an Init that fails without writing its answer does not pass for a
        // correct false. Release below starts at false for the same reason.
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(m_control->Init(CComBSTR(InvokeId), CComBSTR(FunctionCall(functionId).c_str()), dtm, &result), S_OK);
        return result;
    }
    VARIANT_BOOL Init(LONG functionId = CTestFrameCtrl::ServedFunction)
    {
        return Init(functionId, static_cast<IDtm*>(m_dtm.p));
    }
    VARIANT_BOOL Release()
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(m_control->PrepareToRelease(&result), S_OK);
        return result;
    }
    bool Logged(const std::string& entry) const
    {
        const auto log = m_dtm->LogEntries();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    std::size_t GUIClosedCount() const
    {
        return m_core->Recorder().Count({"IFrameEvents.OnGUIClosed", "", {{"invokeId", InvokeIdText}}});
    }

    // Destruction runs from the bottom up: the reference to the control goes first, then the one
    // to its DTM, and the frame core last.
    std::shared_ptr<zv7::frame::CFrameCore> m_core = zv7::frame::CFrameCore::Create();
    CComPtr<FakeBrenkDtm> m_dtm;
    CComPtr<CTestFrameCtrl> m_control;
};

}  // namespace

TEST_F(FrameControl, InitWithoutItsArgumentsKeepsNothing)
{
    // Only a missing result pointer is an error of the call itself. The other missing arguments
    // below give S_OK with a false result.
    EXPECT_EQ(m_control->Init(CComBSTR(InvokeId), CComBSTR(FunctionCall(1009).c_str()), m_dtm, nullptr), E_POINTER);
    struct Case {
        const wchar_t* invokeId;
        bool document;
        bool dtm;
    };
    // The same control serves the three cases, so a DTM or interface kept from one failed call
    // would show in the checks.
    for (const Case& c : {Case{nullptr, true, true}, Case{InvokeId, false, true}, Case{InvokeId, true, false}}) {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(m_control->Init(c.invokeId ? CComBSTR(c.invokeId) : CComBSTR(),
                                  c.document ? CComBSTR(FunctionCall(1009).c_str()) : CComBSTR(),
                                  c.dtm ? static_cast<IDtm*>(m_dtm.p) : nullptr, &result),
                  S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
        EXPECT_FALSE(m_control->Dtm());
        EXPECT_FALSE(m_control->GUIInterface());
    }
    // The arguments are checked before the DTM is used: not even a lock was asked for.
    EXPECT_TRUE(m_dtm->LogEntries().empty());
    EXPECT_EQ(m_control->PrepareToRelease(nullptr), E_POINTER);
}

TEST_F(FrameControl, InitFailsBeforeThePageForADtmOrDocumentTheControlCannotUse)
{
    // A DTM without the user-interface interface.
    m_dtm->offerGUIInterface = false;
    // The interface is needed before a page can be made, so Page() is still null. The control
    // stays usable, as the later Init calls in this test get past this point.
    EXPECT_EQ(Init(), VARIANT_FALSE);
    EXPECT_EQ(m_control->Page(), nullptr);
    m_dtm->offerGUIInterface = true;

    // A function the control does not serve: nothing registered.
    EXPECT_EQ(Init(2000), VARIANT_FALSE);
    EXPECT_TRUE(Logged("OpenFunction 2000"));
    EXPECT_FALSE(Logged("registerGUI " + std::string(InvokeIdText) + " 2000"));

    // A document the schemas refuse never reaches OpenFunction.
    m_dtm->ClearLog();
    VARIANT_BOOL result = VARIANT_TRUE;
    // The text is well-formed XML, so it is the schema check and not the parser that stops it.
    EXPECT_EQ(m_control->Init(CComBSTR(InvokeId), CComBSTR(L"<FDT/>"), m_dtm, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_TRUE(m_dtm->LogEntries().empty());
}

TEST_F(FrameControl, InitOpensThePageAndRegistersOnce)
{
    EXPECT_EQ(Init(), VARIANT_TRUE);
    // The order matters: the page opens, the data set is locked, and registration comes last. When
    // the DTM gets the sink, through which it reports language changes, there is already a page to
    // refresh.
    EXPECT_EQ(m_dtm->LogEntries(), (std::vector<std::string>{"OpenFunction 1009", "lockDataSet",
                                                             "registerGUI " + std::string(InvokeIdText) + " 1009"}));
    ASSERT_TRUE(m_dtm->sink);
    ASSERT_NE(m_control->Page(), nullptr);
    // isVisibleTo asks whether the page would show once its top window does, so the test does not
    // depend on that window being on screen.
    EXPECT_TRUE(m_control->Page()->Window()->isVisibleTo(m_control->Top()));
    EXPECT_EQ(zv7::ui::DialogControlAs<QLabel>(m_control->Page()->Window(), 901)->text(), "Diagnosis overview");

    // A second Init changes nothing.
    m_dtm->ClearLog();
    EXPECT_EQ(Init(), VARIANT_FALSE);
    EXPECT_TRUE(m_dtm->LogEntries().empty());
    EXPECT_EQ(std::wstring(m_control->InvokeId()), InvokeId);
}

TEST_F(FrameControl, AFailedRegistrationAnswersFalseWithThePageOpen)
{
    // Registration is the last step of Init, so the page is already open when it fails. The
    // failure shows only in the answer; the window is not taken down.
    m_dtm->registerResult = E_FAIL;
    EXPECT_EQ(Init(), VARIANT_FALSE);
    ASSERT_NE(m_control->Page(), nullptr);
    EXPECT_NE(m_control->Page()->Window(), nullptr);
}

TEST_F(FrameControl, ReleaseClosesUnregistersAndTellsTheFrame)
{
    ASSERT_EQ(Init(), VARIANT_TRUE);
    m_dtm->ClearLog();
    // Marks the recorder's position, so that Find below looks only at events sent after it.
    const auto before = m_core->Recorder().LastSeq();
    EXPECT_EQ(Release(), VARIANT_TRUE);
    // The page is closed before the lock is given back, and the DTM is told last, so the control
    // stays registered until its work is finished.
    EXPECT_EQ(m_dtm->LogEntries(), (std::vector<std::string>{"CloseFunction", "unlockDataSet",
                                                             "unregisterGUI " + std::string(InvokeIdText)}));
    const auto closed = m_core->Recorder().Find({"IFrameEvents.OnGUIClosed", "", {}}, before);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Arg("invokeId"), InvokeIdText);
    EXPECT_FALSE(m_control->Dtm());
    EXPECT_FALSE(m_control->GUIInterface());
    // Only the window is gone. The page object itself remains and can still be asked.
    EXPECT_EQ(m_control->Page()->Window(), nullptr);
    EXPECT_TRUE(m_control->IsClosing());
}

TEST_F(FrameControl, ReleaseWithoutFrameEventsOrWithARefusedUnregistration)
{
    // A frame without events: the containers answer no IFrameEvents.
    m_core->Answers().Withhold("IFrameEvents");
    ASSERT_EQ(Init(), VARIANT_TRUE);
    // Frame events are optional: without them the release still succeeds, and only the notice to
    // the frame is dropped.
    EXPECT_EQ(Release(), VARIANT_TRUE);
    EXPECT_EQ(GUIClosedCount(), 0u);
    // The interface stays until the control goes.
    EXPECT_TRUE(m_control->GUIInterface());
    m_core->Answers().Withhold("IFrameEvents", false);

    // m_control has already been released, so the refusal needs a control of its own, bound to the
    // same DTM.
    CComPtr<CTestFrameCtrl> refused(new CTestFrameCtrl);
    QWidget* top = nullptr;
    ASSERT_EQ(refused->CreateControlWindow(nullptr, &top), S_OK);
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(refused->Init(CComBSTR(InvokeId), CComBSTR(FunctionCall(1009).c_str()), m_dtm, &result), S_OK);
    ASSERT_EQ(result, VARIANT_TRUE);
    // Set after Init, so only the release meets the refusal. The window is closed before the DTM
    // is asked and stays closed, but the answer is false and the frame is not told. The count is
    // still 0 because the first release had no events either.
    m_dtm->unregisterResult = E_FAIL;
    EXPECT_EQ(refused->PrepareToRelease(&result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(refused->Page()->Window(), nullptr);
    EXPECT_EQ(GUIClosedCount(), 0u);
}

TEST_F(FrameControl, ALanguageChangeRefreshesOnTheControlsThread)
{
    ASSERT_EQ(Init(), VARIANT_TRUE);
    // The label is read again from the DTM, so the new text has to be in place before the sink is
    // called. On the control's own thread the refresh is finished when the call returns.
    m_dtm->texts[30014] = L"Diagnoseübersicht";
    EXPECT_EQ(m_dtm->sink->OnLanguageChanged(), S_OK);
    EXPECT_EQ(m_control->guiEvents, 1);
    EXPECT_EQ(zv7::ui::DialogControlAs<QLabel>(m_control->Page()->Window(), 901)->text(), "Diagnoseübersicht");

    // A C++ exception must not leave a COM method, so the sink catches it and still answers S_OK.
    // The count reaches 2, which shows that the handler did run.
    m_control->throwOnGUIEvent = true;
    EXPECT_EQ(m_dtm->sink->OnLanguageChanged(), S_OK);
    EXPECT_EQ(m_control->guiEvents, 2);
    m_control->throwOnGUIEvent = false;

    // From a worker: answered at once, run by the control's thread's loop.
    HRESULT fromWorker = E_FAIL;
    CComPtr<IPQ_GUIEvent> sink = m_dtm->sink;
    // This thread waits in join and handles no events. If the sink waited for the control's thread
    // instead of queueing the refresh, both threads would block for good.
    std::thread worker([&] { fromWorker = sink->OnLanguageChanged(); });
    worker.join();
    EXPECT_EQ(fromWorker, S_OK);
    EXPECT_EQ(m_control->guiEvents, 2);
    QElapsedTimer waited;
    waited.start();
    // The queued refresh runs only when events are processed here. The ten-second bound turns a
    // lost event into a failed check instead of an endless loop.
    while (m_control->guiEvents < 3 && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_control->guiEvents, 3);
    EXPECT_EQ(m_control->guiEventThread, QThread::currentThreadId());
}

TEST_F(FrameControl, TheCloseRequestGoesToTheDtmOnce)
{
    ASSERT_EQ(Init(), VARIANT_TRUE);
    m_dtm->ClearLog();
    // The next tick reports a failed cyclic read. The control then passes text 30312 to the frame
    // as an error message and asks the DTM to close it.
    m_control->Page()->nextStatus = CYCLIC_READ_FAILED;
    m_dtm->texts[30312] = L"Reading failed";
    m_control->Tick();
    // A second request by hand, after the tick has already made one: the log still holds a single
    // closeGUI. It holds no CloseFunction either, as the page is closed by PrepareToRelease and
    // not by the request.
    m_control->closeControl();
    EXPECT_EQ(m_dtm->LogEntries(), (std::vector<std::string>{"closeGUI " + std::string(InvokeIdText)}));
    EXPECT_EQ(m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", "KPX1", {{"text", "Reading failed"}}}), 1u);
    EXPECT_FALSE(m_control->IsOpen());
}
