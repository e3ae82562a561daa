#include "dlgs/tests/support/CTestFrameCtrl.h"

#include <QThread>

#include <stdexcept>

#include "platform/ui/BstrText.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace dlgstest {

namespace {

constexpr DialogItem ControlItems[] = {
    {408, ControlKind::TreeView, 0, 0, 47, 200, 0, nullptr},
    {252, ControlKind::PushButton, 260, 200, 55, 15, Style::Hidden, nullptr},
    {253, ControlKind::PushButton, 320, 200, 55, 15, 0, nullptr},
    {229, ControlKind::PushButton, 380, 200, 55, 15, Style::Hidden, nullptr},
    {272, ControlKind::PushButton, 135, 200, 17, 14, Style::Hidden, nullptr},
    {413, ControlKind::Static, 0, 0, 10, 10, Style::Hidden, nullptr},
};
constexpr DialogTemplate ControlDialog{347, 473, 240, ControlItems};

constexpr DialogItem PageItems[] = {
    {901, ControlKind::Static, 5, 5, 200, 10, Style::Caption, "Diagnosis"},
    {902, ControlKind::Edit, 5, 20, 100, 12, 0, nullptr},
};
constexpr DialogTemplate PageDialog{900, 300, 150, PageItems};

}  // namespace

CTestPage::CTestPage(CGUILangResources* lang, QWidget* statusOwner) : CPQDialogBase(lang), m_link(statusOwner, lang) { }

const DialogTemplate& CTestPage::Template() const
{
    return PageDialog;
}

bool CTestPage::Activate()
{
    CComPtr<IDtm> dtm = GetDtm();
    if (!m_link.Attach(dtm) || !m_link.LockDataSet())
        return false;
    m_state = 0;
    Refresh();
    return true;
}

bool CTestPage::Deactivate()
{
    m_link.UnlockDataSet();
    m_link.Detach();
    return true;
}

void CTestPage::Refresh()
{
    ++refreshes;
    m_link.SetItemText(Caption, m_link.GetText(CaptionText, QStringLiteral("Diagnosis")));
}

LONG CTestPage::CyclicRead(LONG, BYTE* modified)
{
    if (modified)
        *modified = m_link.SelectSignals() ? 1 : 0;
    return nextStatus;
}

CTestFrameCtrl::CTestFrameCtrl()
{
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

CTestFrameCtrl::~CTestFrameCtrl()
{
    m_page.reset();
    m_hostedPage.reset();
    delete m_top.data();
}

HRESULT CTestFrameCtrl::CreateControlWindow(QWidget* parent, QWidget** top)
{
    if (top == nullptr)
        return E_POINTER;
    if (m_top)
        return E_UNEXPECTED;
    m_top = CreateDialog(ControlDialog, parent);
    m_statusBar = new CStatusBar(m_top);
    m_statusBar->setObjectName(QStringLiteral("statusbar"));
    m_statusBar->SetParts({100, 200, 300, 350, 400, 450, -1});
    m_statusBar->setGeometry(0, m_top->height() - CStatusBar::Height, m_top->width(), CStatusBar::Height);
    m_link = std::make_unique<CPQDialogBasicFunctions>(m_top, &LangResources(), m_statusBar);
    m_buttons = std::make_unique<CActionArea>(m_top, m_link.get());
    *top = m_top;
    return S_OK;
}

bool CTestFrameCtrl::OpenFunction(LONG functionId)
{
    Log("OpenFunction " + std::to_string(functionId));
    if (m_hosted.count(functionId) != 0 && m_top)
        return OpenHosted(functionId);
    if (functionId != ServedFunction || !m_top)
        return false;
    m_link->Attach(Dtm());
    m_link->SetFunctionId(functionId);
    m_page = std::make_unique<CTestPage>(&LangResources(), m_top);
    m_page->Link().SetStatusBar(m_statusBar);
    m_page->SetDtm(Dtm());
    m_page->Create(m_top);
    if (!m_page->Activate())
        return false;
    m_page->Window()->move(60, 0);
    m_page->Window()->show();
    m_buttons->SetOneButton(253);
    m_timer.start();
    return true;
}

bool CTestFrameCtrl::OpenHosted(LONG functionId)
{
    m_link->Attach(Dtm());
    m_link->SetFunctionId(functionId);
    m_open = &m_hosted[functionId];
    m_hostedPage = m_open->make(&LangResources(), m_statusBar);
    m_hostedPage->SetDtm(Dtm());
    m_hostedPage->Create(m_top);
    if (!m_hostedPage->Activate())
        return false;
    m_hostedPage->Window()->move(60, 0);
    m_hostedPage->Window()->show();
    m_timer.start();
    return true;
}

bool CTestFrameCtrl::CloseFunction()
{
    Log("CloseFunction");
    m_timer.stop();
    if (m_hostedPage) {
        m_hostedPage->Deactivate();
        m_hostedPage->DestroyWindow();
    }
    if (m_page) {
        m_page->Deactivate();
        m_page->DestroyWindow();
    }
    return true;
}

void CTestFrameCtrl::OnGUIEvent()
{
    Log("OnGUIEvent");
    guiEventThread = QThread::currentThreadId();
    ++guiEvents;
    if (throwOnGUIEvent)
        throw std::runtime_error("refresh failed");
    if (m_page && m_page->Window())
        m_page->Refresh();
    m_link->ShowActivity();
    m_buttons->UpdateTexts();
}

void CTestFrameCtrl::Tick()
{
    const bool hosted = m_hostedPage && m_hostedPage->Window();
    if (m_inTick || (!hosted && (!m_page || !m_page->Window())))
        return;
    m_inTick = true;
    BYTE modified = 0;
    const LONG status = hosted ? m_open->cyclicRead(*m_hostedPage, m_link->GetFunctionId(), &modified)
                               : m_page->CyclicRead(m_link->GetFunctionId(), &modified);
    if (status == CYCLIC_NOTHING_NEW) {
        m_link->UpdateStatusBar(m_link->GetFunctionId());
    } else if (status == CYCLIC_NEW_DATA || status == CYCLIC_NEW_DATA_2) {
        m_buttons->EnableButtons();
    } else if (status >= CYCLIC_READ_FAILED && status <= CYCLIC_CANNOT_GO_ON_2) {
        m_timer.stop();
        if (status == CYCLIC_READ_FAILED)
            LangResources().ShowMessage(ToBstr(m_link->GetText(CPQDialogBasicFunctions::TextReadFailed, QString())));
        closeControl();
    }
    m_inTick = false;
}

}  // namespace dlgstest
