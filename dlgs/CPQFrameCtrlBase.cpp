/*
 * Runs the window of a frame control: header, toolbar, tree, status bar, buttons and the pages it
 * hosts. CreateFrameWindow has to come first; OpenFunction then attaches the DTM, builds the page
 * windows, starts the timer and opens the page, and CloseFunction takes this down again. On a tick
 * CyclicRead answers a status, which React turns into enabled buttons, a refreshed status bar, or
 * a message and a close. m_visible is the page that commands, hints and layout refer to, and
 * m_closing makes late handlers do nothing.
 */
#include "dlgs/CPQFrameCtrlBase.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <functional>

#include "dlgs/CConnectionDlg.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Shell.h"

using namespace zv7::ui;

namespace {

// The tree starts hidden until EndTree shows it. Status bar and toolbar are not in the table;
// CreateFrameWindow and CreateToolbar make them.
constexpr DialogItem Items[] = {
    {CPQFrameCtrlBase::TreeId, ControlKind::TreeView, 0, 62, 47, 246, Style::Hidden, nullptr},
    {CPQFrameCtrlBase::HeaderId, ControlKind::ListView, 0, 0, 473, 50, Style::NoHeader | Style::NoScroll, nullptr},
    {CPQFrameCtrlBase::LeftLogoId, ControlKind::Picture, 5, 7, 55, 36, Style::Notify, "343"},
    {CPQFrameCtrlBase::RightLogoId, ControlKind::Picture, 426, 8, 42, 34, Style::Notify, "345"},
    {405, ControlKind::Static, 64, 10, 200, 10, 0, nullptr},
    {406, ControlKind::Static, 64, 22, 200, 10, 0, nullptr},
    {407, ControlKind::Static, 64, 34, 200, 10, 0, nullptr},
    {CPQFrameCtrlBase::OkButton, ControlKind::PushButton, 260, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {CPQFrameCtrlBase::CloseButton, ControlKind::PushButton, 320, 333, 55, 15, 0, nullptr},
    {CPQFrameCtrlBase::ApplyButton, ControlKind::PushButton, 380, 333, 55, 15, Style::Hidden | Style::Disabled,
     nullptr},
    {CPQFrameCtrlBase::IconButton, ControlKind::PushButton, 135, 330, 17, 14, Style::Hidden, nullptr},
    {CPQFrameCtrlBase::TipAnchorId, ControlKind::Static, 0, 0, 60, 10, Style::Hidden, "Tooltip"},
};
constexpr DialogTemplate ControlDialog{CPQFrameCtrlBase::DialogId, 473, 353, Items};

// Right edges of the status bar's parts; the eighth reaches the border.
const std::vector<int> StatusParts{25, 50, 75, 100, 125, 150, 175, -1};
constexpr int ToolbarHeight = 26;
// Height that GetPageRect keeps free between the page and the status bar.
constexpr int PageAreaBottomMargin = 45;
constexpr int LogoMargin = 10;

constexpr LONG PrintPageText = 30342;
constexpr LONG PrintAllText = 30343;
// Texts of the logo links.
constexpr LONG LeftLinkText = 30348;
constexpr LONG RightLinkText = 30349;

// Hands a watched widget's events to the control.
class CEventHook : public QObject {
public:
    // True swallows the event, false lets the watched widget handle it as usual.
    std::function<bool(QObject*, QEvent*)> onEvent;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt does not support exceptions passing through its event delivery, so they end here and
        // the event goes on to the widget.
        try {
            return onEvent && onEvent(watched, event);
        } catch (...) {
            return false;
        }
    }
};

}  // namespace

