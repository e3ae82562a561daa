/*
 * Shows the HART state of the station's channels as pictures in a grid of 16 slot rows and renews
 * it round by round. The first Activate sets up the grid, and StartCycle opens a round with a
 * first request for slot 1. CyclicRead then drives ReadSlots, which asks slot after slot through
 * Ask and paints the answers with SetCell until one is not ready. m_state, m_running, m_ready and
 * m_slot carry the round from tick to tick. After slot 16, or after an error through ClearCells,
 * the page is idle and ready, and the next tick opens a new round.
 */
#include "dlgs/kpx/CHARTLiveListDlg.h"

#include <QIcon>

#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr int SlotHeaderId = 224;
constexpr int ChannelHeaderId = 225;
// The channel numbers 0 to 7 under the channel header.
constexpr int ChannelNumberIds[] = {226, 228, 229, 230, 231, 232, 233, 234};

constexpr DialogItem Items[] = {
    {264, ControlKind::Static, 3, 15, 100, 12, Style::Title, "HART Livelist"},
    {SlotHeaderId, ControlKind::Static, 6, 40, 25, 25, Style::Center | Style::Border, "Slot"},
    {ChannelHeaderId, ControlKind::Static, 30, 40, 161, 13, Style::Center | Style::Border, "Channel"},
    {226, ControlKind::Static, 30, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "0"},
    {228, ControlKind::Static, 50, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "1"},
    {229, ControlKind::Static, 70, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "2"},
    {230, ControlKind::Static, 90, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "3"},
    {231, ControlKind::Static, 110, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "4"},
    {232, ControlKind::Static, 130, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "5"},
    {233, ControlKind::Static, 150, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "6"},
    {234, ControlKind::Static, 170, 53, 20, 12, Style::Center | Style::Border | Style::Disabled, "7"},
    {CHARTLiveListDlg::GridId, ControlKind::ListView, 5, 65, 185, 171, Style::NoHeader | Style::NoScroll | Style::Border,
     nullptr},
    {249, ControlKind::GroupBox, 172, 37, 152, 61, 0, "Description"},
    {250, ControlKind::Static, 179, 59, 136, 25, 0,
     "This dialog represent the state of all channels of an ZV7 BRENK Remote I/O.\nRefresh cycle: 1s (new devices "
     "up to 15s)."},
    {236, ControlKind::GroupBox, 172, 103, 152, 131, 0, "Legend"},
    {-1, ControlKind::Picture, 183, 117, 27, 11, 0, "244"},
    {237, ControlKind::Static, 221, 119, 82, 8, 0, "HART communication OK"},
    {-1, ControlKind::Picture, 183, 140, 27, 11, 0, "243"},
    {239, ControlKind::Static, 221, 142, 100, 8, 0, "no response from HART device"},
    {-1, ControlKind::Picture, 183, 163, 27, 11, 0, "242"},
    {242, ControlKind::Static, 221, 165, 57, 8, 0, "Scan deactivated"},
    {-1, ControlKind::Picture, 183, 186, 27, 11, 0, "240"},
    {243, ControlKind::Static, 221, 188, 86, 8, 0, "no HART module detected"},
    {-1, ControlKind::Picture, 183, 209, 27, 11, 0, "241"},
    {241, ControlKind::Static, 221, 211, 77, 8, 0, "module in reset progress"},
};
constexpr DialogTemplate Dialog{CHARTLiveListDlg::DialogId, 330, 240, Items};

// SetTexts gives these controls consecutive text numbers, so the order here is the order of the
// texts: 264 gets 30040, 224 gets 30041 and the last, 241, gets 30050.
constexpr int TextControls[] = {264, 224, 225, 249, 250, 236, 237, 239, 242, 243, 241};
constexpr LONG FirstText = 30040;

// The grid's pictures in image-list order: the slot numbers, then the
// states OK, no response, reset, scan off, no HART module.
constexpr int GridPictures[] = {217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227,
                                228, 229, 230, 231, 232, 244, 243, 241, 242, 240};
constexpr int SlotColumnWidth = 36;
constexpr int ChannelColumnWidth = 25;
constexpr int GridWidth = SlotColumnWidth + ZV7_IF_HART_CHANNELS * ChannelColumnWidth;
constexpr int ChannelHeaderWidth = 200;
constexpr int Rows = 16;

}  // namespace

