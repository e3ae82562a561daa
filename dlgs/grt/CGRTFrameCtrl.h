// The user interface of an I/O-module DTM: one control for the DTM's
// functions 2000 to 2006 and one function per signal (2100 and up), which
// opens on the page of its function and lets the user move between the
// pages through a navigation tree whose parameters item holds one child per
// signal. Around the pages it shows a header band with the module's texts
// and two logo links, a toolbar (signals page, print, help, redo, undo), the
// button strip and an eight-part status bar. Its timer runs the visible
// page's step; the page's answer decides whether the control enables its
// buttons, reports a failure or asks the DTM to have it closed. A switch of
// the module's operating mode rebuilds the signal items of the tree.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

#include "dlgs/CAboutDlg.h"
#include "dlgs/CActionArea.h"
#include "dlgs/CConnectionDlg.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/CPQFDTDialogBase.h"
#include "dlgs/CToolTip.h"
#include "dlgs/grt/CGRTCommentDlg.h"
#include "dlgs/grt/CGRTIMDlg.h"
#include "dlgs/grt/CGRTParameterDlg.h"
#include "dlgs/grt/CGRTSignalDiagnoseDlg.h"
#include "dlgs/grt/CSignalDlg.h"
#include "platform/com/Guid.h"

class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
namespace zv7::ui {
class CListView;
class CStatusBar;
class CTreeView;
}  // namespace zv7::ui

// The control's own dispatch interface; it has no methods.
struct IGRTFrameCtrl : IDispatch {
    ZV7_INTERFACE(IGRTFrameCtrl, IDispatch, "D37706F1-27E1-4841-8F8C-31ABDAADE555")
};

constexpr CLSID CLSID_GRTFrameCtrl = MakeGuid("3EFEC645-16A7-4063-A6FA-D1B851DF8B3F");

class CGRTFrameCtrl final : public T_FrameControl<CGRTFrameCtrl, zv7::com::DispatchImpl<IGRTFrameCtrl>> {
public:
    static constexpr int DialogId = 347;
    static constexpr int TreeId = 408;
    static constexpr int HeaderId = 230;
    static constexpr int LeftLogoId = 403;
    static constexpr int RightLogoId = 402;
    static constexpr int TipAnchorId = 413;
    static constexpr int ToolbarId = 348;
    // The button strip.
    static constexpr int OkButton = 252;
    static constexpr int CloseButton = 253;
    static constexpr int ApplyButton = 229;
    static constexpr int IconButton = 272;
    // Toolbar commands and the print menu's items.
    static constexpr int CommandClose = 32786;
    static constexpr int CommandSignals = 32792;
    static constexpr int CommandPrintPage = 32794;
    static constexpr int CommandPrintAll = 254;
    static constexpr int CommandHelp = 32793;
    static constexpr int CommandRedo = 32804;
    static constexpr int CommandUndo = 32805;
    // Functions of the pages.
    static constexpr LONG FunctionAbout = 2000;
    static constexpr LONG FunctionSignals = 2001;
    static constexpr LONG FunctionParametersOnline = 2002;
    static constexpr LONG FunctionParameters = 2003;
    static constexpr LONG FunctionIM = 2004;
    static constexpr LONG FunctionComment = 2005;
    static constexpr LONG FunctionTerminals = 2006;
    static constexpr LONG FunctionFirstSignal = 2100;
    // Every signal page has one help topic; the ids up to here share it.
    static constexpr LONG FunctionLastSignalHelp = 2148;
    static constexpr LONG PrintAllFunction = 5000;
    // The tree holds at most this many signal items.
    static constexpr int MaxSignalItems = 48;
    // A longer signal name is cut and marked with a tilde.
    static constexpr int SignalNameMax = 30;
    static constexpr int TimerMs = 550;
    // Messages of the control.
    static constexpr LONG TextWriteFailed = 30309;
    static constexpr LONG TextPrintFailed = 30311;
    static constexpr LONG TextReadFailed = 30312;
    static constexpr LONG TextOffline = 30314;

    struct SignalItem {
        LONG handle;
        QString name;
    };

    CGRTFrameCtrl();
    ~CGRTFrameCtrl() override;

    // IWidgetControl
    HRESULT CreateControlWindow(QWidget* parent, QWidget** top) override;

