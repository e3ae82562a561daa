// The child-DTM address control: one page over dialog 103 listing the
// device DTMs below the I/O module's channels, with the address combo,
// Accept, Refresh and Close and a status bar. Whatever function the frame
// opens, this page opens. The page's logic is CAddressPage; the control
// shows its state after every call and hands it what the user does.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "childaddr/CAddressPage.h"
#include "childaddr/CPQFDTDialogBase.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/ui/IWidgetControl.h"

class QLabel;
class QPushButton;

namespace zv7::ui {
class CComboBox;
class CListView;
class CStatusBar;
}  // namespace zv7::ui

// The control's own dispatch interface; it has no methods.
struct IWendalCtrl : IDispatch {
    ZV7_INTERFACE(IWendalCtrl, IDispatch, "34E2A024-71CB-48B1-B854-3841ACD12F13")
};

namespace wendal {

// The dialog ids of the page.
enum WendalControlId : int {
    IDD_WENDAL = 103,
    IDC_CHILD_LIST = 201,
    IDC_ACCEPT = 202,
    IDC_ADDRESS_LABEL = 203,
    IDC_ADDRESS_COMBO = 204,
    IDC_CLOSE = 205,
    IDC_REFRESH = 206,
};

// The columns of the child list as they stand on screen.
enum ChildListColumn : int {
    COLUMN_ICON = 0,
    COLUMN_BUS_ADDRESS = 1,
    COLUMN_TAG = 2,
    COLUMN_DEVICE = 3,
    COLUMN_VENDOR = 4,
    COLUMN_VERSION = 5,
};

// The images of the list rows.
enum ChildListImage : int {
    IMAGE_LOCKED = 0,
    IMAGE_WRITABLE = 1
};

// The window of the control: dialog 103 that reports its size changes.
class CWendalWindow : public QWidget {
public:
    explicit CWendalWindow(QWidget* parent = nullptr) : QWidget(parent) { }
    std::function<void(int width, int height)> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class CWendalCtrl final : public zv7::com::ComObject<CWendalCtrl, zv7::com::DispatchImpl<IDtmActiveXControl>,
                                                     zv7::com::DispatchImpl<IPQ_GUIEvent>,
                                                     zv7::com::DispatchImpl<IWendalCtrl>, IWidgetControl>,
                          public CPQFDTDialogBase {
public:
    CWendalCtrl();
    ~CWendalCtrl() override;

    // IWidgetControl
    HRESULT CreateControlWindow(QWidget* parent, QWidget** top) override;
    // IDtmActiveXControl
    HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
    // IPQ_GUIEvent: a change from another thread is shown on the control's
    // own thread and answered at once.
    HRESULT OnLanguageChanged() override;

    // The scan, as button 206 runs it. False before the page opened.
    bool Refresh();
    QWidget* Window() const { return m_window; }

protected:
    bool OpenFunction(LONG functionId) override;
    bool CloseFunction() override { return true; }
    void OnGUIEvent() override;
    HRESULT GetGUIEventSink(IPQ_GUIEvent** sink) override;

private:
    bool FindControls();
    bool CreateListColumns();
    void CreateStatusBar();
    void SetButtonTexts();
    void SetColumnTexts();
    bool GetAddressRange(BYTE& first, BYTE& last);
    void FillAddressCombo();
    // Shows the page's state; rows anew after a scan, otherwise only their
    // address cells.
    void ShowPage(bool rowsAnew);
    void ShowStatus();
    void OnSize(int width, int height);
    void UpdateLayout();
    void FitColumns();
    void OnSelectionChanged();
    void OnAccept();
    QString Text(UINT id) const;

    QPointer<CWendalWindow> m_window;
    zv7::ui::CListView* m_list = nullptr;
    zv7::ui::CComboBox* m_combo = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_label = nullptr;
    QPointer<zv7::ui::CStatusBar> m_statusBar;
    CAddressPage m_page;
    bool m_opened = false;
    // Set while the control changes its widgets, whose signals then mean
    // nothing the user did.
    bool m_showing = false;
};

}  // namespace wendal
