/*
 * Runs the central module's control: a tree with one item per page, the page it selects, a button
 * strip and a toolbar. A selected item goes through OnTreeSelChanged to ShowPage, which hides the
 * old page, activates the new one, chooses its buttons and places it. CyclicRead hands a tick to
 * the visible page, and React turns a status into button states or a message. The page index ties
 * this together: Pages, Page, m_items and the switches over it use the same order. m_busy is held
 * while a transfer question, a label print or an export runs.
 */
#include "dlgs/kpx/CKPXFrameCtrl.h"

#include <QPushButton>

#include <algorithm>

#include "platform/ui/BstrText.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr int TreeMargin = 2 * 4 + 16;

// The toolbar's buttons; 0 is a separator.
constexpr CPQFrameCtrlBase::ToolbarButton ToolbarButtons[] = {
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
constexpr LONG ExportTip = 30341;
// Questions of the transfers: text and title.
constexpr LONG UploadQuestion = 30339;
constexpr LONG UploadTitle = 30340;
constexpr LONG DownloadQuestion = 30337;
constexpr LONG DownloadTitle = 30338;
// AskUser: a question with yes and no, yes preset.
constexpr LONG KindQuestion = 2;
constexpr LONG ButtonsYesNo = 4;
constexpr LONG AnswerYes = 6;

constexpr CPQFrameCtrlBase::FrameShape Shape{CKPXFrameCtrl::ToolbarId,
                                             ToolbarButtons,
                                             CKPXFrameCtrl::CommandPrint,
                                             CKPXFrameCtrl::TimerMs,
                                             CKPXFrameCtrl::TextWriteRefused,
                                             CKPXFrameCtrl::TextReadFailed,
                                             "KPX"};

}  // namespace

// One row per page: function id, tree text, button strip and whether the page follows the size of
// the page area. The row number is the page index, so a row moved here must also move in Page and
// in the switches of PlacePage and CyclicRead; row 2, for example, is the parameter page and case
// 2 in both. A row with true in the last place also needs its case in PlacePage.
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
    : T_FrameControlOn(Shape),
      m_overview(&LangResources(), nullptr),
      m_signals(&LangResources(), nullptr),
      m_parameter(&LangResources(), nullptr),
      m_hartList(&LangResources(), nullptr),
      m_im(&LangResources(), nullptr),
      m_comment(&LangResources(), nullptr),
      m_connection(&LangResources(), nullptr),
      m_labels(&LangResources(), nullptr),
      m_about(&LangResources(), nullptr, CAboutDlg::CentralModuleTitle)
{
    SetPages(m_overview, m_signals, m_parameter, m_hartList, m_im, m_comment, m_connection, m_labels, m_about);
    SetHintLists({{&m_signals, CKPXSignalDiagnoseDlg::SignalListId},
                  {&m_signals, CKPXSignalDiagnoseDlg::DiagnosisListId},
                  {&m_parameter, CKPXParameterDlg::ListId}});
    FollowUndoState({&m_signals, &m_parameter, &m_comment});
    SetUndoPages({&m_parameter, &m_comment});
}

CKPXFrameCtrl::~CKPXFrameCtrl()
{
    // The window goes while the page members still exist: they are destroyed after this body and
    // before the base class.
    DestroyFrameWindow();
}

CPQDialogBase* CKPXFrameCtrl::Page(int index)
{
    CPQDialogBase* pages[PageCount] = {&m_overview, &m_signals, &m_parameter, &m_hartList, &m_im,
                                       &m_comment,  &m_connection, &m_labels, &m_about};
    return index >= 0 && index < PageCount ? pages[index] : nullptr;
}

// The parameter page has two function ids but one row, so the offline id is looked up as the
// online one. An unknown id gives -1, which must be tested before Pages is indexed.
int CKPXFrameCtrl::PageIndex(LONG functionId)
{
    if (functionId == CKPXParameterDlg::OfflineFunction)
        functionId = CKPXParameterDlg::OnlineFunction;
    for (int i = 0; i < PageCount; ++i)
        if (Pages[static_cast<std::size_t>(i)].function == functionId)
            return i;
    return -1;
}

bool CKPXFrameCtrl::OpenPage(LONG functionId)
{
    if (PageIndex(functionId) < 0)
        return false;
    // Only the tree selection is changed; the page itself follows from it through
    // OnTreeSelChanged.
    SelectFunction(functionId);
    return true;
}

bool CKPXFrameCtrl::ShowModule()
{
    return CreateStatusBar() && CreateHeader();
}

QString CKPXFrameCtrl::PageTreeText(int index)
{
    return TreeText(Pages[static_cast<std::size_t>(index)].treeText);
}

void CKPXFrameCtrl::BuildTree()
{
    if (!m_tree)
        return;
    BeginTree();
    int width = 0;
    for (int i = 0; i < PageCount; ++i) {
        m_items[static_cast<std::size_t>(i)] = m_tree->InsertItem(nullptr, PageTreeText(i), TreeImageNone);
        width = std::max(width, m_tree->fontMetrics().horizontalAdvance(PageTreeText(i)));
    }
    m_tree->resize(width + m_tree->indentation() + TreeMargin, m_tree->height());
    EndTree();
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
        // The item's position in m_items is its page index. A null item is turned away separately,
        // since it could match an entry not filled yet.
        const auto found = std::find(m_items.begin(), m_items.end(), item);
        if (item == nullptr || found == m_items.end())
            return;
        LONG function = Pages[static_cast<std::size_t>(found - m_items.begin())].function;
        // The tree has one parameter item for both ids; a primary state of zero opens the page
        // under its offline id.
        if (function == CKPXParameterDlg::OnlineFunction && m_link->IsPrimaryStateZero())
            function = CKPXParameterDlg::OfflineFunction;
        ShowPage(function);
    } catch (...) {
    }
}

