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

#include <array>

#include "dlgs/CAboutDlg.h"
#include "dlgs/CConnectionDlg.h"
#include "dlgs/CPQFrameCtrlBase.h"
#include "dlgs/kpx/CDiagnoseDlg.h"
#include "dlgs/kpx/CHARTLiveListDlg.h"
#include "dlgs/kpx/CKPXCommentDlg.h"
#include "dlgs/kpx/CKPXIMDlg.h"
#include "dlgs/kpx/CKPXParameterDlg.h"
#include "dlgs/kpx/CKPXSignalDiagnoseDlg.h"
#include "dlgs/kpx/CModulLabelPrintDlg.h"
#include "platform/com/Guid.h"

// The control's own dispatch interface; it has no methods.
struct IKPXFrameCtrl : IDispatch {
    ZV7_INTERFACE(IKPXFrameCtrl, IDispatch, "88943018-A066-4200-A8B3-3B798CB3FFC3")
};

constexpr CLSID CLSID_KPXFrameCtrl = MakeGuid("BEFF4C5C-0D37-4336-96BA-29FFD7EC00B4");

class CKPXFrameCtrl final
    : public T_FrameControlOn<CKPXFrameCtrl, CPQFrameCtrlBase, zv7::com::DispatchImpl<IKPXFrameCtrl>> {
public:
    static constexpr int ToolbarId = 212;
    // Toolbar commands.
    static constexpr int CommandUpload = 32786;
    static constexpr int CommandDownload = 32783;
    static constexpr int CommandOverview = 32787;
    static constexpr int CommandSignals = 32790;
    static constexpr int CommandPrint = 32792;
    static constexpr int CommandHelp = 32791;
    static constexpr int TimerMs = 1000;
    static constexpr int PageCount = 9;
    // Messages of the control.
    static constexpr LONG TextWriteRefused = 30311;
    static constexpr LONG TextUploadRefused = 30323;
    static constexpr LONG TextDownloadRefused = 30324;

    CKPXFrameCtrl();
    ~CKPXFrameCtrl() override;

    // IWidgetControl
    HRESULT CreateControlWindow(QWidget* parent, QWidget** top) override { return CreateFrameWindow(parent, top); }

    CKPXParameterDlg& ParameterPage() { return m_parameter; }
    CKPXCommentDlg& CommentPage() { return m_comment; }
    CKPXSignalDiagnoseDlg& SignalPage() { return m_signals; }
    CDiagnoseDlg& OverviewPage() { return m_overview; }
    CHARTLiveListDlg& LiveListPage() { return m_hartList; }
    CKPXIMDlg& IMPage() { return m_im; }
    CModulLabelPrintDlg& LabelPage() { return m_labels; }

protected:
    bool CloseFunction() override;
    void OnGUIEvent() override;
    bool ShowModule() override;
    bool LinksEnabled(BYTE flag) const override { return flag != 0; }
    void BuildTree() override;
    bool OpenPage(LONG functionId) override;
    void PlacePage() override { PlacePage(m_visibleIndex); }
    void UnmarkTree() override;
    LONG CyclicRead(BYTE* selectSignals, BYTE* changed) override;
    void React(LONG status) override;
    void OnOk() override;
    void OnApply() override;
    void OnControlCommand(int id) override;
    LONG HelpContext(LONG functionId) const override;
    bool CellHint(int listId, int row, int column, QString& text, int& anchor) override;
    void OnTreeSelChanged(QTreeWidgetItem* item) override;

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
    QString PageTreeText(int index);
    bool ShowPage(LONG functionId);
    // The page window into the page area, sized with it where the page
    // follows the area.
    void PlacePage(int index);
    void OnIconButton();
    void OnTransfer(bool upload);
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

    int m_visibleIndex = -1;
    std::array<QTreeWidgetItem*, PageCount> m_items{};
};