CHARTLiveListDlg::CHARTLiveListDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQPageBase(lang, statusBar, {})
{
}

const DialogTemplate& CHARTLiveListDlg::Template() const
{
    return Dialog;
}

CListView* CHARTLiveListDlg::Grid() const
{
    return DialogControlAs<CListView>(Window(), GridId);
}

// The grid is set up and the live list interface fetched only on the first activation. A later one
// finds m_attached set, drops what is left of the old round and starts again at slot 1.
bool CHARTLiveListDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        if (m_attached) {
            m_state = ModeIdle;
            m_running = false;
            m_ready = false;
            return StartCycle();
        }
        m_attached = true;
        if (!LayOut())
            return false;
        SetTexts();
        if (!SetUpGrid())
            return false;
        if (!dtm || dtm->QueryInterface(IID_IBRENK_GetHLL, reinterpret_cast<void**>(&m_liveList)) != S_OK ||
            !m_liveList)
            return false;
        return StartCycle();
    } catch (...) {
        return false;
    }
}

bool CHARTLiveListDlg::Deactivate()
{
    return m_link.Release();
}

void CHARTLiveListDlg::Refresh()
{
    try {
        SetTexts();
    } catch (...) {
    }
}

void CHARTLiveListDlg::SetTexts()
{
    LONG text = FirstText;
    for (int id : TextControls)
        m_link.SetItemTextById(id, text++);
}

bool CHARTLiveListDlg::LayOut()
{
    CListView* grid = Grid();
    QWidget* slot = DialogControl(Window(), SlotHeaderId);
    QWidget* channel = DialogControl(Window(), ChannelHeaderId);
    if (!grid || !slot || !channel)
        return false;
    // The columns fill the grid inside its edge.
    grid->resize(GridWidth + 2 * grid->frameWidth(), grid->height());
    slot->resize(SlotColumnWidth, slot->height());
    const int right = slot->x() + SlotColumnWidth;
    channel->setGeometry(right, channel->y(), ChannelHeaderWidth, channel->height());
    // Number n stands over grid column n + 1, 25 further right than the one before. Only x and
    // width are replaced; y and height stay as they are.
    int x = right;
    for (int id : ChannelNumberIds) {
        QWidget* number = DialogControl(Window(), id);
        if (!number)
            return false;
        number->setGeometry(x, number->y(), ChannelColumnWidth, number->height());
        x += ChannelColumnWidth;
    }
    return true;
}

