// The user interface of the central-module DTM: one control for the DTM's
// functions 1000 to 1009, which opens on the page of its function and lets
// the user move between the nine pages of the central module through a
// navigation tree. Around the pages it shows a header band with the
// module's texts and two logo links, a toolbar (upload, download, two page
// shortcuts, print, help, redo, undo), the button strip and an eight-part
// status bar. Its timer runs the visible page's step once a second; the
// page's answer decides whether the control enables its buttons, reports a
// failure or asks the DTM to have it closed.
#pragma once

#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

#include "dlgs/CAboutDlg.h"
#include "dlgs/CActionArea.h"
#include "dlgs/CConnectionDlg.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/CPQFDTDialogBase.h"
#include "dlgs/CToolTip.h"
#include "dlgs/kpx/CDiagnoseDlg.h"
#include "dlgs/kpx/CHARTLiveListDlg.h"
#include "dlgs/kpx/CKPXCommentDlg.h"
#include "dlgs/kpx/CKPXIMDlg.h"
#include "dlgs/kpx/CKPXParameterDlg.h"
#include "dlgs/kpx/CKPXSignalDiagnoseDlg.h"
#include "dlgs/kpx/CModulLabelPrintDlg.h"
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
struct IKPXFrameCtrl : IDispatch {
    ZV7_INTERFACE(IKPXFrameCtrl, IDispatch, "88943018-A066-4200-A8B3-3B798CB3FFC3")
};

constexpr CLSID CLSID_KPXFrameCtrl = MakeGuid("BEFF4C5C-0D37-4336-96BA-29FFD7EC00B4");

class CKPXFrameCtrl final : public T_FrameControl<CKPXFrameCtrl, zv7::com::DispatchImpl<IKPXFrameCtrl>> {
public:
    static constexpr int DialogId = 347;
    static constexpr int TreeId = 408;
    static constexpr int HeaderId = 230;
    static constexpr int LeftLogoId = 403;
    static constexpr int RightLogoId = 402;
    static constexpr int TipAnchorId = 413;
    static constexpr int ToolbarId = 212;
    // The button strip.
    static constexpr int OkButton = 252;
    static constexpr int CloseButton = 253;
    static constexpr int ApplyButton = 229;
    static constexpr int IconButton = 272;
    // Toolbar commands and the print menu's items.
    static constexpr int CommandUpload = 32786;
    static constexpr int CommandDownload = 32783;
    static constexpr int CommandOverview = 32787;
    static constexpr int CommandSignals = 32790;
    static constexpr int CommandPrint = 32792;
    static constexpr int CommandPrintPage = 32794;
    static constexpr int CommandPrintAll = 254;
    static constexpr int CommandHelp = 32791;
    static constexpr int CommandRedo = 32804;
    static constexpr int CommandUndo = 32805;
    // The whole data set as a print request.
    static constexpr LONG PrintAllFunction = 5000;
    static constexpr int TimerMs = 1000;
    static constexpr int PageCount = 9;
    // Messages of the control.
    static constexpr LONG TextWriteRefused = 30311;
    static constexpr LONG TextReadFailed = 30312;
    static constexpr LONG TextOffline = 30314;
    static constexpr LONG TextUploadRefused = 30323;
    static constexpr LONG TextDownloadRefused = 30324;

    CKPXFrameCtrl();
    ~CKPXFrameCtrl() override;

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
    QToolButton* ToolButton(int command) const;
    // The print button's menu as the drop-down shows it.
    QMenu* PrintMenu();
    LONG CurrentFunction() const { return m_link ? m_link->GetFunctionId() : 0; }
    CPQDialogBase* VisiblePage() const { return m_visible; }
    bool TimerRunning() const { return m_timer.isActive(); }
    bool CloseRequested() const { return m_closing; }
    CKPXParameterDlg& ParameterPage() { return m_parameter; }
    CKPXCommentDlg& CommentPage() { return m_comment; }
    CKPXSignalDiagnoseDlg& SignalPage() { return m_signals; }
    CDiagnoseDlg& OverviewPage() { return m_overview; }
    CHARTLiveListDlg& LiveListPage() { return m_hartList; }
    CKPXIMDlg& IMPage() { return m_im; }
    CModulLabelPrintDlg& LabelPage() { return m_labels; }

protected:
    bool OpenFunction(LONG functionId) override;
    bool CloseFunction() override;
    void OnGUIEvent() override;

private:
    enum class Strip { Close, CloseApplyOk, CloseOkIcon, CloseOk };
    struct Navigation {
        LONG function;
        LONG treeText;
        Strip strip;
        bool resized;
    };
    static const std::array<Navigation, PageCount> Pages;

    CPQDialogBase* Page(int index);
    static int PageIndex(LONG functionId);
    bool StartUp();
    bool CreateStatusBar();
    bool CreateHeader();
    void CreateToolbar();
    void BuildTree();
    QString TreeText(int index);
    void OnTreeSelChanged(QTreeWidgetItem* item);
    bool ShowPage(LONG functionId);
    void HidePage();
    // The page window into the page area, sized with it where the page
    // follows the area.
    void PlacePage(int index);
    QRect GetPageRect() const;
    void OnSize(int width, int height);
    void LayoutTree();
    LONG CyclicRead(BYTE* changed);
    void React(LONG status);
    void RequestClose();
    void Fail(LONG textId);
    void ShowText(LONG textId);
    void OnOk();
    void OnIconButton();
    void OnApply();
    void OnTransfer(bool upload);
    void OnPrint(LONG functionId);
    void OnHelp();
    void OnLogo(int id);
    void EnableUndoRedo(bool undo, bool redo);
    bool OnToolTip(QObject* button, QEvent* event);
    bool OnListHover(QObject* viewport, QEvent* event);
    void SelectFunction(LONG functionId);

    // The pages, in the order of the tree.
    CDiagnoseDlg m_overview;
    CKPXSignalDiagnoseDlg m_signals;
    CKPXParameterDlg m_parameter;
    CHARTLiveListDlg m_hartList;
    CKPXIMDlg m_im;
    CKPXCommentDlg m_comment;
    CConnectionDlg m_connection;
    CModulLabelPrintDlg m_labels;
    CAboutDlg m_about;

    CPQDialogBase* m_visible = nullptr;
    int m_visibleIndex = -1;
    bool m_closing = false;
    bool m_closeAfterWrite = false;
    bool m_linksEnabled = false;
    // A tick, or a question to the user, is under way: a tick now is dropped.
    bool m_busy = false;
    std::array<QTreeWidgetItem*, PageCount> m_items{};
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
