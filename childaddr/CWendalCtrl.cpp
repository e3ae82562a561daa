/*
 * Builds the dialog page, fills its widgets from m_page and passes the user's actions back to it.
 * CreateControlWindow has to come first, because OpenFunction looks up the widgets in that window.
 * OpenFunction then adds the columns and the status bar, opens m_page with the DTM's address
 * range, connects the signals and runs the first Refresh. After a row selection or an accept,
 * ShowPage copies the resulting state to the widgets.
 */
#include "childaddr/CWendalCtrl.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

#include <array>

#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IPQ_ISetDtmAddress.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/DialogTemplate.h"

// The pictures of the library (the list's pencil and padlock, the status
// icons); a static library's resources are registered by name.
static void InitWendalResources()
{
    static bool registered = false;
    if (!registered) {
        // Q_INIT_RESOURCE must be used outside any namespace, so this function stands before
        // wendal opens. The flag limits the registration to the first control created.
        Q_INIT_RESOURCE(wendal);
        registered = true;
    }
}

namespace wendal {

namespace {

using zv7::ui::ControlKind;
namespace Style = zv7::ui::Style;

// The captions and positions are only the starting state: SetButtonTexts replaces the English
// captions when the page opens, and OnSize moves the lower row of widgets and resizes the list.
constexpr zv7::ui::DialogItem kDialogItems[] = {
    {IDC_CHILD_LIST, ControlKind::ListView, 3, 5, 357, 184, Style::SingleSelection | Style::Border, nullptr},
    {IDC_ACCEPT, ControlKind::PushButton, 145, 204, 50, 14, 0, "Accept"},
    {IDC_ADDRESS_LABEL, ControlKind::Static, 13, 206, 67, 8, 0, "Current bus address"},
    {IDC_CLOSE, ControlKind::PushButton, 303, 204, 50, 14, 0, "Close"},
    {IDC_REFRESH, ControlKind::PushButton, 245, 204, 50, 14, 0, "Refresh"},
    {IDC_ADDRESS_COMBO, ControlKind::ComboBox, 91, 204, 46, 54, 0, nullptr},
};
constexpr zv7::ui::DialogTemplate kDialog{IDD_WENDAL, 366, 243, kDialogItems};

// One list column: its index, the text id of its header, its starting width and its alignment.
// FitColumns later replaces the widths of the four text columns, so just the icon's 18 and the bus
// address's 67 last; their sum has to match kFixedColumnsWidth.
struct ColumnSpec {
    int column;
    UINT header;
    int width;
    Qt::Alignment alignment;
};
// In the order the columns stand on screen: icon, bus address, then the
// texts.
constexpr std::array<ColumnSpec, 6> kColumns = {{
    {COLUMN_ICON, TEXT_COLUMN_ICON, 18, Qt::AlignLeft},
    {COLUMN_BUS_ADDRESS, TEXT_COLUMN_BUS_ADDRESS, 67, Qt::AlignHCenter},
    {COLUMN_TAG, TEXT_COLUMN_TAG, 120, Qt::AlignLeft},
    {COLUMN_DEVICE, TEXT_COLUMN_DEVICE, 129, Qt::AlignLeft},
    {COLUMN_VENDOR, TEXT_COLUMN_VENDOR, 129, Qt::AlignLeft},
    {COLUMN_VERSION, TEXT_COLUMN_REVISION, 53, Qt::AlignHCenter},
}};
// The widths of the icon and bus-address columns, which do not share.
constexpr int kFixedColumnsWidth = 85;

// The status bar: the icon part, then the text up to the right edge.
constexpr int kStatusIconPartEnd = 20;
constexpr int kStatusIconPart = 0;
constexpr int kStatusTextPart = 1;

// The parameter path under which the I/O-module DTM hands out its whole
// document to the control.
constexpr const wchar_t* kModuleDocumentPath = L"<FDT>";

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

QIcon StatusIconOf(StatusIcon icon)
{
    switch (icon) {
    case StatusIcon::Success: return QIcon(QStringLiteral(":/wendal/206.svg"));
    case StatusIcon::Failure: return QIcon(QStringLiteral(":/wendal/207.svg"));
    case StatusIcon::Warning: return QIcon(QStringLiteral(":/wendal/208.svg"));
    case StatusIcon::None: break;
    }
    return QIcon();
}

}  // namespace

void CWendalWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The handler is empty until CreateControlWindow sets it and again during destruction; calling
    // an empty std::function would throw.
    if (onResize)
        onResize(event->size().width(), event->size().height());
}

CWendalCtrl::CWendalCtrl()
{
    InitWendalResources();
}

CWendalCtrl::~CWendalCtrl()
{
    // The frame never deletes the control's window; the status bar goes
    // with it.
    if (m_window) {
        // The handler holds a plain pointer to this control, so it is cleared before the window
        // goes. If a parent widget has deleted the window already, the QPointer is null and
        // nothing is deleted twice.
        m_window->onResize = nullptr;
        delete m_window.data();
    }
}

