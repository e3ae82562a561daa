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

#include <QString>

#include <array>
#include <vector>

#include "dlgs/CAboutDlg.h"
#include "dlgs/CConnectionDlg.h"
#include "dlgs/CPQFrameCtrlBase.h"
#include "dlgs/grt/CGRTCommentDlg.h"
#include "dlgs/grt/CGRTIMDlg.h"
#include "dlgs/grt/CGRTParameterDlg.h"
#include "dlgs/grt/CGRTSignalDiagnoseDlg.h"
#include "dlgs/grt/CSignalDlg.h"
#include "platform/com/Guid.h"

// The control's own dispatch interface; it has no methods.
struct IGRTFrameCtrl : IDispatch {
    ZV7_INTERFACE(IGRTFrameCtrl, IDispatch, "D37706F1-27E1-4841-8F8C-31ABDAADE555")
};

constexpr CLSID CLSID_GRTFrameCtrl = MakeGuid("3EFEC645-16A7-4063-A6FA-D1B851DF8B3F");

class CGRTFrameCtrl final
    : public T_FrameControlOn<CGRTFrameCtrl, CPQFrameCtrlBase, zv7::com::DispatchImpl<IGRTFrameCtrl>> {
public:
    static constexpr int ToolbarId = 348;
    // Toolbar commands.
    static constexpr int CommandClose = 32786;
    static constexpr int CommandSignals = 32792;
    static constexpr int CommandHelp = 32793;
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
    // The tree holds at most this many signal items.
    static constexpr int MaxSignalItems = 48;
    // A longer signal name is cut and marked with a tilde.
    static constexpr int SignalNameMax = 30;
    static constexpr int TimerMs = 550;
    // Messages of the control.
    static constexpr LONG TextWriteFailed = 30309;
    static constexpr LONG TextPrintFailed = 30311;

    struct SignalItem {
        LONG handle;
        QString name;
    };

    CGRTFrameCtrl();
    ~CGRTFrameCtrl() override;

    // IWidgetControl
    HRESULT CreateControlWindow(QWidget* parent, QWidget** top) override { return CreateFrameWindow(parent, top); }

    QTreeWidgetItem* ParametersItem() const { return m_items[ItemParameters]; }
    const std::vector<SignalItem>& SignalItems() const { return m_signalItems; }
    CGRTParameterDlg& ParameterPage() { return m_parameter; }
    CGRTSignalDiagnoseDlg& SignalsPage() { return m_signals; }
    CSignalDlg& SignalPage() { return m_signal; }
    CGRTIMDlg& IMPage() { return m_im; }
    CGRTCommentDlg& CommentPage() { return m_comment; }

protected:
    void OnGUIEvent() override;
    bool ShowModule() override;
    bool LinksEnabled(BYTE flag) const override { return flag == 1; }
    void BuildTree() override;
    bool OpenPage(LONG functionId) override;
    void PlacePage() override;
    void UnmarkTree() override;
    LONG CyclicRead(BYTE* selectSignals, BYTE* changed) override;
    void OnOk() override;
    void OnApply() override;
    void OnControlCommand(int id) override;
    LONG HelpContext(LONG functionId) const override;
    bool CellHint(int listId, int row, int column, QString& text, int& anchor) override;
    bool PageAsking() const override { return m_parameter.Asking(); }
    void ShowSignals() override { SelectFunction(FunctionSignals); }
    void OnTreeSelChanged(QTreeWidgetItem* item) override;

private:
    // The fixed items of the tree, in the tree's order.
    enum Item { ItemSignals, ItemParameters, ItemIM, ItemComment, ItemTerminals, ItemAbout, ItemCount };
    static constexpr std::array<LONG, ItemCount> ItemTexts{30200, 30220, 30260, 30270, CConnectionDlg::CaptionText,
                                                           30110};

    void ReadSignalItems();
    void InsertSignalItems(bool shorten);
    void RebuildTree();
    void FitTree(int margin);
    QString ItemText(int item);
    void SelectFunction(LONG functionId);
    bool ShowPage(LONG functionId);
    CPQDialogBase* PageOf(LONG functionId);
    QTreeWidgetItem* ItemOf(LONG functionId) const;
    void StartWrite();

    CAboutDlg m_about;
    CGRTParameterDlg m_parameter;
    CConnectionDlg m_connection;
    CGRTIMDlg m_im;
    CGRTCommentDlg m_comment;
    CGRTSignalDiagnoseDlg m_signals;
    CSignalDlg m_signal;

    std::vector<SignalItem> m_signalItems;
    std::array<QTreeWidgetItem*, ItemCount> m_items{};
    std::array<QTreeWidgetItem*, MaxSignalItems> m_signalTreeItems{};
};
