// A frame control for the framework's tests, before the real controls: a
// control dialog with the button strip, tip static, tree and status bar,
// one page for function 1009 that shows one text of the DTM, and the shared
// pages a test hosts under further function ids. Its own
// steps go to the fake DTM's log ("OpenFunction 1009", "CloseFunction",
// "OnGUIEvent"), so a test reads one sequence of control and DTM calls.
#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "dlgs/CActionArea.h"
#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/CPQFDTDialogBase.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"

namespace zv7::ui {
class CStatusBar;
}

namespace dlgstest {

// The page: caption 901 with text 30014, edit 902.
class CTestPage : public CPQDialogBase {
public:
    static constexpr int Caption = 901;
    static constexpr LONG CaptionText = 30014;

    CTestPage(CGUILangResources* lang, QWidget* statusOwner);
    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;
    // The page's timer step; the status it answers is the test's.
    LONG CyclicRead(LONG functionId, BYTE* modified);

    CPQDialogBasicFunctions& Link() { return m_link; }
    LONG nextStatus = CYCLIC_NOTHING_NEW;
    int refreshes = 0;

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override { m_link.SetOwner(Window()); }

private:
    CPQDialogBasicFunctions m_link;
};

class CTestFrameCtrl : public T_FrameControl<CTestFrameCtrl> {
public:
    static constexpr LONG ServedFunction = 1009;

    // A shared page under a function id, with its timer step. The page is
    // made at OpenFunction, with the control's language services and status
    // bar.
    struct HostedPage {
        std::function<std::unique_ptr<CPQDialogBase>(CGUILangResources*, zv7::ui::CStatusBar*)> make;
        std::function<LONG(CPQDialogBase&, LONG functionId, BYTE* modified)> cyclicRead;
    };

    CTestFrameCtrl();
    ~CTestFrameCtrl() override;

    void Host(LONG functionId, HostedPage page) { m_hosted[functionId] = std::move(page); }
    // The hosted page that is open, null before.
    CPQDialogBase* Hosted() const { return m_hostedPage.get(); }

    // IWidgetControl
    HRESULT CreateControlWindow(QWidget* parent, QWidget** top) override;

    // One step of the control's timer (the tests call it for time).
    void Tick();

    // Where the control logs its own steps (the fake DTM's log); may be null.
    FakeBrenkDtm* log = nullptr;
    bool throwOnGUIEvent = false;
    int guiEvents = 0;
    Qt::HANDLE guiEventThread = nullptr;

    QWidget* Top() const { return m_top; }
    CTestPage* Page() const { return m_page.get(); }
    zv7::ui::CStatusBar* StatusBar() const { return m_statusBar; }
    CPQDialogBasicFunctions& Link() { return *m_link; }
    CActionArea& Buttons() { return *m_buttons; }

protected:
    bool OpenFunction(LONG functionId) override;
    bool CloseFunction() override;
    void OnGUIEvent() override;

private:
    bool OpenHosted(LONG functionId);
    void Log(const std::string& entry)
    {
        if (log)
            log->Log(entry);
    }

    QPointer<QWidget> m_top;
    zv7::ui::CStatusBar* m_statusBar = nullptr;
    std::unique_ptr<CPQDialogBasicFunctions> m_link;
    std::unique_ptr<CActionArea> m_buttons;
    std::unique_ptr<CTestPage> m_page;
    std::map<LONG, HostedPage> m_hosted;
    std::unique_ptr<CPQDialogBase> m_hostedPage;
    HostedPage* m_open = nullptr;
    QTimer m_timer;
    bool m_inTick = false;
};

}  // namespace dlgstest