HRESULT CWendalCtrl::CreateControlWindow(QWidget* parent, QWidget** top)
{
    if (top == nullptr)
        return E_POINTER;
    *top = nullptr;
    // A control has one window at a time. The caller's pointer is already null here, so a refused
    // call leaves no stale value in it.
    if (m_window)
        return E_UNEXPECTED;
    m_window = new CWendalWindow(parent);
    zv7::ui::BuildDialog(kDialog, m_window);
    m_window->onResize = [this](int width, int height) { OnSize(width, height); };
    *top = m_window;
    return S_OK;
}

HRESULT CWendalCtrl::Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result)
{
    // The qualified name calls the base's implementation; without it the override would call
    // itself.
    return CPQFDTDialogBase::Init(invokeId, functionCall, dtm, result);
}

HRESULT CWendalCtrl::PrepareToRelease(VARIANT_BOOL* result)
{
    return CPQFDTDialogBase::PrepareToRelease(result);
}

HRESULT CWendalCtrl::OnLanguageChanged()
{
    if (m_window && QThread::currentThread() != m_window->thread()) {
        // Kept alive until the control's thread has shown the change.
        CComPtr<IPQ_GUIEvent> self(this);
        // The window is the context object, so the lambda runs on the window's thread. There the
        // thread check no longer applies and the call reaches the base class. Qt discards the
        // queued call if the window is destroyed first.
        QMetaObject::invokeMethod(
            m_window, [self] { self->OnLanguageChanged(); }, Qt::QueuedConnection);
        return S_OK;
    }
    return CPQFDTDialogBase::OnLanguageChanged();
}

HRESULT CWendalCtrl::GetGUIEventSink(IPQ_GUIEvent** sink)
{
    // The control is its own event sink. QueryInterface adds a reference, which the caller has to
    // release.
    return QueryInterface(IID_IPQ_GUIEvent, reinterpret_cast<void**>(sink));
}

bool CWendalCtrl::FindControls()
{
    if (!m_window)
        return false;
    m_list = zv7::ui::DialogControlAs<zv7::ui::CListView>(m_window, IDC_CHILD_LIST);
    m_combo = zv7::ui::DialogControlAs<zv7::ui::CComboBox>(m_window, IDC_ADDRESS_COMBO);
    m_accept = zv7::ui::DialogControlAs<QPushButton>(m_window, IDC_ACCEPT);
    m_close = zv7::ui::DialogControlAs<QPushButton>(m_window, IDC_CLOSE);
    m_refresh = zv7::ui::DialogControlAs<QPushButton>(m_window, IDC_REFRESH);
    m_label = zv7::ui::DialogControlAs<QLabel>(m_window, IDC_ADDRESS_LABEL);
    // One missing widget fails the whole lookup, and with it OpenFunction; the other methods
    // therefore use these pointers without checking them.
    return m_list && m_combo && m_accept && m_close && m_refresh && m_label;
}

bool CWendalCtrl::OpenFunction(LONG)
{
    if (m_opened || !FindControls())
        return false;
    SetButtonTexts();
    if (!CreateListColumns())
        return false;
    CreateStatusBar();
    // Set once the widgets and the status bar exist, and before the Refresh below, which returns
    // false while it is unset. OnSize and OnGUIEvent also do nothing until then.
    m_opened = true;

    CComPtr<IPQ_GUIInterface> gui = GuiInterface();
    CComPtr<IUnknown> container;
    CComBSTR systemTag;
    if (!gui || gui->getContainer(&container) != S_OK || gui->getSystemTag(&systemTag) != S_OK)
        return false;
    BYTE first = 0;
    BYTE last = 0;
    if (!GetAddressRange(first, last) || !m_page.Open(container, systemTag, first, last))
        return false;
    FillAddressCombo();

    // The window is the context of each connection, so Qt drops them together with it and the
    // lambdas, which hold this, are not called afterwards.
    QObject::connect(m_list, &QTableWidget::itemSelectionChanged, m_window, [this] { OnSelectionChanged(); });
    QObject::connect(m_combo, &QComboBox::activated, m_window, [this](int index) {
        if (!m_showing)
            m_page.ChooseComboEntry(index);
    });
    QObject::connect(m_accept, &QPushButton::clicked, m_window, [this] { OnAccept(); });
    QObject::connect(m_refresh, &QPushButton::clicked, m_window, [this] { Refresh(); });
    QObject::connect(m_close, &QPushButton::clicked, m_window, [this] { closeControl(); });

    if (!Refresh())
        return false;
    // Size changes that came before m_opened was set were ignored by OnSize, so the present size
    // is applied now.
    UpdateLayout();
    return true;
}