CPQFrameCtrlBase::CPQFrameCtrlBase(const FrameShape& shape) : m_shape(shape)
{
    m_timer.setInterval(m_shape.timerMs);
    // The lambda holds a bare this; that works because the timer is a member and its connection
    // ends with it.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

CPQFrameCtrlBase::~CPQFrameCtrlBase()
{
    DestroyFrameWindow();
}

void CPQFrameCtrlBase::DestroyFrameWindow()
{
    // The timer stops first so that no tick meets a window being torn down, and the event hook
    // goes before the window so that events sent during the deletion no longer reach this object.
    m_timer.stop();
    m_events.reset();
    delete m_top.data();
}

void CPQFrameCtrlBase::FollowUndoState(std::initializer_list<CPQDialogBase*> pages)
{
    // All the pages drive the same two toolbar buttons, so the last signal decides their state.
    // The connections last as long as the page, and the lambda uses this control.
    for (CPQDialogBase* page : pages)
        QObject::connect(page, &CPQDialogBase::undoRedoStateChanged,
                         [this](bool undo, bool redo) { EnableUndoRedo(undo, redo); });
}

HRESULT CPQFrameCtrlBase::CreateFrameWindow(QWidget* parent, QWidget** top)
{
    if (top == nullptr)
        return E_POINTER;
    if (m_top)
        return E_UNEXPECTED;
    try {
        m_top = CreateDialog(ControlDialog, parent);
        m_statusBar = new CStatusBar(m_top);
        m_statusBar->setObjectName(QStringLiteral("statusbar"));
        // Hidden until CreateStatusBar has given it its parts and place.
        m_statusBar->hide();
        m_link = std::make_unique<CPQDialogBasicFunctions>(m_top, &LangResources(), m_statusBar);
        m_buttons = std::make_unique<CActionArea>(m_top, m_link.get());
        m_tip = std::make_unique<CToolTip>(m_top);
        // The pages' links are there before the status bar is, so they get it now.
        for (const HostedPage& hosted : m_pages)
            hosted.link->SetStatusBar(m_statusBar);
        m_tree = DialogControlAs<CTreeView>(m_top, TreeId);
        m_header = DialogControlAs<CListView>(m_top, HeaderId);

        auto hook = std::make_unique<CEventHook>();
        // One hook serves the window, the toolbar buttons and the viewports of the lists with
        // hints. The resize is answered with false so that Qt still finishes its own handling.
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
            // The pointer left a list with hints: its hint goes.
            if (event->type() == QEvent::Leave && watched != m_top && !m_closing)
                m_tip->Leave();
            return false;
        };
        m_events = std::move(hook);
        m_top->installEventFilter(m_events.get());
        // F1 anywhere in the control is its help, as the toolbar's button.
        auto* help = new QShortcut(QKeySequence(Qt::Key_F1), m_top);
        // Keeps F1 to the times when the focus is inside this control, so other windows of the
        // frame keep their own F1.
        help->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(help, &QShortcut::activated, [this] {
            if (!m_closing)
                OnHelp();
        });
        // The id is captured by value, so one handler serves all the buttons; an id without a
        // widget is skipped.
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

bool CPQFrameCtrlBase::OpenFunction(LONG functionId)
{
    try {
        // Without CreateFrameWindow there is no window for the pages to be built in.
        if (!m_top)
            return false;
        CComPtr<IDtm> dtm = Dtm();
        for (const HostedPage& hosted : m_pages)
            hosted.page->SetDtm(dtm);
        // Comes before StartUp, because the module's data, the texts and the status are read
        // through this link.
        if (!m_link->Attach(dtm))
            return false;
        // The status of the function asked for until a page is shown.
        m_link->SetFunctionId(functionId);
        for (const HostedPage& hosted : m_pages)
            hosted.page->Create(m_top);
        for (const auto& [page, id] : m_hintLists)
            if (auto* list = DialogControlAs<CListView>(page->Window(), id)) {
                // Without tracking Qt reports mouse moves only while a button is pressed. The
                // filter sits on the viewport because that is the widget which receives a list's
                // mouse events.
                list->setMouseTracking(true);
                list->viewport()->installEventFilter(m_events.get());
            }
        if (!StartUp())
            return false;
        m_tip->Attach(TipAnchorId);
        // Last, because the page's area is worked out from the tree, toolbar and status bar that
        // StartUp has set up.
        return OpenPage(functionId);
    } catch (...) {
        return false;
    }
}

bool CPQFrameCtrlBase::StartUp()
{
    // On failure the user sees the message, the frame is asked to close, and the timer has not
    // been started.
    if (!ShowModule()) {
        Fail(TextReadFailed);
        return false;
    }
    CreateToolbar();
    BuildTree();
    m_timer.start();
    // Lays out the finished parts at the window's present size. No page is visible yet, so the
    // buttons and the page are left for later.
    OnSize(m_top->width(), m_top->height());
    return true;
}

bool CPQFrameCtrlBase::CreateStatusBar()
{
    m_statusBar->SetParts(StatusParts);
    m_statusBar->setGeometry(0, m_top->height() - CStatusBar::Height, m_top->width(), CStatusBar::Height);
    m_statusBar->show();
    // The first reading of the status, for the function id that OpenFunction stored; it also tells
    // whether the DTM can be read at all.
    return m_link->UpdateStatusBar(m_link->GetFunctionId()) == CPQDialogBasicFunctions::StatusShown;
}

bool CPQFrameCtrlBase::CreateHeader()
{
    if (m_header) {
        QPalette palette = m_header->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Window, Qt::white);
        m_header->setPalette(palette);
    }
    for (int id : {405, 406, 407})
        if (auto* text = DialogControlAs<QLabel>(m_top, id)) {
            // A label paints its palette's Window colour only with this set; otherwise the white
            // below would have no effect.
            text->setAutoFillBackground(true);
            QPalette palette = text->palette();
            palette.setColor(QPalette::Window, Qt::white);
            palette.setColor(QPalette::WindowText, Qt::black);
            text->setPalette(palette);
        }
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    // Starts with null strings, so they can be freed below even if the call fails or there is no
    // interface.
    T_IF_DEVICE_INFO info{0, nullptr, nullptr, nullptr};
    const HRESULT hr = properties ? properties->getDeviceInfo(&info) : E_FAIL;
    if (hr == S_OK) {
        m_link->SetItemText(405, ToQString(info.moduleType));
        m_link->SetItemText(406, ToQString(info.moduleName));
        m_link->SetItemText(407, ToQString(info.variant));
        // Decides whether the logos act as links; after a failed read the flag keeps its earlier
        // value.
        m_linksEnabled = LinksEnabled(info.flag);
    }
    SysFreeString(info.moduleType);
    SysFreeString(info.moduleName);
    SysFreeString(info.variant);
    for (int id : {LeftLogoId, RightLogoId})
        if (QWidget* logo = DialogControl(m_top, id))
            logo->setCursor(m_linksEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return hr == S_OK;
}

void CPQFrameCtrlBase::CreateToolbar()
{
    m_toolbar = new QToolBar(m_top);
    m_toolbar->setObjectName(QString::number(m_shape.toolbarId));
    m_toolbar->setIconSize(QSize(16, 16));
    for (const ToolbarButton& entry : m_shape.toolbar) {
        // Command 0 in the table stands for a separator.
        if (entry.command == 0) {
            m_toolbar->addSeparator();
            continue;
        }
        auto* button = new QToolButton(m_toolbar);
        // The command number as text is the button's key: ToolButton finds the button by it and
        // OnToolTip turns it back into the number.
        button->setObjectName(QString::number(entry.command));
        button->setIcon(m_top->style()->standardIcon(entry.picture));
        button->setAutoRaise(true);
        const int command = entry.command;
        QObject::connect(button, &QToolButton::clicked, [this, command] { OnCommand(command); });
        button->installEventFilter(m_events.get());
        if (command == m_shape.printButton) {
            m_printMenu = new QMenu(button);
            // Filled anew each time it opens, so its entries are in the current language.
            QObject::connect(m_printMenu, &QMenu::aboutToShow, [this] { PrintMenu(); });
            button->setMenu(m_printMenu);
            // A click on the button runs its command, while the arrow beside it opens the menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // Undo and redo wait for a page to offer them.
        if (command == CommandRedo || command == CommandUndo)
            button->setEnabled(false);
        m_toolbar->addWidget(button);
    }
    m_toolbar->show();
}

QMenu* CPQFrameCtrlBase::PrintMenu()
{
    if (m_printMenu == nullptr)
        return nullptr;
    // Removes the entries of the last opening, which would otherwise pile up; QMenu deletes the
    // actions it owns, and their connections go with them.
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

QToolButton* CPQFrameCtrlBase::ToolButton(int command) const
{
    // Null before the toolbar exists or for a command it lacks; EnableUndoRedo relies on this.
    return m_toolbar ? m_toolbar->findChild<QToolButton*>(QString::number(command)) : nullptr;
}

void CPQFrameCtrlBase::BeginTree()
{
    m_tree->SetImageList({QIcon(QStringLiteral(":/271.svg")), QIcon()});
    m_tree->DeleteAllItems();
}

void CPQFrameCtrlBase::EndTree()
{
    // Connected after the items are in, so that filling the tree does not switch pages. A second
    // call would add a second connection and run the handler twice.
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnTreeSelChanged(item); });
    m_tree->show();
    LayoutTree();
}

QString CPQFrameCtrlBase::TreeText(LONG textId)
{
    QString text = m_link->GetText(textId, QString());
    // The terminal page's item names the module kind as its caption does.
    if (textId == CConnectionDlg::CaptionText)
        text.replace(QStringLiteral("%s"), QLatin1String(m_shape.moduleKind));
    return text;
}

QRect CPQFrameCtrlBase::GetPageRect() const
{
    // QRect's right and bottom are the last pixels inside, hence the + 1. With the tree's right at
    // 149, the toolbar's bottom at 119, the status bar at y 578 and a width of 800, the page gets
    // left 150, top 120, width 650 and height 578 - 120 - 45 = 413.
    const int left = m_tree ? m_tree->geometry().right() + 1 : 0;
    const int top = m_toolbar ? m_toolbar->geometry().bottom() + 1 : 0;
    const int statusTop = m_statusBar ? m_statusBar->y() : m_top->height();
    return QRect(left, top, m_top->width() - left, statusTop - top - PageAreaBottomMargin);
}

void CPQFrameCtrlBase::HidePage()
{
    if (m_visible == nullptr)
        return;
    if (m_tree)
        UnmarkTree();
    // The window is hidden before Deactivate, which expects a hidden page. m_visible stays set;
    // the caller replaces or clears it.
    if (QWidget* window = m_visible->Window())
        window->hide();
    m_visible->Deactivate();
}

void CPQFrameCtrlBase::Tick()
{
    // A message or question can run an event loop in which the timer goes on firing; m_busy and
    // PageAsking keep such a tick from entering the page's step again.
    if (m_busy || !m_top || PageAsking())
        return;
    m_busy = true;
    try {
        BYTE selectSignals = 0;
        BYTE changed = 0;
        const LONG status = CyclicRead(&selectSignals, &changed);
        if (m_tip->GetRect().isValid() && !m_tip->GetRect().isEmpty())
            m_top->update();
        React(status);
        // React may just have closed the control, so the flag is tested after it.
        if (selectSignals != 0 && !m_closing)
            ShowSignals();
        if (m_tree && m_tree->currentItem() != nullptr)
            m_tree->SetItemImage(m_tree->currentItem(), changed != 0 ? TreeImageChanged : TreeImageNone);
    } catch (...) {
    }
    // Outside the try block, so that an exception cannot leave the flag set and stop all later
    // ticks.
    m_busy = false;
}

void CPQFrameCtrlBase::React(LONG status)
{
    switch (status) {
    case CYCLIC_NEW_DATA:
        m_buttons->EnableButtons();
        // With m_closeAfterWrite set, the close waits for this status instead of happening at
        // once.
        if (m_closeAfterWrite)
            RequestClose();
        break;
    case CYCLIC_READ_FAILED: Fail(TextReadFailed); break;
    case CYCLIC_CANNOT_GO_ON: Fail(m_shape.writeFailedText); break;
    case CYCLIC_CANNOT_GO_ON_2: Fail(TextOffline); break;
    case CYCLIC_NOTHING_NEW: m_link->UpdateStatusBar(m_link->GetFunctionId()); break;
    // CYCLIC_SHOWN lands here because the page has refreshed the status bar itself;
    // CYCLIC_NEW_DATA_2 needs nothing done either.
    default: break;
    }
}

void CPQFrameCtrlBase::RequestClose()
{
    if (m_closing)
        return;
    // Set before the call, so handlers that run while the frame closes the control already see it.
    m_closing = true;
    closeControl();
}

void CPQFrameCtrlBase::OnClose()
{
    if (!m_closing) {
        m_buttons->DisableButtons();
        RequestClose();
    }
}

void CPQFrameCtrlBase::Fail(LONG textId)
{
    // Stopped before the message, so that no tick can report the same failure again while it is
    // shown. The close comes last, as the text is still read through the link.
    m_timer.stop();
    ShowText(textId);
    RequestClose();
}

void CPQFrameCtrlBase::ShowText(LONG textId)
{
    LangResources().ShowMessage(ToBstr(m_link->GetText(textId, QString())));
}

void CPQFrameCtrlBase::OnCommand(int id)
{
    try {
        switch (id) {
        case OkButton: OnOk(); break;
        case ApplyButton: OnApply(); break;
        case CloseButton: OnClose(); break;
        case CommandPrintPage: OnPrint(m_link->GetFunctionId()); break;
        case CommandPrintAll: OnPrint(PrintAllFunction); break;
        case CommandRedo:
        case CommandUndo:
            // Pages outside m_undoPages ignore the two commands, and so does a control with no
            // page visible.
            if (std::find(m_undoPages.begin(), m_undoPages.end(), m_visible) != m_undoPages.end()) {
                if (id == CommandUndo)
                    m_visible->Undo();
                else
                    m_visible->Redo();
            }
            break;
        default: OnControlCommand(id); break;
        }
    } catch (...) {
    }
}

void CPQFrameCtrlBase::OnPrint(LONG functionId)
{
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    // The DTM does the printing as a function of its own; if it refuses, the control shows the
    // message and closes.
    if (!properties || properties->invokeFunction(functionId) != S_OK)
        Fail(m_shape.printFailedText);
}

void CPQFrameCtrlBase::OnHelp()
{
    CComBSTR path;
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    // Without a file from the DTM the help is still called, with an empty path and the page's
    // context number.
    if (!properties || properties->getHelpFile(&path) != S_OK)
        path.Empty();
    ShowHelp(ToQString(path), static_cast<quint32>(HelpContext(m_link->GetFunctionId())));
}

void CPQFrameCtrlBase::OnLogo(int id)
{
    if (!m_linksEnabled || m_closing)
        return;
    OpenUrl(m_link->GetText(id == LeftLogoId ? LeftLinkText : RightLinkText, QString()));
}

void CPQFrameCtrlBase::EnableUndoRedo(bool undo, bool redo)
{
    if (QToolButton* button = ToolButton(CommandUndo))
        button->setEnabled(undo);
    if (QToolButton* button = ToolButton(CommandRedo))
        button->setEnabled(redo);
}

bool CPQFrameCtrlBase::OnToolTip(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    // True swallows the event, so no tip appears while the control closes.
    if (m_closing || button == nullptr)
        return true;
    const int command = button->objectName().toInt();
    for (const ToolbarButton& entry : m_shape.toolbar)
        if (entry.command == command) {
            // The text is fetched for every tip and so follows a language change.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_link->GetText(entry.tip, QString()),
                               button);
            return true;
        }
    return false;
}

bool CPQFrameCtrlBase::OnListHover(QObject* watched, QEvent* event)
{
    if (m_closing)
        return false;
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* list = viewport != nullptr ? qobject_cast<CListView*>(viewport->parentWidget()) : nullptr;
    // A list outside this control's top-level window, or a move while no page is visible, gets no
    // hint.
    if (list == nullptr || m_visible == nullptr || !m_visible->Window() || list->window() != m_top->window())
        return false;
    // The viewport can start below a column header: with its origin at (1, 20) in the list, a
    // point (10, 5) becomes (11, 25) for the hit test.
    const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The event's position is the viewport's; the list's hit test takes its own.
    const ListCell cell = list->HitTest(viewport->mapTo(list, point));
    QString text;
    int anchor = 0;
    // False means this list has no hints, so a tip already shown is left alone.
    if (!CellHint(list->objectName().toInt(), cell.row, cell.column, text, anchor))
        return false;
    // Below the last row, or over a cell without a hint, the old tip must go.
    if (cell.row < 0 || text.isEmpty()) {
        m_tip->Hide();
        return false;
    }
    const QPoint inControl = viewport->mapTo(m_top, point);
    const int treeRight = m_tree ? m_tree->geometry().right() : 0;
    const int toolbarBottom = m_toolbar ? m_toolbar->geometry().bottom() : 0;
    // The position is counted from the page's corner, not the control's: (300, 200) with the
    // tree's right at 149 and the toolbar's bottom at 119 becomes (151, 81).
    m_tip->ShowAt(cell.row, cell.column, inControl.x() - treeRight, inControl.y() - toolbarBottom, text,
                  DialogControlAs<QLabel>(m_visible->Window(), anchor));
    return false;
}

void CPQFrameCtrlBase::OnSize(int width, int height)
{
    // The order matters: the toolbar hangs below the header, the tree fits between toolbar and
    // status bar, and the page's area follows from all of them.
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

void CPQFrameCtrlBase::LayoutTree()
{
    // A resize can arrive before the toolbar is made; the layout then waits for the next call.
    if (!m_tree || !m_toolbar || !m_statusBar)
        return;
    const int top = m_toolbar->geometry().bottom() + 1;
    m_tree->setGeometry(m_tree->x(), top, m_tree->width(), m_statusBar->y() - top);
}

bool CPQFrameCtrlBase::CloseFunction()
{
    m_closing = true;
    // A control without a window has nothing to close, which counts as success.
    if (!m_top)
        return true;
    // The timer stops before the page is deactivated, so that no tick steps a page that has given
    // up its lock and registration.
    m_timer.stop();
    HidePage();
    // Cleared before the windows go, since OnSize and OnListHover take a set m_visible as a page
    // they can lay out or ask.
    m_visible = nullptr;
    for (const HostedPage& hosted : m_pages)
        hosted.page->DestroyWindow();
    return true;
}
