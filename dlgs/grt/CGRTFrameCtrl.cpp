/*
 * Runs the I/O module's frame: a tree to choose from, one visible page, and the buttons that suit
 * it. A selection reaches OnTreeSelChanged, which turns the tree item into a function id, and
 * ShowPage then swaps the page. From there m_visible decides which page gets the cyclic reads,
 * writes, hints and resizing. Signals have no constants of their own: their function id is
 * FunctionFirstSignal plus their index in m_signalItems, so that list and m_signalTreeItems must
 * be refilled together, ReadSignalItems first and InsertSignalItems after it.
 */
#include "dlgs/grt/CGRTFrameCtrl.h"

#include <QLoggingCategory>

#include <algorithm>

#include "platform/ui/BstrText.h"
#include "platform/ui/CTreeView.h"

using namespace zv7::ui;

Q_LOGGING_CATEGORY(grtControlLog, "zv7.grt.control")

namespace {

constexpr int FrameWidth = 4;
// Extra width for the first build of the tree; RebuildTree passes 0 instead.
constexpr int TreeExtra = 16;

// The toolbar's buttons; 0 is a separator.
constexpr CPQFrameCtrlBase::ToolbarButton ToolbarButtons[] = {
    {CGRTFrameCtrl::CommandSignals, 30200, QStyle::SP_FileDialogDetailedView},
    {0, 0, QStyle::SP_CustomBase},
    {CGRTFrameCtrl::CommandPrintPage, 30099, QStyle::SP_DialogSaveButton},
    {CGRTFrameCtrl::CommandHelp, 30320, QStyle::SP_DialogHelpButton},
    {0, 0, QStyle::SP_CustomBase},
    {CGRTFrameCtrl::CommandRedo, 30353, QStyle::SP_ArrowForward},
    {CGRTFrameCtrl::CommandUndo, 30354, QStyle::SP_ArrowBack},
};
constexpr CPQFrameCtrlBase::FrameShape Shape{CGRTFrameCtrl::ToolbarId,
                                             ToolbarButtons,
                                             CGRTFrameCtrl::CommandPrintPage,
                                             CGRTFrameCtrl::TimerMs,
                                             CGRTFrameCtrl::TextWriteFailed,
                                             CGRTFrameCtrl::TextPrintFailed,
                                             "GRT"};

}  // namespace

CGRTFrameCtrl::CGRTFrameCtrl()
    : T_FrameControlOn(Shape),
      m_about(&LangResources(), nullptr, CAboutDlg::IoModuleTitle),
      m_parameter(&LangResources(), nullptr),
      m_connection(&LangResources(), nullptr),
      m_im(&LangResources(), nullptr),
      m_comment(&LangResources(), nullptr),
      m_signals(&LangResources(), nullptr),
      m_signal(&LangResources(), nullptr)
{
    SetPages(m_about, m_connection, m_im, m_comment, m_signals, m_signal, m_parameter);
    // CellHint has a branch for each of these page and list pairs. A list added here needs its
    // branch there too, or CellHint answers false for it.
    SetHintLists({{&m_parameter, CGRTParameterDlg::ParameterListId},
                  {&m_parameter, CGRTParameterDlg::SignalListId},
                  {&m_signals, CGRTSignalDiagnoseDlg::SignalListId},
                  {&m_signals, CGRTSignalDiagnoseDlg::DiagnosisListId},
                  {&m_signal, CSignalDlg::SignalListId},
                  {&m_signal, CSignalDlg::ParameterListId}});
    FollowUndoState({&m_parameter, &m_comment, &m_signal});
    SetUndoPages({&m_parameter, &m_comment, &m_signal});
    // Lets the parameter page ask whether the control is going away. Capturing this is fine
    // because the page is a member and cannot outlive the frame.
    m_parameter.isClosing = [this] { return m_closing || IsClosing(); };
}

CGRTFrameCtrl::~CGRTFrameCtrl()
{
    // Done in this body, while the page members and this class's overrides still exist; by the
    // time the base destructor runs, both are gone.
    DestroyFrameWindow();
}

bool CGRTFrameCtrl::OpenPage(LONG functionId)
{
    // Goes through the tree, so that the marked item and the shown page agree. An id without a
    // tree item changes nothing.
    SelectFunction(functionId);
    return true;
}