void CWendalCtrl::SetButtonTexts()
{
    m_label->setText(Text(TEXT_LABEL_CURRENT_ADDRESS));
    m_accept->setText(Text(TEXT_BUTTON_ACCEPT));
    m_refresh->setText(Text(TEXT_BUTTON_REFRESH));
    m_close->setText(Text(TEXT_BUTTON_CLOSE));
}

bool CWendalCtrl::CreateListColumns()
{
    m_list->SetGridLines(true);
    m_list->SetSingleSelection(true);
    for (const ColumnSpec& spec : kColumns)
        m_list->InsertColumn(spec.column, Text(spec.header), spec.width, spec.alignment);
    // A row names its icon by the position in this list, so the order must follow ChildListImage:
    // locked at 0, writable at 1.
    m_list->SetImageList({QIcon(QStringLiteral(":/wendal/203.svg")), QIcon(QStringLiteral(":/wendal/202.svg"))});
    FitColumns();
    return m_list->ColumnCount() == static_cast<int>(kColumns.size());
}

void CWendalCtrl::SetColumnTexts()
{
    for (const ColumnSpec& spec : kColumns)
        m_list->SetColumnHeader(spec.column, Text(spec.header));
}

void CWendalCtrl::CreateStatusBar()
{
    m_statusBar = new zv7::ui::CStatusBar(m_window);
    m_statusBar->setObjectName(QStringLiteral("statusbar"));
    m_statusBar->SetParts({kStatusIconPartEnd, -1});
    m_statusBar->show();
}

bool CWendalCtrl::GetAddressRange(BYTE& first, BYTE& last)
{
    // A DTM without IPQ_ISetDtmAddress has no range to give, and OpenFunction fails with this
    // method.
    CComPtr<IDtm> dtm = Dtm();
    CComPtr<IPQ_ISetDtmAddress> addresses;
    if (!dtm || dtm->QueryInterface(&addresses) != S_OK || !addresses)
        return false;
    return addresses->getAddressRange(&first, &last) == S_OK;
}

void CWendalCtrl::FillAddressCombo()
{
    m_showing = true;
    m_combo->clear();
    for (const std::wstring& entry : m_page.ComboEntries())
        m_combo->AddString(ToQString(entry));
    // Filling the combo leaves no entry chosen; ShowPage later sets the one m_page names.
    m_combo->SetCurSel(-1);
    m_showing = false;
}

bool CWendalCtrl::Refresh()
{
    if (!m_opened)
        return false;
    m_page.SetLanguage(Language().LanguageIndex());
    CComPtr<IPQ_GUIInterface> gui = GuiInterface();
    CComPtr<IUnknown> container;
    CComBSTR systemTag;
    if (gui) {
        // Unlike in OpenFunction, a missing container or tag does not end the method: whatever a
        // failed getter left is cleared, and Scan is given the empty value.
        if (gui->getContainer(&container) != S_OK)
            container.Release();
        if (gui->getSystemTag(&systemTag) != S_OK)
            systemTag.Empty();
    }
    // A module that does not hand out its document has no channels to
    // search.
    CComBSTR moduleParameters;
    CComPtr<IDtm> dtm = Dtm();
    CComPtr<IDtmParameter> parameter;
    if (dtm && dtm->QueryInterface(&parameter) == S_OK && parameter)
        parameter->GetParameters(CComBSTR(kModuleDocumentPath).m_str, &moduleParameters);
    // After a failed scan ShowPage is not called, so the widgets keep what they showed before.
    if (!m_page.Scan(container, systemTag, moduleParameters))
        return false;
    ShowPage(true);
    // The first row is marked, not selected.
    if (m_list->ItemCount() > 0)
        m_list->SetSelectionMark(0);
    return true;
}