    // One step of the control's timer (the tests call it for time).
    void Tick();
    // A button of the strip, a toolbar command or a print-menu item.
    void OnCommand(int id);

    // What the control shows.
    QWidget* Top() const { return m_top; }
    zv7::ui::CStatusBar* StatusBar() const { return m_statusBar; }
    zv7::ui::CTreeView* Tree() const { return m_tree; }
    QTreeWidgetItem* ParametersItem() const { return m_items[ItemParameters]; }
    QToolButton* ToolButton(int command) const;
    // The print button's menu as the drop-down shows it.
    QMenu* PrintMenu();
    LONG CurrentFunction() const { return m_link ? m_link->GetFunctionId() : 0; }
    CPQDialogBase* VisiblePage() const { return m_visible; }
    bool TimerRunning() const { return m_timer.isActive(); }
    bool CloseRequested() const { return m_closing; }
    const std::vector<SignalItem>& SignalItems() const { return m_signalItems; }
    CGRTParameterDlg& ParameterPage() { return m_parameter; }
    CGRTSignalDiagnoseDlg& SignalsPage() { return m_signals; }
    CSignalDlg& SignalPage() { return m_signal; }
    CGRTIMDlg& IMPage() { return m_im; }
    CGRTCommentDlg& CommentPage() { return m_comment; }

protected:
    bool OpenFunction(LONG functionId) override;
    bool CloseFunction() override;
    void OnGUIEvent() override;

private:
    // The fixed items of the tree, in the tree's order.
    enum Item { ItemSignals, ItemParameters, ItemIM, ItemComment, ItemTerminals, ItemAbout, ItemCount };
    static constexpr std::array<LONG, ItemCount> ItemTexts{30200, 30220, 30260, 30270, CConnectionDlg::CaptionText,
                                                           30110};

    bool StartUp();
    bool CreateStatusBar();
    bool CreateHeader();
    void CreateToolbar();
    void BuildTree();
    void ReadSignalItems();
    void InsertSignalItems(bool shorten);
    void RebuildTree();
    void FitTree(int margin);
    QString ItemText(int item);
    void OnTreeSelChanged(QTreeWidgetItem* item);
    void SelectFunction(LONG functionId);
    bool ShowPage(LONG functionId);
    void HidePage();
    CPQDialogBase* PageOf(LONG functionId);
    QTreeWidgetItem* ItemOf(LONG functionId) const;
    void PlacePage();
    QRect GetPageRect() const;
    void OnSize(int width, int height);
    void LayoutTree();
    LONG CyclicRead(BYTE* selectSignals, BYTE* changed);
    void React(LONG status);
    void RequestClose();
    void Fail(LONG textId);
    void ShowText(LONG textId);
    void OnOk();
    void OnApply();
    void StartWrite();
    void OnPrint(LONG functionId);
    void OnHelp();
    void OnLogo(int id);
    void EnableUndoRedo(bool undo, bool redo);
    bool OnToolTip(QObject* button, QEvent* event);
    bool OnListHover(QObject* viewport, QEvent* event);

    CAboutDlg m_about;
    CGRTParameterDlg m_parameter;
    CConnectionDlg m_connection;
    CGRTIMDlg m_im;
    CGRTCommentDlg m_comment;
    CGRTSignalDiagnoseDlg m_signals;
    CSignalDlg m_signal;

    std::vector<SignalItem> m_signalItems;
    CPQDialogBase* m_visible = nullptr;
    bool m_closing = false;
    bool m_closeAfterWrite = false;
    bool m_linksEnabled = false;
    // A tick, or a question to the user, is under way: a tick now is dropped.
    bool m_busy = false;
    std::array<QTreeWidgetItem*, ItemCount> m_items{};
    std::array<QTreeWidgetItem*, MaxSignalItems> m_signalTreeItems{};
    QPointer<QWidget> m_top;
    zv7::ui::CStatusBar* m_statusBar = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_printMenu = nullptr;
    zv7::ui::CTreeView* m_tree = nullptr;
    zv7::ui::CListView* m_header = nullptr;
    std::unique_ptr<CPQDialogBasicFunctions> m_link;
    std::unique_ptr<CActionArea> m_buttons;
    std::unique_ptr<CToolTip> m_tip;
    std::unique_ptr<QObject> m_events;
    QTimer m_timer;
};
