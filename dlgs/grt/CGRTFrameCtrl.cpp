#include "dlgs/grt/CGRTFrameCtrl.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLoggingCategory>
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

Q_LOGGING_CATEGORY(grtControlLog, "zv7.grt.control")

namespace {

constexpr DialogItem Items[] = {
    {CGRTFrameCtrl::TreeId, ControlKind::TreeView, 0, 62, 47, 246, Style::Hidden, nullptr},
    {CGRTFrameCtrl::HeaderId, ControlKind::ListView, 0, 0, 473, 50, Style::NoHeader | Style::NoScroll, nullptr},
    {CGRTFrameCtrl::LeftLogoId, ControlKind::Picture, 5, 7, 55, 36, Style::Notify, "343"},
    {CGRTFrameCtrl::RightLogoId, ControlKind::Picture, 426, 8, 42, 34, Style::Notify, "345"},
    {405, ControlKind::Static, 64, 10, 200, 10, 0, nullptr},
    {406, ControlKind::Static, 64, 22, 200, 10, 0, nullptr},
    {407, ControlKind::Static, 64, 34, 200, 10, 0, nullptr},
    {CGRTFrameCtrl::OkButton, ControlKind::PushButton, 260, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {CGRTFrameCtrl::CloseButton, ControlKind::PushButton, 320, 333, 55, 15, 0, nullptr},
    {CGRTFrameCtrl::ApplyButton, ControlKind::PushButton, 380, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {CGRTFrameCtrl::IconButton, ControlKind::PushButton, 135, 330, 17, 14, Style::Hidden, nullptr},
    {CGRTFrameCtrl::TipAnchorId, ControlKind::Static, 0, 0, 60, 10, Style::Hidden, "Tooltip"},
};
constexpr DialogTemplate ControlDialog{CGRTFrameCtrl::DialogId, 473, 353, Items};

// Right edges of the status bar's parts; the eighth reaches the border.
const std::vector<int> StatusParts{25, 50, 75, 100, 125, 150, 175, -1};
constexpr int ToolbarHeight = 26;
constexpr int FrameWidth = 4;
constexpr int TreeExtra = 16;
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
    {CGRTFrameCtrl::CommandSignals, 30200, QStyle::SP_FileDialogDetailedView},
    {0, 0, QStyle::SP_CustomBase},
    {CGRTFrameCtrl::CommandPrintPage, 30099, QStyle::SP_DialogSaveButton},
    {CGRTFrameCtrl::CommandHelp, 30320, QStyle::SP_DialogHelpButton},
    {0, 0, QStyle::SP_CustomBase},
    {CGRTFrameCtrl::CommandRedo, 30353, QStyle::SP_ArrowForward},
    {CGRTFrameCtrl::CommandUndo, 30354, QStyle::SP_ArrowBack},
};
constexpr LONG PrintPageText = 30342;
constexpr LONG PrintAllText = 30343;
// Texts of the logo links.
constexpr LONG LeftLinkText = 30348;
constexpr LONG RightLinkText = 30349;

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

CGRTFrameCtrl::CGRTFrameCtrl()
    : m_about(&LangResources(), nullptr, CAboutDlg::IoModuleTitle),
      m_parameter(&LangResources(), nullptr),
      m_connection(&LangResources(), nullptr),
      m_im(&LangResources(), nullptr),
      m_comment(&LangResources(), nullptr),
      m_signals(&LangResources(), nullptr),
      m_signal(&LangResources(), nullptr)
{
    m_timer.setInterval(TimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    for (CPQDialogBase* page : {static_cast<CPQDialogBase*>(&m_parameter), static_cast<CPQDialogBase*>(&m_comment),
                                static_cast<CPQDialogBase*>(&m_signal)})
        QObject::connect(page, &CPQDialogBase::undoRedoStateChanged,
                         [this](bool undo, bool redo) { EnableUndoRedo(undo, redo); });
    m_parameter.isClosing = [this] { return m_closing || IsClosing(); };
}

CGRTFrameCtrl::~CGRTFrameCtrl()
{
    m_timer.stop();
    m_events.reset();
    delete m_top.data();
}

HRESULT CGRTFrameCtrl::CreateControlWindow(QWidget* parent, QWidget** top)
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
        m_about.Link().SetStatusBar(m_statusBar);
        m_parameter.Link().SetStatusBar(m_statusBar);
        m_connection.Link().SetStatusBar(m_statusBar);
        m_im.Link().SetStatusBar(m_statusBar);
        m_comment.Link().SetStatusBar(m_statusBar);
        m_signals.Link().SetStatusBar(m_statusBar);
        m_signal.Link().SetStatusBar(m_statusBar);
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
        for (int id : {OkButton, CloseButton, ApplyButton})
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

bool CGRTFrameCtrl::OpenFunction(LONG functionId)
{
    try {
        if (!m_top)
            return false;
        CComPtr<IDtm> dtm = Dtm();
        CPQDialogBase* pages[] = {&m_about, &m_connection, &m_im, &m_comment, &m_signals, &m_signal, &m_parameter};
        for (CPQDialogBase* page : pages)
            page->SetDtm(dtm);
        if (!m_link->Attach(dtm))
            return false;
        // The status of the function asked for until a page is shown.
        m_link->SetFunctionId(functionId);
        for (CPQDialogBase* page : pages)
            page->Create(m_top);
        // The pages' lists tell their hover tips through the control.
        for (const auto& [page, id] : {std::pair<CPQDialogBase*, int>{&m_parameter, CGRTParameterDlg::ParameterListId},
                                       {&m_parameter, CGRTParameterDlg::SignalListId},
                                       {&m_signals, CGRTSignalDiagnoseDlg::SignalListId},
                                       {&m_signals, CGRTSignalDiagnoseDlg::DiagnosisListId},
                                       {&m_signal, CSignalDlg::SignalListId},
                                       {&m_signal, CSignalDlg::ParameterListId}})
            if (auto* list = DialogControlAs<CListView>(page->Window(), id)) {
                list->setMouseTracking(true);
                list->viewport()->installEventFilter(m_events.get());
            }
        if (!StartUp())
            return false;
        m_tip->Attach(TipAnchorId);
        SelectFunction(functionId);
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTFrameCtrl::StartUp()
{
    if (!CreateHeader() || !CreateStatusBar()) {
        Fail(TextReadFailed);
        return false;
    }
    CreateToolbar();
    BuildTree();
    m_timer.start();
    OnSize(m_top->width(), m_top->height());
    return true;
}

bool CGRTFrameCtrl::CreateStatusBar()
{
    m_statusBar->SetParts(StatusParts);
    m_statusBar->setGeometry(0, m_top->height() - CStatusBar::Height, m_top->width(), CStatusBar::Height);
    m_statusBar->show();
    return m_link->UpdateStatusBar(m_link->GetFunctionId()) == CPQDialogBasicFunctions::StatusShown;
}

bool CGRTFrameCtrl::CreateHeader()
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
        m_linksEnabled = info.flag == 1;
    }
    SysFreeString(info.moduleType);
    SysFreeString(info.moduleName);
    SysFreeString(info.variant);
    for (int id : {LeftLogoId, RightLogoId})
        if (QWidget* logo = DialogControl(m_top, id))
            logo->setCursor(m_linksEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return hr == S_OK;
}

void CGRTFrameCtrl::CreateToolbar()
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
        if (command == CommandPrintPage) {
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

QMenu* CGRTFrameCtrl::PrintMenu()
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

QToolButton* CGRTFrameCtrl::ToolButton(int command) const
{
    return m_toolbar ? m_toolbar->findChild<QToolButton*>(QString::number(command)) : nullptr;
}

QString CGRTFrameCtrl::ItemText(int item)
{
    const LONG id = ItemTexts[static_cast<std::size_t>(item)];
    QString text = m_link->GetText(id, QString());
    // The terminal page's item names the module kind as its caption does.
    if (id == CConnectionDlg::CaptionText)
        text.replace(QStringLiteral("%s"), QStringLiteral("GRT"));
    return text;
}

void CGRTFrameCtrl::ReadSignalItems()
{
    m_signalItems.clear();
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    if (!properties)
        return;
    int skipped = 0;
    for (BYTE first = 1;; first = 0) {
        T_IF_SIGNAL_ITEM item{0, 0, nullptr};
        const HRESULT hr = properties->getSignalItem(first, &item);
        const QString name = ToQString(item.name);
        SysFreeString(item.name);
        if (hr != S_OK || item.valid == 0)
            break;
        // The tree and the function ids hold a fixed number of signals.
        if (m_signalItems.size() >= static_cast<std::size_t>(MaxSignalItems)) {
            ++skipped;
            continue;
        }
        m_signalItems.push_back({item.number, name});
    }
    if (skipped > 0)
        qCWarning(grtControlLog, "the module names %d signals more than the tree holds (%d); they are not shown",
                  skipped, MaxSignalItems);
}

void CGRTFrameCtrl::InsertSignalItems(bool shorten)
{
    m_signalTreeItems.fill(nullptr);
    for (std::size_t i = 0; i < m_signalItems.size(); ++i) {
        QString text = m_signalItems[i].name;
        if (shorten && text.size() > SignalNameMax)
            text = text.left(SignalNameMax) + QLatin1Char('~');
        QTreeWidgetItem* item = m_tree->InsertItem(m_items[ItemParameters], text, TreeImageNone);
        if (!shorten)
            m_tree->SetCut(item, true);
        m_signalTreeItems[i] = item;
    }
}

void CGRTFrameCtrl::FitTree(int margin)
{
    // The tree is as wide as its widest item with the signals unfolded.
    int width = 0;
    const QFontMetrics metrics = m_tree->fontMetrics();
    for (int item = 0; item < ItemCount; ++item)
        if (m_items[static_cast<std::size_t>(item)] != nullptr)
            width = std::max(width, metrics.horizontalAdvance(m_items[static_cast<std::size_t>(item)]->text(0)));
    for (QTreeWidgetItem* item : m_signalTreeItems)
        if (item != nullptr)
            width = std::max(width, metrics.horizontalAdvance(item->text(0)) + m_tree->indentation());
    m_tree->resize(width + m_tree->indentation() + 2 * FrameWidth + margin, m_tree->height());
}

void CGRTFrameCtrl::BuildTree()
{
    if (!m_tree)
        return;
    m_tree->SetImageList({QIcon(QStringLiteral(":/271.svg")), QIcon()});
    m_tree->DeleteAllItems();
    m_items.fill(nullptr);
    m_items[ItemSignals] = m_tree->InsertItem(nullptr, ItemText(ItemSignals), TreeImageNone);
    m_items[ItemParameters] = m_tree->InsertItem(nullptr, ItemText(ItemParameters), TreeImageNone);
    ReadSignalItems();
    InsertSignalItems(true);
    for (int item = ItemIM; item < ItemCount; ++item)
        m_items[static_cast<std::size_t>(item)] = m_tree->InsertItem(nullptr, ItemText(item), TreeImageNone);
    FitTree(TreeExtra);
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnTreeSelChanged(item); });
    m_tree->show();
    LayoutTree();
}

void CGRTFrameCtrl::RebuildTree()
{
    if (!m_tree)
        return;
    // The signal items go without the selection moving to another page.
    const QSignalBlocker blocker(m_tree);
    for (QTreeWidgetItem*& item : m_signalTreeItems) {
        if (item == nullptr)
            break;
        if (m_tree->currentItem() == item)
            m_tree->setCurrentItem(m_items[ItemParameters]);
        delete item;
        item = nullptr;
    }
    ReadSignalItems();
    InsertSignalItems(false);
    FitTree(0);
    LayoutTree();
}

void CGRTFrameCtrl::SelectFunction(LONG functionId)
{
    if (m_tree == nullptr)
        return;
    if (QTreeWidgetItem* item = ItemOf(functionId))
        m_tree->setCurrentItem(item);
}

QTreeWidgetItem* CGRTFrameCtrl::ItemOf(LONG functionId) const
{
    switch (functionId) {
    case FunctionAbout: return m_items[ItemAbout];
    case FunctionSignals: return m_items[ItemSignals];
    case FunctionParametersOnline:
    case FunctionParameters: return m_items[ItemParameters];
    case FunctionIM: return m_items[ItemIM];
    case FunctionComment: return m_items[ItemComment];
    case FunctionTerminals: return m_items[ItemTerminals];
    default: break;
    }
    const LONG index = functionId - FunctionFirstSignal;
    if (index >= 0 && index < static_cast<LONG>(m_signalItems.size()))
        return m_signalTreeItems[static_cast<std::size_t>(index)];
    return nullptr;
}

void CGRTFrameCtrl::OnTreeSelChanged(QTreeWidgetItem* item)
{
    try {
        if (item == nullptr)
            return;
        LONG function = 0;
        const auto fixed = std::find(m_items.begin(), m_items.end(), item);
        const auto signal = std::find(m_signalTreeItems.begin(), m_signalTreeItems.end(), item);
        if (fixed != m_items.end()) {
            constexpr LONG functions[] = {FunctionSignals, FunctionParameters, FunctionIM,
                                          FunctionComment, FunctionTerminals,  FunctionAbout};
            function = functions[fixed - m_items.begin()];
            // The parameters page names its function by the connection.
            if (function == FunctionParameters && !m_link->IsPrimaryStateZero())
                function = FunctionParametersOnline;
        } else if (signal != m_signalTreeItems.end()) {
            function = FunctionFirstSignal + static_cast<LONG>(signal - m_signalTreeItems.begin());
        } else {
            return;
        }
        ShowPage(function);
    } catch (...) {
    }
}

CPQDialogBase* CGRTFrameCtrl::PageOf(LONG functionId)
{
    switch (functionId) {
    case FunctionAbout: return &m_about;
    case FunctionSignals: return &m_signals;
    case FunctionParametersOnline:
    case FunctionParameters: return &m_parameter;
    case FunctionIM: return &m_im;
    case FunctionComment: return &m_comment;
    case FunctionTerminals: return &m_connection;
    default: break;
    }
    const LONG index = functionId - FunctionFirstSignal;
    return index >= 0 && index < static_cast<LONG>(m_signalItems.size()) ? &m_signal : nullptr;
}

QRect CGRTFrameCtrl::GetPageRect() const
{
    const int left = m_tree ? m_tree->geometry().right() + 1 : 0;
    const int top = m_toolbar ? m_toolbar->geometry().bottom() + 1 : 0;
    const int statusTop = m_statusBar ? m_statusBar->y() : m_top->height();
    return QRect(left, top, m_top->width() - left, statusTop - top - PageAreaBottomMargin);
}

bool CGRTFrameCtrl::ShowPage(LONG functionId)
{
    m_link->SetFunctionId(functionId);
    HidePage();
    // Only the OK that started a write closes the control.
    m_closeAfterWrite = false;
    CPQDialogBase* page = PageOf(functionId);
    if (page == nullptr) {
        m_visible = nullptr;
        m_top->update();
        return false;
    }
    if (page == &m_parameter) {
        m_buttons->SetThreeButtons(CloseButton, ApplyButton, OkButton);
        // A parameter page that cannot lock the data set is shown, but the
        // control asks to be closed.
        if (!m_parameter.Activate()) {
            if (m_closing)
                return false;
            RequestClose();
        }
        m_buttons->EnableButtons();
    } else if (page == &m_signal) {
        const SignalItem& item = m_signalItems[static_cast<std::size_t>(functionId - FunctionFirstSignal)];
        m_signal.ShowSignal(static_cast<ULONG>(item.handle), item.name);
        m_signal.Activate();
        m_buttons->SetThreeButtons(CloseButton, ApplyButton, OkButton);
        m_buttons->EnableButtons();
    } else if (page == &m_comment) {
        m_comment.Activate();
        m_buttons->SetThreeButtons(CloseButton, ApplyButton, OkButton);
        m_buttons->EnableButtons();
    } else if (page == &m_im) {
        m_im.Activate();
        m_buttons->SetTwoButtonsAlt(CloseButton, OkButton);
    } else {
        page->Activate();
        m_buttons->SetOneButton(CloseButton);
    }
    m_buttons->Layout(m_top->width(), m_top->height());
    m_visible = page;
    PlacePage();
    if (QWidget* window = page->Window())
        window->show();
    m_top->update();
    return true;
}

void CGRTFrameCtrl::PlacePage()
{
    QWidget* window = m_visible != nullptr ? m_visible->Window() : nullptr;
    if (window == nullptr)
        return;
    const QRect area = GetPageRect();
    window->move(area.topLeft());
    if (m_visible == &m_about || m_visible == &m_im)
        return;
    window->resize(area.size());
    if (m_visible == &m_parameter)
        m_parameter.Resize(area.width(), area.height());
    else if (m_visible == &m_signals)
        m_signals.Resize(area.width(), area.height());
    else if (m_visible == &m_signal)
        m_signal.Resize(area.width(), area.height());
    else if (m_visible == &m_comment)
        m_comment.Resize(area.width(), area.height());
    else if (m_visible == &m_connection)
        m_connection.Resize(area.width(), area.height());
}

void CGRTFrameCtrl::HidePage()
{
    if (m_visible == nullptr)
        return;
    if (m_tree) {
        for (QTreeWidgetItem* item : {m_items[ItemSignals], m_items[ItemParameters], m_items[ItemComment]})
            if (item != nullptr)
                m_tree->SetItemImage(item, TreeImageNone);
        if (m_visible == &m_signal)
            for (QTreeWidgetItem* item : m_signalTreeItems)
                if (item != nullptr)
                    m_tree->SetItemImage(item, TreeImageNone);
    }
    if (QWidget* window = m_visible->Window())
        window->hide();
    m_visible->Deactivate();
}

void CGRTFrameCtrl::Tick()
{
    if (m_busy || !m_top || m_parameter.Asking())
        return;
    m_busy = true;
    try {
        BYTE selectSignals = 0;
        BYTE changed = 0;
        const LONG status = CyclicRead(&selectSignals, &changed);
        if (m_tip->GetRect().isValid() && !m_tip->GetRect().isEmpty())
            m_top->update();
        React(status);
        if (selectSignals != 0 && !m_closing)
            SelectFunction(FunctionSignals);
        if (m_tree && m_tree->currentItem() != nullptr)
            m_tree->SetItemImage(m_tree->currentItem(), changed != 0 ? TreeImageChanged : TreeImageNone);
    } catch (...) {
    }
    m_busy = false;
}

LONG CGRTFrameCtrl::CyclicRead(BYTE* selectSignals, BYTE* changed)
{
    const LONG function = m_link->GetFunctionId();
    if (m_visible == &m_signals)
        return m_signals.CyclicRead(function, changed);
    if (m_visible == &m_parameter) {
        if (m_parameter.m_state == CGRTParameterDlg::StepIdle)
            m_buttons->EnableButtons();
        if (m_parameter.m_state == CGRTParameterDlg::StepModeSwitched) {
            // The module's signals changed with its mode.
            m_timer.stop();
            RebuildTree();
            ShowPage(FunctionParameters);
            if (!m_closing)
                m_timer.start();
        }
        return m_parameter.CyclicRead(m_link->GetFunctionId(), selectSignals, changed);
    }
    if (m_visible == &m_about)
        return m_about.CyclicRead(function, selectSignals);
    if (m_visible == &m_connection)
        return m_connection.CyclicRead(function, selectSignals);
    if (m_visible == &m_im) {
        if (m_im.m_state == CGRTIMDlg::StateShown)
            m_buttons->EnableButtons();
        return m_im.CyclicRead(function, selectSignals);
    }
    if (m_visible == &m_comment)
        return m_comment.CyclicRead(function, selectSignals, changed);
    if (m_visible == &m_signal)
        return m_signal.CyclicRead(function, selectSignals, changed);
    return CYCLIC_NOTHING_NEW;
}

void CGRTFrameCtrl::React(LONG status)
{
    switch (status) {
    case CYCLIC_NEW_DATA:
        m_buttons->EnableButtons();
        if (m_closeAfterWrite)
            RequestClose();
        break;
    case CYCLIC_READ_FAILED: Fail(TextReadFailed); break;
    case CYCLIC_CANNOT_GO_ON: Fail(TextWriteFailed); break;
    case CYCLIC_CANNOT_GO_ON_2: Fail(TextOffline); break;
    case CYCLIC_NOTHING_NEW: m_link->UpdateStatusBar(m_link->GetFunctionId()); break;
    default: break;
    }
}

void CGRTFrameCtrl::RequestClose()
{
    if (m_closing)
        return;
    m_closing = true;
    closeControl();
}

void CGRTFrameCtrl::Fail(LONG textId)
{
    m_timer.stop();
    ShowText(textId);
    RequestClose();
}

void CGRTFrameCtrl::ShowText(LONG textId)
{
    LangResources().ShowMessage(ToBstr(m_link->GetText(textId, QString())));
}

void CGRTFrameCtrl::OnCommand(int id)
{
    try {
        switch (id) {
        case OkButton: OnOk(); break;
        case ApplyButton: OnApply(); break;
        case CloseButton:
        case CommandClose:
            if (!m_closing) {
                m_buttons->DisableButtons();
                RequestClose();
            }
            break;
        case CommandSignals: SelectFunction(FunctionSignals); break;
        case CommandPrintPage: OnPrint(m_link->GetFunctionId()); break;
        case CommandPrintAll: OnPrint(PrintAllFunction); break;
        case CommandHelp: OnHelp(); break;
        case CommandRedo:
        case CommandUndo:
            if (m_visible == &m_parameter || m_visible == &m_comment || m_visible == &m_signal) {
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

void CGRTFrameCtrl::StartWrite()
{
    if (m_visible == &m_parameter)
        m_parameter.StartWrite();
    else if (m_visible == &m_comment)
        m_comment.RequestWrite();
    else if (m_visible == &m_signal)
        m_signal.StartWrite();
}

void CGRTFrameCtrl::OnOk()
{
    m_buttons->DisableButtons();
    // The identification page reads when OK is pressed; it writes nothing.
    if (m_visible == &m_im) {
        m_im.m_state = CGRTIMDlg::StateRead;
        return;
    }
    m_closeAfterWrite = true;
    StartWrite();
}

void CGRTFrameCtrl::OnApply()
{
    m_buttons->DisableButtons();
    m_closeAfterWrite = false;
    StartWrite();
}

void CGRTFrameCtrl::OnPrint(LONG functionId)
{
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    if (!properties || properties->invokeFunction(functionId) != S_OK)
        Fail(TextPrintFailed);
}

void CGRTFrameCtrl::OnHelp()
{
    CComBSTR path;
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    if (!properties || properties->getHelpFile(&path) != S_OK)
        path.Empty();
    // The parameter page has one topic online and offline, and every
    // signal page shares one.
    LONG context = m_link->GetFunctionId();
    if (context == FunctionParameters)
        context = FunctionParametersOnline;
    else if (context >= FunctionFirstSignal && context <= FunctionLastSignalHelp)
        context = FunctionFirstSignal;
    ShowHelp(ToQString(path), static_cast<quint32>(context));
}

void CGRTFrameCtrl::OnLogo(int id)
{
    if (!m_linksEnabled || m_closing)
        return;
    OpenUrl(m_link->GetText(id == LeftLogoId ? LeftLinkText : RightLinkText, QString()));
}

void CGRTFrameCtrl::EnableUndoRedo(bool undo, bool redo)
{
    if (QToolButton* button = ToolButton(CommandUndo))
        button->setEnabled(undo);
    if (QToolButton* button = ToolButton(CommandRedo))
        button->setEnabled(redo);
}

bool CGRTFrameCtrl::OnToolTip(QObject* watched, QEvent* event)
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

bool CGRTFrameCtrl::OnListHover(QObject* watched, QEvent* event)
{
    if (m_closing)
        return false;
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* list = viewport != nullptr ? qobject_cast<CListView*>(viewport->parentWidget()) : nullptr;
    if (list == nullptr || m_visible == nullptr || !m_visible->Window() || list->window() != m_top->window())
        return false;
    const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
    const ListCell cell = list->HitTest(point);
    const int id = list->objectName().toInt();
    QString text;
    int anchor = 0;
    if (m_visible == &m_parameter && id == CGRTParameterDlg::ParameterListId) {
        text = m_parameter.GetParameterHint(cell.row, cell.column);
        anchor = CGRTParameterDlg::TipAnchorId;
    } else if (m_visible == &m_parameter && id == CGRTParameterDlg::SignalListId) {
        text = m_parameter.GetSignalHint(cell.row, cell.column);
        anchor = CGRTParameterDlg::TipAnchorId;
    } else if (m_visible == &m_signals && id == CGRTSignalDiagnoseDlg::SignalListId) {
        text = m_signals.GetSignalHint(cell.row, cell.column);
        anchor = CGRTSignalDiagnoseDlg::TipAnchorId;
    } else if (m_visible == &m_signals && id == CGRTSignalDiagnoseDlg::DiagnosisListId) {
        text = m_signals.GetDiagnosisHint(cell.row);
        anchor = CGRTSignalDiagnoseDlg::TipAnchorId;
    } else if (m_visible == &m_signal && id == CSignalDlg::SignalListId) {
        text = m_signal.GetSignalHint(cell.row, cell.column);
        anchor = CSignalDlg::TipAnchorId;
    } else if (m_visible == &m_signal && id == CSignalDlg::ParameterListId) {
        text = m_signal.GetParameterHint(cell.row, cell.column);
        anchor = CSignalDlg::TipAnchorId;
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

void CGRTFrameCtrl::OnSize(int width, int height)
{
    if (m_statusBar)
        m_statusBar->setGeometry(m_statusBar->x(), height - m_statusBar->height(), width, m_statusBar->height());
    if (m_header)
        m_header->resize(width, m_header->height());
    if (m_toolbar && m_header)
        m_toolbar->setGeometry(m_toolbar->x(), m_header->geometry().bottom() + 1, width, ToolbarHeight);
    if (QWidget* logo = DialogControl(m_top, RightLogoId))
        logo->move(width - logo->width() - LogoMargin, logo->y());
    LayoutTree();
    if (m_visible != nullptr) {
        m_buttons->Layout(width, height);
        PlacePage();
    }
    m_top->update();
}

void CGRTFrameCtrl::LayoutTree()
{
    if (!m_tree || !m_toolbar || !m_statusBar)
        return;
    const int top = m_toolbar->geometry().bottom() + 1;
    m_tree->setGeometry(m_tree->x(), top, m_tree->width(), m_statusBar->y() - top);
}

void CGRTFrameCtrl::OnGUIEvent()
{
    if (m_visible != nullptr)
        m_visible->Refresh();
    m_link->ShowActivity();
    m_buttons->UpdateTexts();
    for (int item = 0; item < ItemCount; ++item)
        if (m_items[static_cast<std::size_t>(item)] != nullptr)
            m_items[static_cast<std::size_t>(item)]->setText(0, ItemText(item));
}

bool CGRTFrameCtrl::CloseFunction()
{
    m_closing = true;
    if (!m_top)
        return true;
    m_timer.stop();
    HidePage();
    m_visible = nullptr;
    for (CPQDialogBase* page : std::initializer_list<CPQDialogBase*>{&m_about, &m_parameter, &m_connection, &m_im,
                                                                    &m_comment, &m_signals, &m_signal})
        page->DestroyWindow();
    return true;
}