void CWendalCtrl::ShowPage(bool rowsAnew)
{
    // Clearing and filling the list can raise itemSelectionChanged. Without this flag
    // OnSelectionChanged would select a row in m_page and call ShowPage again from within itself.
    m_showing = true;
    const std::vector<AddressRow>& rows = m_page.Rows();
    // A differing row count forces a rebuild even when none was asked for, because the other
    // branch addresses existing rows by index. That branch leaves the selection alone, which a
    // rebuild clears.
    if (rowsAnew || m_list->ItemCount() != static_cast<int>(rows.size())) {
        m_list->clearSelection();
        m_list->DeleteAllItems();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const AddressRow& row = rows[i];
            const int n =
                m_list->InsertItem(static_cast<int>(i), QString(), row.writable ? IMAGE_WRITABLE : IMAGE_LOCKED);
            m_list->SetItemText(n, COLUMN_BUS_ADDRESS, ToQString(row.address));
            m_list->SetItemText(n, COLUMN_TAG, ToQString(row.tag));
            m_list->SetItemText(n, COLUMN_DEVICE, ToQString(row.device));
            m_list->SetItemText(n, COLUMN_VENDOR, ToQString(row.vendor));
            m_list->SetItemText(n, COLUMN_VERSION, ToQString(row.version));
            // The row number is the key of the child's entry.
            m_list->SetItemData(n, n);
        }
        // The number of rows decides whether room for a scroll bar is needed, so the widths are
        // worked out again.
        FitColumns();
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString address = ToQString(rows[i].address);
            if (m_list->ItemText(static_cast<int>(i), COLUMN_BUS_ADDRESS) != address)
                m_list->SetItemText(static_cast<int>(i), COLUMN_BUS_ADDRESS, address);
        }
    }
    m_combo->SetCurSel(m_page.ComboSelection());
    m_combo->setEnabled(m_page.AddressGroupEnabled());
    m_accept->setEnabled(m_page.AddressGroupEnabled());
    m_close->setEnabled(m_page.CloseEnabled());
    m_refresh->setEnabled(m_page.RefreshEnabled());
    ShowStatus();
    // This has to follow the enabling above, as a disabled widget cannot take the focus.
    if (m_page.ComboWantsFocus())
        m_combo->setFocus();
    m_showing = false;
}

void CWendalCtrl::ShowStatus()
{
    if (!m_statusBar)
        return;
    const AddressPageStatus status = m_page.Status();
    // A text id of 0 means no message; the empty string then removes the one shown before.
    m_statusBar->SetPartText(kStatusTextPart, status.textId == 0 ? QString() : Text(status.textId));
    m_statusBar->SetPartIcon(kStatusIconPart, static_cast<int>(status.icon), StatusIconOf(status.icon));
}

void CWendalCtrl::OnSelectionChanged()
{
    if (m_showing)
        return;
    const int row = m_list->SelectedRow();
    // With nothing selected, m_page is not told and keeps the row it had.
    if (row < 0)
        return;
    m_page.SelectRow(row);
    ShowPage(false);
}

void CWendalCtrl::OnAccept()
{
    // The outcome is not checked here; the user sees it in the status and the address cells that
    // ShowPage updates. The rows themselves stay, so no rebuild is asked for.
    m_page.Accept();
    ShowPage(false);
}

void CWendalCtrl::OnGUIEvent()
{
    if (!m_opened)
        return;
    SetButtonTexts();
    // A message on display is not translated but cleared, and ShowStatus then shows the bar
    // without it.
    m_page.ClearStatusText();
    ShowStatus();
    SetColumnTexts();
}

void CWendalCtrl::UpdateLayout()
{
    if (m_window)
        OnSize(m_window->width(), m_window->height());
}

void CWendalCtrl::OnSize(int width, int height)
{
    if (!m_opened || !m_statusBar)
        return;
    const int statusHeight = m_statusBar->height() > 0 ? m_statusBar->height() : zv7::ui::CStatusBar::Height;
    m_statusBar->setGeometry(5, height - statusHeight - 2, width - 10, statusHeight);
    // Only y changes, and it is counted from the bottom edge, so repeated calls with one size give
    // the same place. With a height of 300, a status bar of 20 and a button of 20, an offset of 13
    // puts the button at 300 - 20 - 20 - 13 = 247.
    auto placeAt = [&](QWidget* widget, int offset) {
        widget->move(widget->x(), height - widget->height() - statusHeight - offset);
    };
    placeAt(m_label, 17);
    placeAt(m_combo, 15);
    placeAt(m_accept, 13);
    m_list->resize(width - 10, height - statusHeight - 55);
    // Has to follow the resize of the list, whose new width it divides.
    FitColumns();
    placeAt(m_close, 13);
    placeAt(m_refresh, 13);
    m_window->update();
}

void CWendalCtrl::FitColumns()
{
    int width = m_list->width();
    const int rowsHeight = m_list->ItemCount() * zv7::ui::CListView::RowHeight;
    // Rows taller than the viewport bring a vertical scroll bar, so its width is taken off before
    // the rest is shared.
    if (rowsHeight > m_list->viewport()->height())
        width -= m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    // With a width of 500, a frame of 1 and no scroll bar, (500 - 2 - 85) / 4 - 1 = 102. The
    // columns then take 4 * 102 + 85 = 493 of the 498 inside the frame. The divisor must match the
    // number of columns in the loop below, whose ids have to be consecutive.
    const int shared = (width - 2 * m_list->frameWidth() - kFixedColumnsWidth) / 4 - 1;
    for (int column = COLUMN_TAG; column <= COLUMN_VERSION; ++column)
        m_list->setColumnWidth(column, shared);
}

QString CWendalCtrl::Text(UINT id) const
{
    CComBSTR text;
    Language().loadString(id, text);
    return ToQString(text.ToWString());
}

}  // namespace wendal