// The function id is stored and the old page hidden before the index is tested, so an unknown id
// leaves the control without a page and repaints the area. Called with the offline id, it opens
// the parameter page and keeps that id in m_link.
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
    // The result is not used: the page appears with its buttons even when Activate returns false.
    // The HART list, for one, can start its round again on a later tick.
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

// Needs a valid index, as the page pointer is not tested. A page of fixed size is only moved; the
// others get the whole page area and then fit their contents in their own Resize.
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

void CKPXFrameCtrl::UnmarkTree()
{
    if (m_visibleIndex >= 0)
        m_tree->SetItemImage(m_items[static_cast<std::size_t>(m_visibleIndex)], TreeImageNone);
}

// The parameter page gets the function id by address and may exchange it, so the id is written
// back to m_link; PageIndex maps the online and the offline id to row 2, so the page index stays
// the same. The connection and about pages report into a local byte, which leaves the caller's
// changed flag as it was.
LONG CKPXFrameCtrl::CyclicRead(BYTE* /*selectSignals*/, BYTE* changed)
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
    case CYCLIC_NEW_DATA_2: m_buttons->EnableButtons(); break;
    // A failed read leaves the control open on the page it shows.
    case CYCLIC_READ_FAILED:
        // With the timer stopped, later ticks cannot raise the same message again.
        m_timer.stop();
        ShowText(TextReadFailed);
        break;
    default: CPQFrameCtrlBase::React(status); break;
    }
}

void CKPXFrameCtrl::OnControlCommand(int id)
{
    switch (id) {
    case IconButton: OnIconButton(); break;
    case CommandUpload: OnTransfer(true); break;
    case CommandDownload: OnTransfer(false); break;
    case CommandOverview: SelectFunction(1009); break;
    case CommandSignals: SelectFunction(1001); break;
    case CommandPrint: OnPrint(m_link->GetFunctionId()); break;
    case CommandHelp: OnHelp(); break;
    default: break;
    }
}

void CKPXFrameCtrl::OnOk()
{
    m_buttons->DisableButtons();
    // The identification page reads when OK is pressed; it writes nothing.
    if (m_visible != &m_im)
        m_closeAfterWrite = true;
    if (m_visible == &m_parameter) {
        // When no write starts, there is no end of a write that could close the control, so OK
        // closes it here; the timer is stopped first.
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
            // With no write under way, the page goes back to its idle step and stays open, where
            // OK would close the control.
            m_parameter.m_state = CKPXParameterDlg::StateIdle;
        }
    } else if (m_visible == &m_comment) {
        m_comment.RequestWrite();
    }
}

// Asks the user first, then requests the transfer. There are three outcomes: a failed call goes to
// Fail, a refusal shows its own text, and an accepted request shows no message here.
void CKPXFrameCtrl::OnTransfer(bool upload)
{
    // Yes is preset, so the result of AskUser has to be tested as well: a question that was not
    // asked would otherwise count as agreement.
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
    // E_FAIL stays when the properties interface is missing, so that case ends in Fail like a
    // failed call.
    HRESULT hr = E_FAIL;
    if (properties)
        hr = upload ? properties->requestUpload(&accepted) : properties->requestDownload(&accepted);
    if (hr != S_OK)
        Fail(TextReadFailed);
    else if (accepted == VARIANT_FALSE)
        ShowText(upload ? TextUploadRefused : TextDownloadRefused);
}

LONG CKPXFrameCtrl::HelpContext(LONG functionId) const
{
    // The parameter page has one help topic, whether online or offline.
    return functionId == CKPXParameterDlg::OfflineFunction ? CKPXParameterDlg::OnlineFunction : functionId;
}

// True means that the list belongs to the visible page, even if the text is empty; on false, text
// and anchor are untouched. The two lists of the signal page share one anchor.
bool CKPXFrameCtrl::CellHint(int listId, int row, int column, QString& text, int& anchor)
{
    if (m_visible == &m_parameter && listId == CKPXParameterDlg::ListId) {
        text = m_parameter.GetCellToolTip(row, column);
        anchor = CKPXParameterDlg::TipAnchorId;
    } else if (m_visible == &m_signals && listId == CKPXSignalDiagnoseDlg::SignalListId) {
        text = m_signals.GetSignalToolTip(row, column);
        anchor = CKPXSignalDiagnoseDlg::TipAnchorId;
    } else if (m_visible == &m_signals && listId == CKPXSignalDiagnoseDlg::DiagnosisListId) {
        text = m_signals.GetDiagnosisToolTip(row, column);
        anchor = CKPXSignalDiagnoseDlg::TipAnchorId;
    } else {
        return false;
    }
    return true;
}

// Of the pages only the visible one is refreshed here, while the tree captions are renewed for all
// of them. An entry of m_items can be null when the tree was not built, hence the test.
void CKPXFrameCtrl::OnGUIEvent()
{
    if (m_visible != nullptr)
        m_visible->Refresh();
    m_link->ShowActivity();
    for (int i = 0; i < PageCount; ++i)
        if (m_items[static_cast<std::size_t>(i)] != nullptr)
            m_items[static_cast<std::size_t>(i)]->setText(0, PageTreeText(i));
    m_buttons->UpdateTexts();
}

bool CKPXFrameCtrl::CloseFunction()
{
    const bool closed = CPQFrameCtrlBase::CloseFunction();
    // Set back after the base's close, whatever its result: with -1, CyclicRead falls to its
    // default and no page is read.
    m_visibleIndex = -1;
    return closed;
}
