#include "dlgs/kpx/CKPXFrameCtrl.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <functional>

#include "platform/ui/BstrText.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Shell.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {CKPXFrameCtrl::TreeId, ControlKind::TreeView, 0, 62, 47, 246, Style::Hidden, nullptr},
    {CKPXFrameCtrl::HeaderId, ControlKind::ListView, 0, 0, 473, 50, Style::NoHeader | Style::NoScroll, nullptr},
    {CKPXFrameCtrl::LeftLogoId, ControlKind::Picture, 5, 7, 55, 36, Style::Notify, "343"},
    {CKPXFrameCtrl::RightLogoId, ControlKind::Picture, 426, 8, 42, 34, Style::Notify, "345"},
    {405, ControlKind::Static, 64, 10, 200, 10, 0, nullptr},
    {406, ControlKind::Static, 64, 22, 200, 10, 0, nullptr},
    {407, ControlKind::Static, 64, 34, 200, 10, 0, nullptr},
    {CKPXFrameCtrl::OkButton, ControlKind::PushButton, 260, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {CKPXFrameCtrl::CloseButton, ControlKind::PushButton, 320, 333, 55, 15, 0, nullptr},
    {CKPXFrameCtrl::ApplyButton, ControlKind::PushButton, 380, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {CKPXFrameCtrl::IconButton, ControlKind::PushButton, 135, 330, 17, 14, Style::Hidden, nullptr},
    {CKPXFrameCtrl::TipAnchorId, ControlKind::Static, 0, 0, 60, 10, Style::Hidden, "Tooltip"},
};
constexpr DialogTemplate ControlDialog{CKPXFrameCtrl::DialogId, 473, 353, Items};

// Right edges of the status bar's parts; the eighth reaches the border.
const std::vector<int> StatusParts{25, 50, 75, 100, 125, 150, 175, -1};
constexpr int ToolbarHeight = 26;
constexpr int TreeMargin = 2 * 4 + 16;
constexpr int PageAreaBottomMargin = 45;
constexpr int TreeImageChanged = 0;
constexpr int TreeImageNone = 1;
constexpr int LogoMargin = 10;

// The toolbar's buttons: command, tip text, standard picture; 0 is a separator.
struct ToolbarButton {
    int command;
    LONG tip;
    QStyle::StandardPixmap picture;
};
constexpr ToolbarButton ToolbarButtons[] = {
    {CKPXFrameCtrl::CommandUpload, 30321, QStyle::SP_ArrowUp},
    {CKPXFrameCtrl::CommandDownload, 30322, QStyle::SP_ArrowDown},
    {0, 0, QStyle::SP_CustomBase},
    {CKPXFrameCtrl::CommandOverview, 30000, QStyle::SP_ComputerIcon},
    {CKPXFrameCtrl::CommandSignals, 30010, QStyle::SP_FileDialogDetailedView},
    {0, 0, QStyle::SP_CustomBase},
    {CKPXFrameCtrl::CommandPrint, 30099, QStyle::SP_DialogSaveButton},
    {CKPXFrameCtrl::CommandHelp, 30320, QStyle::SP_DialogHelpButton},
    {0, 0, QStyle::SP_CustomBase},
    {CKPXFrameCtrl::CommandRedo, 30353, QStyle::SP_ArrowForward},
    {CKPXFrameCtrl::CommandUndo, 30354, QStyle::SP_ArrowBack},
};
constexpr LONG PrintPageText = 30342;
constexpr LONG ExportTip = 30341;
constexpr LONG PrintAllText = 30343;
// Texts of the logo links.
constexpr LONG LeftLinkText = 30348;
constexpr LONG RightLinkText = 30349;
// Questions of the transfers: text and title.
constexpr LONG UploadQuestion = 30339;
constexpr LONG UploadTitle = 30340;
constexpr LONG DownloadQuestion = 30337;
constexpr LONG DownloadTitle = 30338;
// AskUser: a question with yes and no, yes preset.
constexpr LONG KindQuestion = 2;
constexpr LONG ButtonsYesNo = 4;
constexpr LONG AnswerYes = 6;

// Hands a watched widget's events to the control.
class CEventHook : public QObject {
public:
    std::function<bool(QObject*, QEvent*)> onEvent;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        try {
            return onEvent && onEvent(watched, event);
        } catch (...) {
            return false;
        }
    }
};

}  // namespace