bool CHARTLiveListDlg::SetUpGrid()
{
    CListView* grid = Grid();
    if (!grid)
        return false;
    grid->SetGridLines(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    std::vector<QIcon> images;
    for (int picture : GridPictures)
        images.emplace_back(QStringLiteral(":/%1.svg").arg(picture));
    grid->SetImageList(std::move(images));
    grid->setIconSize(QSize(ChannelColumnWidth, CListView::RowHeight - 1));
    const QString blank = QStringLiteral(" ");
    if (grid->InsertColumn(0, blank, SlotColumnWidth, Qt::AlignHCenter) != 0)
        return false;
    for (int column = 1; column <= ZV7_IF_HART_CHANNELS; ++column) {
        if (grid->InsertColumn(column, blank, ChannelColumnWidth) != column)
            return false;
    }
    // The third argument is the image index: row 0 takes image 0, the number of slot 1, and row 15
    // takes image 15.
    for (int row = 0; row < Rows; ++row) {
        if (grid->InsertItem(row, blank, row) != row)
            return false;
    }
    return true;
}

HRESULT CHARTLiveListDlg::Ask()
{
    // The record is emptied before the call, so a failed call cannot leave the previous slot's
    // channels standing as this one's.
    m_record = T_IF_HLL_DATA{};
    if (!m_liveList)
        return E_FAIL;
    return m_liveList->getHLLData(m_first, static_cast<LONG>(m_slot), &m_error, &m_record);
}

// Opens a round with m_first at 1 and puts it back to 0 for the requests that follow. m_slot stays
// at 1, so ReadSlots asks slot 1 again for the data it shows. When the call fails or reports an
// error, ClearCells leaves the page idle and ready, so the next tick tries again even after a
// false result.
bool CHARTLiveListDlg::StartCycle()
{
    m_slot = 1;
    m_first = 1;
    if (Ask() != S_OK) {
        ClearCells();
        return false;
    }
    if (m_error != 0) {
        ClearCells();
        return true;
    }
    // The first answer only starts the DTM's round; its data are not shown.
    m_first = 0;
    m_state = ModeReading;
    m_running = true;
    return true;
}

LONG CHARTLiveListDlg::CyclicRead(LONG functionId)
{
    try {
        switch (m_state) {
        // The status bar is refreshed on idle ticks only, including the one where ReadSlots has
        // just moved on to ModeReading. While a round is being read, the tick reports nothing new.
        case ModeIdle:
            ReadSlots();
            return m_link.UpdateStatusBar(functionId);
        case ModeReading: ReadSlots(); return CYCLIC_NOTHING_NEW;
        default: return CYCLIC_NOTHING_NEW;
        }
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

void CHARTLiveListDlg::ReadSlots()
{
    try {
        if (m_ready && m_state == ModeIdle) {
            m_ready = false;
            StartCycle();
            return;
        }
        if (!m_running || m_state != ModeReading)
            return;
        // Runs until an answer is missing, so one tick may paint several rows. If slots 3 and 4
        // are ready and 5 is not, rows 2 and 3 are painted, m_slot stays at 5 and the next tick
        // goes on there. A failed call also keeps the slot.
        while (true) {
            if (Ask() != S_OK)
                return;
            if (m_error != 0) {
                ClearCells();
                return;
            }
            // No answer for this slot yet: it is asked again next tick.
            if (m_record.valid != 1)
                return;
            for (int channel = 0; channel < ZV7_IF_HART_CHANNELS; ++channel)
                SetCell(static_cast<int>(m_slot) - 1, channel + 1, m_record.channel[channel].present,
                        m_record.channel[channel].state);
            if (++m_slot > Rows) {
                m_slot = 1;
                m_running = false;
                m_first = 0;
                m_ready = true;
                m_state = ModeIdle;
                return;
            }
        }
    } catch (...) {
    }
}

// The image numbers are positions in GridPictures: 16 is picture 244, 20 is picture 240. A channel
// with present at 1 gets the OK picture even when its scan is deactivated. An unknown state gets
// 1000, which lies outside the list.
int CHARTLiveListDlg::GetStateImage(BYTE present, LONG state)
{
    switch (state) {
    case E_ZV7_HLL_NO_HART_SUPPORT: return ImageNoHart;
    case E_ZV7_HLL_SCAN_DEACTIVATED: return present == 1 ? ImageOk : ImageScanOff;
    case E_ZV7_HLL_RESET_IN_PROGRESS: return ImageReset;
    case E_ZV7_HLL_OK: return present == 1 ? ImageOk : ImageNoResponse;
    default: return ImageNone;
    }
}

void CHARTLiveListDlg::SetCell(int row, int column, BYTE present, LONG state)
{
    CListView* grid = Grid();
    if (!grid || row < 0 || row >= grid->rowCount() || column >= grid->columnCount())
        return;
    const int image = GetStateImage(present, state);
    // An unchanged cell is left alone, so a round without news rewrites nothing; a cell that has
    // no item yet is always written.
    if (grid->item(row, column) != nullptr && grid->ItemImage(row, column) == image)
        return;
    grid->SetItemText(row, column, QStringLiteral(" "));
    grid->SetItemImage(row, column, image);
}

// Sets the channel cells to "no HART module" and arms a new round. Column 0 is skipped to keep the
// slot numbers. ReadSlots calls StartCycle only when m_ready is set and the state is ModeIdle, so
// both are set here.
void CHARTLiveListDlg::ClearCells()
{
    m_running = false;
    m_ready = false;
    m_slot = 1;
    for (int row = 0; row < Rows; ++row) {
        for (int column = 1; column <= ZV7_IF_HART_CHANNELS; ++column)
            SetCell(row, column, 0, E_ZV7_HLL_NO_HART_SUPPORT);
    }
    m_first = 1;
    m_ready = true;
    m_state = ModeIdle;
}