bool CGRTFrameCtrl::ShowModule()
{
    return CreateHeader() && CreateStatusBar();
}

QString CGRTFrameCtrl::ItemText(int item)
{
    return TreeText(ItemTexts[static_cast<std::size_t>(item)]);
}

void CGRTFrameCtrl::ReadSignalItems()
{
    // Cleared before the properties are fetched, so a module without them ends up with no signals
    // rather than the previous ones.
    m_signalItems.clear();
    CComPtr<IBRENK_Properties> properties = m_link->Properties();
    if (!properties)
        return;
    int skipped = 0;
    for (BYTE first = 1;; first = 0) {
        T_IF_SIGNAL_ITEM item{0, 0, nullptr};
        const HRESULT hr = properties->getSignalItem(first, &item);
        const QString name = ToQString(item.name);
        // Freed before the result is looked at, so the name is released on the closing and the
        // skipped records too. The null it starts with covers a call that sets no name.
        SysFreeString(item.name);
        if (hr != S_OK || item.valid == 0)
            break;
        // The tree and the function ids hold a fixed number of signals.
        if (m_signalItems.size() >= static_cast<std::size_t>(MaxSignalItems)) {
            // Reading goes on past the limit just to count: with three valid signals more than
            // MaxSignalItems, the warning reports 3.
            ++skipped;
            continue;
        }
        m_signalItems.push_back({item.number, name});
    }
    if (skipped > 0)
        qCWarning(grtControlLog, "the module names %d signals more than the tree holds (%d); they are not shown",
                  skipped, MaxSignalItems);
}

// The first build shortens long names, a rebuild shows them in full and marks the items as cut.
// Entry i here belongs to entry i of m_signalItems, which ItemOf and OnTreeSelChanged rely on;
// unused entries stay null at the end.
void CGRTFrameCtrl::InsertSignalItems(bool shorten)
{
    m_signalTreeItems.fill(nullptr);
    for (std::size_t i = 0; i < m_signalItems.size(); ++i) {
        // Works on a copy, because ShowPage hands the full name from m_signalItems to the signal
        // page. A name of exactly SignalNameMax characters stays whole; one character more is cut
        // to SignalNameMax and gets the '~'.
        QString text = m_signalItems[i].name;
        if (shorten && text.size() > SignalNameMax)
            text = text.left(SignalNameMax) + QLatin1Char('~');
        QTreeWidgetItem* item = m_tree->InsertItem(m_items[ItemParameters], text, TreeImageNone);
        if (!shorten)
            m_tree->SetCut(item, true);
        m_signalTreeItems[i] = item;
    }
}

// Measures the item texts rather than the visible rows, so folded signals count as well.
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
    // With a widest fixed item of 90 pixels, a widest signal of 80 and an indentation of 20, width
    // is 100; adding 20 for the indentation, 8 for the two frame edges and a margin of 16 gives
    // 144.
    m_tree->resize(width + m_tree->indentation() + 2 * FrameWidth + margin, m_tree->height());
}

void CGRTFrameCtrl::BuildTree()
{
    if (!m_tree)
        return;
    BeginTree();
    m_items.fill(nullptr);
    m_items[ItemSignals] = m_tree->InsertItem(nullptr, ItemText(ItemSignals), TreeImageNone);
    // Must exist before InsertSignalItems, which hangs the signals under it.
    m_items[ItemParameters] = m_tree->InsertItem(nullptr, ItemText(ItemParameters), TreeImageNone);
    ReadSignalItems();
    InsertSignalItems(true);
    // The remaining fixed items follow in the order of their constants, which the function table
    // in OnTreeSelChanged also follows.
    for (int item = ItemIM; item < ItemCount; ++item)
        m_items[static_cast<std::size_t>(item)] = m_tree->InsertItem(nullptr, ItemText(item), TreeImageNone);
    FitTree(TreeExtra);
    EndTree();
}

