// What the central module's and the I/O module's controls share around
// their pages: the control window (dialog 347) with a header band of the
// module's texts and two logo links, a toolbar whose print button drops a
// menu (this page, the whole data set), the button strip, an eight-part
// status bar, the navigation tree's column and the page area beside it.
// Its timer runs the visible page's step; the page's answer decides whether
// the control enables its buttons, reports a failure or asks the DTM to have
// it closed. Tool tips of the toolbar, hover hints of the pages' list cells,
// help, the logo links, print requests and undo/redo are served here too.
//
// A control adds its pages, its tree and which function shows which page,
// its toolbar buttons and commands, what OK and Apply do, and the answers
// of a page's step that it treats differently.
#pragma once

#include <QPointer>
#include <QString>
#include <QStyle>
#include <QTimer>

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "dlgs/CActionArea.h"
#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/CPQFDTDialogBase.h"
#include "dlgs/CToolTip.h"

class QEvent;
class QMenu;
class QObject;
class QRect;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class QWidget;
namespace zv7::ui {
class CListView;
class CStatusBar;
class CTreeView;
}  // namespace zv7::ui

class CPQFrameCtrlBase : public CPQFDTDialogBase {
public:
    static constexpr int DialogId = 347;
    static constexpr int TreeId = 408;
    static constexpr int HeaderId = 230;
    static constexpr int LeftLogoId = 403;
    static constexpr int RightLogoId = 402;
    static constexpr int TipAnchorId = 413;
    // The button strip.
    static constexpr int OkButton = 252;
    static constexpr int CloseButton = 253;
    static constexpr int ApplyButton = 229;
    static constexpr int IconButton = 272;
    // The print menu's items and the undo buttons.
    static constexpr int CommandPrintPage = 32794;
    static constexpr int CommandPrintAll = 254;
    static constexpr int CommandRedo = 32804;
    static constexpr int CommandUndo = 32805;
    // The whole data set as a print request.
    static constexpr LONG PrintAllFunction = 5000;
    // Messages of the control.
    static constexpr LONG TextReadFailed = 30312;
    static constexpr LONG TextOffline = 30314;

    // A toolbar button: command, tip text, standard picture; 0 is a separator.
    struct ToolbarButton {
        int command;
        LONG tip;
        QStyle::StandardPixmap picture;
    };
    // What sets one control's frame apart from the other's.
    struct FrameShape {
        int toolbarId;
        // The toolbar's buttons, left to right.
        std::span<const ToolbarButton> toolbar;
        // The toolbar button that drops the print menu.
        int printButton;
        int timerMs;
        // The message of a page that cannot go on with its write.
        LONG writeFailedText;
        // The message of a print request the DTM refused.
        LONG printFailedText;
        // Fills "%s" of the terminal page's tree item, as the page's caption.
        const char* moduleKind;
    };

    explicit CPQFrameCtrlBase(const FrameShape& shape);
    ~CPQFrameCtrlBase() override;

    // One step of the control's timer (the tests call it for time).
    void Tick();
    // A button of the strip, a toolbar command or a print-menu item.
    void OnCommand(int id);

    // What the control shows.
    QWidget* Top() const { return m_top; }
    zv7::ui::CStatusBar* StatusBar() const { return m_statusBar; }
    zv7::ui::CTreeView* Tree() const { return m_tree; }
    QToolButton* ToolButton(int command) const;
    // The print button's menu as the drop-down shows it.
    QMenu* PrintMenu();
    LONG CurrentFunction() const { return m_link ? m_link->GetFunctionId() : 0; }
    CPQDialogBase* VisiblePage() const { return m_visible; }
    bool TimerRunning() const { return m_timer.isActive(); }
    bool CloseRequested() const { return m_closing; }

protected:
    // The control's pages, in the order they are made; given once, by the
    // control's constructor.
    template <class... Page>
    void SetPages(Page&... pages)
    {
        m_pages = {HostedPage{&pages, &pages.Link()}...};
    }
    // The pages' lists whose cells tell a hover hint through the control.
    void SetHintLists(std::vector<std::pair<CPQDialogBase*, int>> lists) { m_hintLists = std::move(lists); }
    // Pages whose undo state the toolbar's undo buttons follow, and those the
    // buttons act on.
    void FollowUndoState(std::initializer_list<CPQDialogBase*> pages);
    void SetUndoPages(std::vector<CPQDialogBase*> pages) { m_undoPages = std::move(pages); }