const std::array<CKPXFrameCtrl::Navigation, CKPXFrameCtrl::PageCount> CKPXFrameCtrl::Pages{{
    {1009, 30000, Strip::Close, false},
    {1001, 30010, Strip::Close, true},
    {CKPXParameterDlg::OnlineFunction, 30030, Strip::CloseApplyOk, true},
    {1004, 30040, Strip::Close, false},
    {1005, 30060, Strip::CloseOkIcon, false},
    {1006, 30070, Strip::CloseApplyOk, true},
    {1007, CConnectionDlg::CaptionText, Strip::Close, true},
    {1008, 30090, Strip::CloseOk, false},
    {1000, 30110, Strip::Close, false},
}};

CKPXFrameCtrl::CKPXFrameCtrl()
    : m_overview(&LangResources(), nullptr),
      m_signals(&LangResources(), nullptr),
      m_parameter(&LangResources(), nullptr),
      m_hartList(&LangResources(), nullptr),
      m_im(&LangResources(), nullptr),
      m_comment(&LangResources(), nullptr),
      m_connection(&LangResources(), nullptr),
      m_labels(&LangResources(), nullptr),
      m_about(&LangResources(), nullptr, CAboutDlg::CentralModuleTitle)
{
    m_timer.setInterval(TimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    for (CPQDialogBase* page :
         {static_cast<CPQDialogBase*>(&m_signals), static_cast<CPQDialogBase*>(&m_parameter),
          static_cast<CPQDialogBase*>(&m_comment)})
        QObject::connect(page, &CPQDialogBase::undoRedoStateChanged,
                         [this](bool undo, bool redo) { EnableUndoRedo(undo, redo); });
}

CKPXFrameCtrl::~CKPXFrameCtrl()
{
    m_timer.stop();
    m_events.reset();
    delete m_top.data();
}

CPQDialogBase* CKPXFrameCtrl::Page(int index)
{
    CPQDialogBase* pages[PageCount] = {&m_overview, &m_signals, &m_parameter, &m_hartList, &m_im,
                                       &m_comment,  &m_connection, &m_labels, &m_about};
    return index >= 0 && index < PageCount ? pages[index] : nullptr;
}

int CKPXFrameCtrl::PageIndex(LONG functionId)
{
    if (functionId == CKPXParameterDlg::OfflineFunction)
        functionId = CKPXParameterDlg::OnlineFunction;
    for (int i = 0; i < PageCount; ++i)
        if (Pages[static_cast<std::size_t>(i)].function == functionId)
            return i;
    return -1;
}

HRESULT CKPXFrameCtrl::CreateControlWindow(QWidget* parent, QWidget** top)
{
    if (top == nullptr)
        return E_POINTER;
    if (m_top)
        return E_UNEXPECTED;
    try {
        m_top = CreateDialog(ControlDialog, parent);
        m_statusBar = new CStatusBar(m_top);
        m_statusBar->setObjectName(QStringLiteral("statusbar"));
        m_statusBar->hide();
        m_link = std::make_unique<CPQDialogBasicFunctions>(m_top, &LangResources(), m_statusBar);
        m_buttons = std::make_unique<CActionArea>(m_top, m_link.get());
        m_tip = std::make_unique<CToolTip>(m_top);
        m_overview.Link().SetStatusBar(m_statusBar);
        m_signals.Link().SetStatusBar(m_statusBar);
        m_hartList.Link().SetStatusBar(m_statusBar);
        m_im.Link().SetStatusBar(m_statusBar);
        m_labels.Link().SetStatusBar(m_statusBar);
        m_parameter.Link().SetStatusBar(m_statusBar);
        m_comment.Link().SetStatusBar(m_statusBar);
        m_connection.Link().SetStatusBar(m_statusBar);
        m_about.Link().SetStatusBar(m_statusBar);
        m_tree = DialogControlAs<CTreeView>(m_top, TreeId);
        m_header = DialogControlAs<CListView>(m_top, HeaderId);

        auto hook = std::make_unique<CEventHook>();
        hook->onEvent = [this](QObject* watched, QEvent* event) {
            if (watched == m_top && event->type() == QEvent::Resize) {
                const QSize size = static_cast<QResizeEvent*>(event)->size();
                OnSize(size.width(), size.height());
                return false;
            }
            if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton*>(watched) != nullptr)
                return OnToolTip(watched, event);
            if (event->type() == QEvent::MouseMove)
                return OnListHover(watched, event);
            return false;
        };
        m_events = std::move(hook);
        m_top->installEventFilter(m_events.get());
        for (int id : {OkButton, CloseButton, ApplyButton, IconButton})
            if (auto* button = DialogControlAs<QPushButton>(m_top, id))
                QObject::connect(button, &QPushButton::clicked, [this, id] { OnCommand(id); });
        for (int id : {LeftLogoId, RightLogoId})
            if (auto* logo = DialogControlAs<CPicture>(m_top, id))
                QObject::connect(logo, &CPicture::clicked, [this, id] { OnLogo(id); });
        *top = m_top;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

bool CKPXFrameCtrl::OpenFunction(LONG functionId)
{
    try {
        if (!m_top)
            return false;
        CComPtr<IDtm> dtm = Dtm();
        for (int i = 0; i < PageCount; ++i)
            Page(i)->SetDtm(dtm);
        if (!m_link->Attach(dtm))
            return false;
        // The status of the function asked for until a page is shown.
        m_link->SetFunctionId(functionId);
        for (int i = 0; i < PageCount; ++i)
            Page(i)->Create(m_top);
        // The pages' lists tell their hover tips through the control.
        for (const auto& [page, id] : {std::pair{Page(1), CKPXSignalDiagnoseDlg::SignalListId},
                                       std::pair{Page(1), CKPXSignalDiagnoseDlg::DiagnosisListId},
                                       std::pair{Page(2), CKPXParameterDlg::ListId}})
            if (auto* list = DialogControlAs<CListView>(page->Window(), id)) {
                list->setMouseTracking(true);
                list->viewport()->installEventFilter(m_events.get());
            }
        if (!StartUp())
            return false;
        m_tip->Attach(TipAnchorId);
        if (PageIndex(functionId) < 0)
            return false;
        SelectFunction(functionId);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXFrameCtrl::StartUp()
{
    if (!CreateStatusBar() || !CreateHeader()) {
        Fail(TextReadFailed);
        return false;
    }
    CreateToolbar();
    BuildTree();
    m_timer.start();
    OnSize(m_top->width(), m_top->height());
    return true;
}

bool CKPXFrameCtrl::CreateStatusBar()
{
    m_statusBar->SetParts(StatusParts);
    m_statusBar->setGeometry(0, m_top->height() - CStatusBar::Height, m_top->width(), CStatusBar::Height);
    m_statusBar->show();
    return m_link->UpdateStatusBar(m_link->GetFunctionId()) == CPQDialogBasicFunctions::StatusShown;
}

bool CKPXFrameCtrl::CreateHeader()
{
    if (m_header) {
        QPalette palette = m_header->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Window, Qt::white);
        m_header->setPalette(palette);
    }
    for (int id : {405, 406, 407})
        if (auto* text = DialogControlAs<QLabel>(m_top, id)) {
            text->setAutoFillBackground(true);
            QPalette palette = text->palette();
            palette.setColor(QPalette::Window, Qt::white);
            palette.setColor(QPalette::WindowText, Qt::black);
            text->setPalette(palette);
        }
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    T_IF_DEVICE_INFO info{0, nullptr, nullptr, nullptr};
    const HRESULT hr = properties ? properties->getDeviceInfo(&info) : E_FAIL;
    if (hr == S_OK) {
        m_link->SetItemText(405, ToQString(info.moduleType));
        m_link->SetItemText(406, ToQString(info.moduleName));
        m_link->SetItemText(407, ToQString(info.variant));
        m_linksEnabled = info.flag != 0;
    }
    SysFreeString(info.moduleType);
    SysFreeString(info.moduleName);
    SysFreeString(info.variant);
    for (int id : {LeftLogoId, RightLogoId})
        if (QWidget* logo = DialogControl(m_top, id))
            logo->setCursor(m_linksEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return hr == S_OK;
}

void CKPXFrameCtrl::CreateToolbar()
{
    m_toolbar = new QToolBar(m_top);
    m_toolbar->setObjectName(QString::number(ToolbarId));
    m_toolbar->setIconSize(QSize(16, 16));
    for (const ToolbarButton& entry : ToolbarButtons) {
        if (entry.command == 0) {
            m_toolbar->addSeparator();
            continue;
        }
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QString::number(entry.command));
        button->setIcon(m_top->style()->standardIcon(entry.picture));
        button->setAutoRaise(true);
        const int command = entry.command;
        QObject::connect(button, &QToolButton::clicked, [this, command] { OnCommand(command); });
        button->installEventFilter(m_events.get());
        if (command == CommandPrint) {
            m_printMenu = new QMenu(button);
            QObject::connect(m_printMenu, &QMenu::aboutToShow, [this] { PrintMenu(); });
            button->setMenu(m_printMenu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // Undo and redo wait for a page to offer them.
        if (command == CommandRedo || command == CommandUndo)
            button->setEnabled(false);
        m_toolbar->addWidget(button);
    }
    m_toolbar->show();
}

QMenu* CKPXFrameCtrl::PrintMenu()
{
    if (m_printMenu == nullptr)
        return nullptr;
    m_printMenu->clear();
    m_printMenu->addSeparator();
    for (const auto& [command, text] : {std::pair{CommandPrintPage, PrintPageText}, std::pair{CommandPrintAll, PrintAllText}}) {
        QAction* action = m_printMenu->addAction(m_link->GetText(text, QString()));
        action->setObjectName(QString::number(command));
        const int id = command;
        QObject::connect(action, &QAction::triggered, [this, id] { OnCommand(id); });
    }
    return m_printMenu;
}

QToolButton* CKPXFrameCtrl::ToolButton(int command) const
{
    return m_toolbar ? m_toolbar->findChild<QToolButton*>(QString::number(command)) : nullptr;
}

QString CKPXFrameCtrl::TreeText(int index)
{
    const LONG id = Pages[static_cast<std::size_t>(index)].treeText;
    QString text = m_link->GetText(id, QString());
    // The terminal page's item names the module kind as its caption does.
    if (id == CConnectionDlg::CaptionText)
        text.replace(QStringLiteral("%s"), QStringLiteral("KPX"));
    return text;
}

void CKPXFrameCtrl::BuildTree()
{
    if (!m_tree)
        return;
    m_tree->SetImageList({QIcon(QStringLiteral(":/271.svg")), QIcon()});
    m_tree->DeleteAllItems();
    int width = 0;
    for (int i = 0; i < PageCount; ++i) {
        m_items[static_cast<std::size_t>(i)] = m_tree->InsertItem(nullptr, TreeText(i), TreeImageNone);
        width = std::max(width, m_tree->fontMetrics().horizontalAdvance(TreeText(i)));
    }
    m_tree->resize(width + m_tree->indentation() + TreeMargin, m_tree->height());
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnTreeSelChanged(item); });
    m_tree->show();
    LayoutTree();
}

void CKPXFrameCtrl::SelectFunction(LONG functionId)
{
    const int index = PageIndex(functionId);
    if (m_tree && index >= 0)
        m_tree->setCurrentItem(m_items[static_cast<std::size_t>(index)]);
}

void CKPXFrameCtrl::OnTreeSelChanged(QTreeWidgetItem* item)
{
    try {
        const auto found = std::find(m_items.begin(), m_items.end(), item);
        if (item == nullptr || found == m_items.end())
            return;
        LONG function = Pages[static_cast<std::size_t>(found - m_items.begin())].function;
        if (function == CKPXParameterDlg::OnlineFunction && m_link->IsPrimaryStateZero())
            function = CKPXParameterDlg::OfflineFunction;
        ShowPage(function);
    } catch (...) {
    }
}

QRect CKPXFrameCtrl::GetPageRect() const
{
    const int left = m_tree ? m_tree->geometry().right() + 1 : 0;
    const int top = m_toolbar ? m_toolbar->geometry().bottom() + 1 : 0;
    const int statusTop = m_statusBar ? m_statusBar->y() : m_top->height();
    return QRect(left, top, m_top->width() - left, statusTop - top - PageAreaBottomMargin);
}

bool CKPXFrameCtrl::ShowPage(LONG functionId)
{
    const int index = PageIndex(functionId);
    m_link->SetFunctionId(functionId);
    HidePage();
    if (index < 0) {
        m_top->update();
        return false;
    }
    const Navigation& navigation = Pages[static_cast<std::size_t>(index)];
    CPQDialogBase* page = Page(index);
    // Only the OK that started a write closes the control.
    m_closeAfterWrite = false;
    page->Activate();
    switch (navigation.strip) {
    case Strip::Close: m_buttons->SetOneButton(CloseButton); break;
    case Strip::CloseApplyOk: m_buttons->SetThreeButtons(CloseButton, ApplyButton, OkButton); break;
    case Strip::CloseOkIcon:
        m_buttons->SetButtonsWithIcon(CloseButton, OkButton, IconButton);
        // The export button's hover tip, in the language of the moment.
        if (auto* icon = DialogControlAs<QPushButton>(m_top, IconButton))
            icon->setToolTip(m_link->GetText(ExportTip, QString()));
        break;
    case Strip::CloseOk: m_buttons->SetTwoButtons(CloseButton, OkButton); break;
    }
    m_buttons->Layout(m_top->width(), m_top->height());
    if (navigation.strip == Strip::CloseApplyOk || navigation.strip == Strip::CloseOk)
        m_buttons->EnableButtons();
    PlacePage(index);
    if (QWidget* window = page->Window())
        window->show();
    m_visible = page;
    m_visibleIndex = index;
    if (m_tree)
        m_tree->SetItemImage(m_items[static_cast<std::size_t>(index)], TreeImageNone);
    return true;
}

void CKPXFrameCtrl::PlacePage(int index)
{
    QWidget* window = Page(index)->Window();
    if (window == nullptr)
        return;
    const QRect area = GetPageRect();
    window->move(area.topLeft());
    if (!Pages[static_cast<std::size_t>(index)].resized)
        return;
    window->resize(area.size());
    switch (index) {
    case 1: m_signals.Resize(area.width(), area.height()); break;
    case 2: m_parameter.Resize(area.width(), area.height()); break;
    case 5: m_comment.Resize(area.width(), area.height()); break;
    case 6: m_connection.Resize(area.width(), area.height()); break;
    default: break;
    }
}

void CKPXFrameCtrl::HidePage()
{
    if (m_visible == nullptr)
        return;
    if (m_tree && m_visibleIndex >= 0)
        m_tree->SetItemImage(m_items[static_cast<std::size_t>(m_visibleIndex)], TreeImageNone);
    if (QWidget* window = m_visible->Window())
        window->hide();
    m_visible->Deactivate();
}

void CKPXFrameCtrl::Tick()
{
    if (m_busy || !m_top)
        return;
    m_busy = true;
    try {
        BYTE changed = 0;
        const LONG status = CyclicRead(&changed);
        if (m_tip->GetRect().isValid() && !m_tip->GetRect().isEmpty())
            m_top->update();
        React(status);
        if (m_tree && m_tree->currentItem() != nullptr)
            m_tree->SetItemImage(m_tree->currentItem(), changed != 0 ? TreeImageChanged : TreeImageNone);
    } catch (...) {
    }
    m_busy = false;
}

LONG CKPXFrameCtrl::CyclicRead(BYTE* changed)
{
    LONG function = m_link->GetFunctionId();
    BYTE ignored = 0;
    switch (m_visibleIndex) {
    case 0: return m_overview.CyclicRead(function);
    case 1: return m_signals.CyclicRead(function);
    case 3: return m_hartList.CyclicRead(function);
    case 4: return m_im.CyclicRead(function);
    case 7: return m_labels.CyclicRead(function);
    case 2: {
        const LONG status = m_parameter.CyclicRead(&function, changed);
        m_link->SetFunctionId(function);
        return status;
    }
    case 5: return m_comment.CyclicRead(function, changed);
    case 6: return m_connection.CyclicRead(function, &ignored);
    case 8: return m_about.CyclicRead(function, &ignored);
    default: return CYCLIC_NOTHING_NEW;
    }
}

void CKPXFrameCtrl::React(LONG status)
{
    switch (status) {
    case CYCLIC_NEW_DATA:
        m_buttons->EnableButtons();
        if (m_closeAfterWrite)
            RequestClose();
        break;
    case CYCLIC_NEW_DATA_2: m_buttons->EnableButtons(); break;
    case CYCLIC_READ_FAILED:
        m_timer.stop();
        ShowText(TextReadFailed);
        break;
    case CYCLIC_CANNOT_GO_ON: Fail(TextWriteRefused); break;
    case CYCLIC_CANNOT_GO_ON_2: Fail(TextOffline); break;
    case CYCLIC_NOTHING_NEW: m_link->UpdateStatusBar(m_link->GetFunctionId()); break;
    default: break;
    }
}

void CKPXFrameCtrl::RequestClose()
{
    if (m_closing)
        return;
    m_closing = true;
    closeControl();
}

void CKPXFrameCtrl::Fail(LONG textId)
{
    m_timer.stop();
    ShowText(textId);
    RequestClose();
}

void CKPXFrameCtrl::ShowText(LONG textId)
{
    LangResources().ShowMessage(ToBstr(m_link->GetText(textId, QString())));
}

void CKPXFrameCtrl::OnCommand(int id)
{
    try {
        switch (id) {
        case OkButton: OnOk(); break;
        case ApplyButton: OnApply(); break;
        case IconButton: OnIconButton(); break;
        case CloseButton:
            if (!m_closing) {
                m_buttons->DisableButtons();
                RequestClose();
            }
            break;
        case CommandUpload: OnTransfer(true); break;
        case CommandDownload: OnTransfer(false); break;
        case CommandOverview: SelectFunction(1009); break;
        case CommandSignals: SelectFunction(1001); break;
        case CommandPrint:
        case CommandPrintPage: OnPrint(m_link->GetFunctionId()); break;
        case CommandPrintAll: OnPrint(PrintAllFunction); break;
        case CommandHelp: OnHelp(); break;
        case CommandRedo:
        case CommandUndo:
            if (m_visible == &m_parameter || m_visible == &m_comment) {
                if (id == CommandUndo)
                    m_visible->Undo();
                else
                    m_visible->Redo();
            }
            break;
        default: break;
        }
    } catch (...) {
    }
}

void CKPXFrameCtrl::OnOk()
{
    m_buttons->DisableButtons();
    // The identification page reads when OK is pressed; it writes nothing.
    if (m_visible != &m_im)
        m_closeAfterWrite = true;
    if (m_visible == &m_parameter) {
        if (!m_parameter.StartWrite()) {
            m_buttons->EnableButtons();
            m_timer.stop();
            RequestClose();
        }
    } else if (m_visible == &m_comment) {
        m_comment.RequestWrite();
    } else if (m_visible == &m_labels) {
        // A job that could not start leaves the page as it was: the user
        // may choose another printer.
        m_busy = true;
        const bool printed = m_labels.PrintLabels();
        m_busy = false;
        if (!printed) {
            m_closeAfterWrite = false;
            m_buttons->EnableButtons();
        }
    } else if (m_visible == &m_im) {
        m_buttons->DisableButtons();
        m_im.StartRead();
    }
}

void CKPXFrameCtrl::OnIconButton()
{
    if (m_visible != &m_im)
        return;
    // No tick may clear the table under the export.
    m_busy = true;
    m_im.ExportCsv();
    m_busy = false;
}

void CKPXFrameCtrl::OnApply()
{
    m_buttons->DisableButtons();
    m_closeAfterWrite = false;
    if (m_visible == &m_parameter) {
        if (!m_parameter.StartWrite()) {
            m_buttons->EnableButtons();
            m_parameter.m_state = CKPXParameterDlg::StateIdle;
        }
    } else if (m_visible == &m_comment) {
        m_comment.RequestWrite();
    }
}

void CKPXFrameCtrl::OnTransfer(bool upload)
{
    LONG answer = AnswerYes;
    m_busy = true;
    const bool asked = LangResources().AskUser(
        KindQuestion, ButtonsYesNo, &answer, ToBstr(m_link->GetText(upload ? UploadQuestion : DownloadQuestion, QString())),
        ToBstr(m_link->GetText(upload ? UploadTitle : DownloadTitle, QString())));
    m_busy = false;
    // A close that arrived while the question was open ends the command.
    if (m_closing || IsClosing() || !asked || answer != AnswerYes)
        return;
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = E_FAIL;
    if (properties)
        hr = upload ? properties->requestUpload(&accepted) : properties->requestDownload(&accepted);
    if (hr != S_OK)
        Fail(TextReadFailed);
    else if (accepted == VARIANT_FALSE)
        ShowText(upload ? TextUploadRefused : TextDownloadRefused);
}

void CKPXFrameCtrl::OnPrint(LONG functionId)
{
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    if (!properties || properties->invokeFunction(functionId) != S_OK)
        Fail(TextReadFailed);
}

void CKPXFrameCtrl::OnHelp()
{
    CComBSTR path;
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    if (!properties || properties->getHelpFile(&path) != S_OK)
        path.Empty();
    // The parameter page has one help topic, whether online or offline.
    LONG context = m_link->GetFunctionId();
    if (context == CKPXParameterDlg::OfflineFunction)
        context = CKPXParameterDlg::OnlineFunction;
    ShowHelp(ToQString(path), static_cast<quint32>(context));
}

void CKPXFrameCtrl::OnLogo(int id)
{
    if (!m_linksEnabled || m_closing)
        return;
    OpenUrl(m_link->GetText(id == LeftLogoId ? LeftLinkText : RightLinkText, QString()));
}

void CKPXFrameCtrl::EnableUndoRedo(bool undo, bool redo)
{
    if (QToolButton* button = ToolButton(CommandUndo))
        button->setEnabled(undo);
    if (QToolButton* button = ToolButton(CommandRedo))
        button->setEnabled(redo);
}

bool CKPXFrameCtrl::OnToolTip(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (m_closing || button == nullptr)
        return true;
    const int command = button->objectName().toInt();
    for (const ToolbarButton& entry : ToolbarButtons)
        if (entry.command == command) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_link->GetText(entry.tip, QString()),
                               button);
            return true;
        }
    return false;
}

bool CKPXFrameCtrl::OnListHover(QObject* watched, QEvent* event)
{
    if (m_closing)
        return false;
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* list = viewport != nullptr ? qobject_cast<CListView*>(viewport->parentWidget()) : nullptr;
    if (list == nullptr || m_visible == nullptr || !m_visible->Window())
        return false;
    const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
    const ListCell cell = list->HitTest(point);
    QString text;
    int anchor = 0;
    const int id = list->objectName().toInt();
    if (m_visible == &m_parameter && id == CKPXParameterDlg::ListId) {
        text = m_parameter.GetCellToolTip(cell.row, cell.column);
        anchor = CKPXParameterDlg::TipAnchorId;
    } else if (m_visible == &m_signals && id == CKPXSignalDiagnoseDlg::SignalListId) {
        text = m_signals.GetSignalToolTip(cell.row, cell.column);
        anchor = CKPXSignalDiagnoseDlg::TipAnchorId;
    } else if (m_visible == &m_signals && id == CKPXSignalDiagnoseDlg::DiagnosisListId) {
        text = m_signals.GetDiagnosisToolTip(cell.row, cell.column);
        anchor = CKPXSignalDiagnoseDlg::TipAnchorId;
    } else {
        return false;
    }
    if (cell.row < 0 || text.isEmpty()) {
        m_tip->Hide();
        return false;
    }
    const QPoint inControl = viewport->mapTo(m_top, point);
    const int treeRight = m_tree ? m_tree->geometry().right() : 0;
    const int toolbarBottom = m_toolbar ? m_toolbar->geometry().bottom() : 0;
    m_tip->ShowAt(cell.row, cell.column, inControl.x() - treeRight, inControl.y() - toolbarBottom, text,
                  DialogControlAs<QLabel>(m_visible->Window(), anchor));
    return false;
}

void CKPXFrameCtrl::OnSize(int width, int height)
{
    if (m_header)
        m_header->resize(width, m_header->height());
    if (m_toolbar && m_header)
        m_toolbar->setGeometry(m_toolbar->x(), m_header->geometry().bottom() + 1, width, ToolbarHeight);
    if (QWidget* logo = DialogControl(m_top, RightLogoId))
        logo->move(width - logo->width() - LogoMargin, logo->y());
    if (m_statusBar)
        m_statusBar->setGeometry(m_statusBar->x(), height - m_statusBar->height(), width, m_statusBar->height());
    LayoutTree();
    if (m_visible != nullptr && m_visibleIndex >= 0) {
        m_buttons->Layout(width, height);
        PlacePage(m_visibleIndex);
    }
    m_top->update();
}

void CKPXFrameCtrl::LayoutTree()
{
    if (!m_tree || !m_toolbar || !m_statusBar)
        return;
    const int top = m_toolbar->geometry().bottom() + 1;
    m_tree->setGeometry(m_tree->x(), top, m_tree->width(), m_statusBar->y() - top);
}

void CKPXFrameCtrl::OnGUIEvent()
{
    if (m_visible != nullptr)
        m_visible->Refresh();
    m_link->ShowActivity();
    for (int i = 0; i < PageCount; ++i)
        if (m_items[static_cast<std::size_t>(i)] != nullptr)
            m_items[static_cast<std::size_t>(i)]->setText(0, TreeText(i));
    m_buttons->UpdateTexts();
}

bool CKPXFrameCtrl::CloseFunction()
{
    m_closing = true;
    if (!m_top)
        return true;
    m_timer.stop();
    HidePage();
    m_visible = nullptr;
    m_visibleIndex = -1;
    for (int i = 0; i < PageCount; ++i)
        Page(i)->DestroyWindow();
    return true;
}