void CGRTFrameCtrl::RebuildTree()
{
    if (!m_tree)
        return;
    // The signal items go without the selection moving to another page.
    const QSignalBlocker blocker(m_tree);
    for (QTreeWidgetItem*& item : m_signalTreeItems) {
        // The entries are filled from the front without gaps, so the first null ends the list.
        if (item == nullptr)
            break;
        // The selection moves off the item before it is deleted; otherwise Qt would pick the next
        // current item itself.
        if (m_tree->currentItem() == item)
            m_tree->setCurrentItem(m_items[ItemParameters]);
        // Deleting a QTreeWidgetItem also takes it out of its parent.
        delete item;
        item = nullptr;
    }
    ReadSignalItems();
    InsertSignalItems(false);
    FitTree(0);
    LayoutTree();
}

// Moves the tree's selection and nothing else; the page follows through OnTreeSelChanged.
void CGRTFrameCtrl::SelectFunction(LONG functionId)
{
    if (m_tree == nullptr)
        return;
    if (QTreeWidgetItem* item = ItemOf(functionId))
        m_tree->setCurrentItem(item);
}

// The reverse of OnTreeSelChanged. The online and offline parameter functions share one item, and
// FunctionFirstSignal + 2 leads to the third signal. An id past the signals last read gives null.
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
    // Exceptions end here because Qt does not support throwing out of an event or signal handler.
    try {
        // Null has to be turned away before the searches: unused entries in both arrays are null
        // too and would match.
        if (item == nullptr)
            return;
        LONG function = 0;
        const auto fixed = std::find(m_items.begin(), m_items.end(), item);
        const auto signal = std::find(m_signalTreeItems.begin(), m_signalTreeItems.end(), item);
        if (fixed != m_items.end()) {
            // Indexed by the item's place in m_items, so this table and the item constants must
            // keep the same order.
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
    // One page serves all signals. It is returned only for an index inside m_signalItems, which
    // ShowPage relies on when it fetches the entry.
    const LONG index = functionId - FunctionFirstSignal;
    return index >= 0 && index < static_cast<LONG>(m_signalItems.size()) ? &m_signal : nullptr;
}

bool CGRTFrameCtrl::ShowPage(LONG functionId)
{
    // The link learns the new id even if no page is found for it; CyclicRead later takes the
    // function from there.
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
            // With the control already closing, buttons and placement are left alone.
            if (m_closing)
                return false;
            RequestClose();
        }
        m_buttons->EnableButtons();
    } else if (page == &m_signal) {
        // The index is in range, as PageOf answers with this page for existing signals only.
        // ShowSignal comes before Activate, so the page knows its signal when it starts.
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
    // Set before PlacePage, which works on m_visible. The window is shown last, so that it does
    // not appear at its old position and then jump.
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
    // The about and identification pages keep their own size and are just moved; the others fill
    // the page area and arrange their controls in Resize.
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

void CGRTFrameCtrl::UnmarkTree()
{
    for (QTreeWidgetItem* item : {m_items[ItemSignals], m_items[ItemParameters], m_items[ItemComment]})
        if (item != nullptr)
            m_tree->SetItemImage(item, TreeImageNone);
    // Signal items lose their marks only while a signal page is visible, and then all of them
    // together, not just the one shown.
    if (m_visible == &m_signal)
        for (QTreeWidgetItem* item : m_signalTreeItems)
            if (item != nullptr)
                m_tree->SetItemImage(item, TreeImageNone);
}

LONG CGRTFrameCtrl::CyclicRead(BYTE* selectSignals, BYTE* changed)
{
    const LONG function = m_link->GetFunctionId();
    if (m_visible == &m_signals)
        return m_signals.CyclicRead(function, changed);
    if (m_visible == &m_parameter) {
        // Brings back the buttons that OnOk or OnApply disabled, once the page has finished its
        // work.
        if (m_parameter.m_state == CGRTParameterDlg::StepIdle)
            m_buttons->EnableButtons();
        if (m_parameter.m_state == CGRTParameterDlg::StepModeSwitched) {
            // The module's signals changed with its mode.
            m_timer.stop();
            RebuildTree();
            // Called directly, since RebuildTree moves the selection with the tree's signals
            // blocked and the parameters item may already be current, so selecting it would report
            // no change.
            ShowPage(FunctionParameters);
            // A closing control gets no further cycles: its timer stays stopped.
            if (!m_closing)
                m_timer.start();
        }
        // Asks the link again instead of using the id fetched at the top, because ShowPage may
        // have changed it in between.
        return m_parameter.CyclicRead(m_link->GetFunctionId(), selectSignals, changed);
    }
    if (m_visible == &m_about)
        return m_about.CyclicRead(function, selectSignals);
    if (m_visible == &m_connection)
        return m_connection.CyclicRead(function, selectSignals);
    if (m_visible == &m_im) {
        // The read that OK started is finished, so the buttons come back.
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

void CGRTFrameCtrl::OnControlCommand(int id)
{
    switch (id) {
    case CommandClose: OnClose(); break;
    case CommandSignals: SelectFunction(FunctionSignals); break;
    case CommandHelp: OnHelp(); break;
    default: break;
    }
}

// The pages without a branch here have no write to start, and the call does nothing for them.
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
    // Disabled at once, so a second press cannot start the same work again while the first is
    // under way.
    m_buttons->DisableButtons();
    // The identification page reads when OK is pressed; it writes nothing.
    if (m_visible == &m_im) {
        // Just sets the state; the next CyclicRead passes control to the page, which does the
        // reading.
        m_im.m_state = CGRTIMDlg::StateRead;
        return;
    }
    // Set before the write starts, so the wish to close is in place whenever the write ends.
    // Showing another page in the meantime clears it.
    m_closeAfterWrite = true;
    StartWrite();
}

void CGRTFrameCtrl::OnApply()
{
    m_buttons->DisableButtons();
    // Drops the wish to close left by an earlier OK, so the control stays open after this write.
    m_closeAfterWrite = false;
    StartWrite();
}

LONG CGRTFrameCtrl::HelpContext(LONG functionId) const
{
    // The parameter page has one topic online and offline, and every
    // signal page shares one.
    if (functionId == FunctionParameters)
        return FunctionParametersOnline;
    // FunctionFirstSignal + 5 opens the topic of FunctionFirstSignal; an id beyond
    // FunctionLastSignalHelp is passed on as it is.
    if (functionId >= FunctionFirstSignal && functionId <= FunctionLastSignalHelp)
        return FunctionFirstSignal;
    return functionId;
}

// A list counts only together with its page being visible. For any other pair the answer is false,
// and text and anchor keep what the caller put in.
bool CGRTFrameCtrl::CellHint(int listId, int row, int column, QString& text, int& anchor)
{
    if (m_visible == &m_parameter && listId == CGRTParameterDlg::ParameterListId) {
        text = m_parameter.GetParameterHint(row, column);
        anchor = CGRTParameterDlg::TipAnchorId;
    } else if (m_visible == &m_parameter && listId == CGRTParameterDlg::SignalListId) {
        text = m_parameter.GetSignalHint(row, column);
        anchor = CGRTParameterDlg::TipAnchorId;
    } else if (m_visible == &m_signals && listId == CGRTSignalDiagnoseDlg::SignalListId) {
        text = m_signals.GetSignalHint(row, column);
        anchor = CGRTSignalDiagnoseDlg::TipAnchorId;
    } else if (m_visible == &m_signals && listId == CGRTSignalDiagnoseDlg::DiagnosisListId) {
        // A diagnosis has one hint for the whole row, so the column is not passed on.
        text = m_signals.GetDiagnosisHint(row);
        anchor = CGRTSignalDiagnoseDlg::TipAnchorId;
    } else if (m_visible == &m_signal && listId == CSignalDlg::SignalListId) {
        text = m_signal.GetSignalHint(row, column);
        anchor = CSignalDlg::TipAnchorId;
    } else if (m_visible == &m_signal && listId == CSignalDlg::ParameterListId) {
        text = m_signal.GetParameterHint(row, column);
        anchor = CSignalDlg::TipAnchorId;
    } else {
        return false;
    }
    return true;
}

void CGRTFrameCtrl::OnGUIEvent()
{
    if (m_visible != nullptr)
        m_visible->Refresh();
    m_link->ShowActivity();
    m_buttons->UpdateTexts();
    // Only the fixed items fetch their text anew. Signal items keep theirs, as those names come
    // from the module's properties; entries are null while no tree has been built.
    for (int item = 0; item < ItemCount; ++item)
        if (m_items[static_cast<std::size_t>(item)] != nullptr)
            m_items[static_cast<std::size_t>(item)]->setText(0, ItemText(item));
}