    // IWidgetControl's CreateControlWindow for the control.
    HRESULT CreateFrameWindow(QWidget* parent, QWidget** top);
    // Stops the timer and frees the control window; the control's
    // destructor calls it before its pages go.
    void DestroyFrameWindow();

    bool OpenFunction(LONG functionId) override;
    bool CloseFunction() override;

    // The header and the status bar, in the control's order; false when one
    // of them cannot be read.
    virtual bool ShowModule() = 0;
    // Whether the device information's flag opens the logo links.
    virtual bool LinksEnabled(BYTE flag) const = 0;
    virtual void BuildTree() = 0;
    // Shows the page of the function the control was opened with; false
    // for a function the control does not serve.
    virtual bool OpenPage(LONG functionId) = 0;
    // Places the visible page's window into the page area.
    virtual void PlacePage() = 0;
    // Resets the tree's change marks of the visible page.
    virtual void UnmarkTree() = 0;
    // The visible page's step.
    virtual LONG CyclicRead(BYTE* selectSignals, BYTE* changed) = 0;
    // What the control does with the answer of a page's step.
    virtual void React(LONG status);
    virtual void OnOk() = 0;
    virtual void OnApply() = 0;
    // A command the control has beyond the common ones.
    virtual void OnControlCommand(int id) = 0;
    // The help topic of a function.
    virtual LONG HelpContext(LONG functionId) const = 0;
    // The hover hint of a list cell of the visible page and the page's tip
    // anchor; false for a list without hints.
    virtual bool CellHint(int listId, int row, int column, QString& text, int& anchor) = 0;
    // A page waits for the user's answer: its ticks are dropped.
    virtual bool PageAsking() const { return false; }
    // A page's step asked for the signals page.
    virtual void ShowSignals() {}

    bool CreateStatusBar();
    bool CreateHeader();
    void CreateToolbar();
    // The tree emptied with its two images; after the items, it follows the
    // selection and takes its column.
    void BeginTree();
    void EndTree();
    virtual void OnTreeSelChanged(QTreeWidgetItem* item) = 0;
    // A tree item's text; the terminal page's item names the module kind.
    QString TreeText(LONG textId);
    QRect GetPageRect() const;
    void HidePage();
    void OnSize(int width, int height);
    void LayoutTree();
    void RequestClose();
    void OnClose();
    void Fail(LONG textId);
    void ShowText(LONG textId);
    void OnPrint(LONG functionId);
    void OnHelp();

    static constexpr int TreeImageChanged = 0;
    static constexpr int TreeImageNone = 1;

    CPQDialogBase* m_visible = nullptr;
    bool m_closing = false;
    bool m_closeAfterWrite = false;
    bool m_linksEnabled = false;
    // A tick, or a question to the user, is under way: a tick now is dropped.
    bool m_busy = false;
    QPointer<QWidget> m_top;
    zv7::ui::CStatusBar* m_statusBar = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_printMenu = nullptr;
    zv7::ui::CTreeView* m_tree = nullptr;
    zv7::ui::CListView* m_header = nullptr;
    std::unique_ptr<CPQDialogBasicFunctions> m_link;
    std::unique_ptr<CActionArea> m_buttons;
    std::unique_ptr<CToolTip> m_tip;
    QTimer m_timer;

private:
    bool StartUp();
    void OnLogo(int id);
    void EnableUndoRedo(bool undo, bool redo);
    bool OnToolTip(QObject* button, QEvent* event);
    bool OnListHover(QObject* viewport, QEvent* event);

    // A page and the link through which it shows its status.
    struct HostedPage {
        CPQDialogBase* page;
        CPQDialogBasicFunctions* link;
    };

    FrameShape m_shape;
    std::vector<HostedPage> m_pages;
    std::vector<std::pair<CPQDialogBase*, int>> m_hintLists;
    std::vector<CPQDialogBase*> m_undoPages;
    std::unique_ptr<QObject> m_events;
};
