// The HART live list: a grid of the station's 16 slots by the 8 channels of
// each I/O module, each cell a picture of the channel's HART state. The DTM
// answers one slot per call; a tick shows as many slots as it has answers
// for, and the tick after slot 16 starts the next round.
#pragma once

#include "dlgs/CPQPageBase.h"
#include "platform/fdt/IBRENK_GetHLL.h"

namespace zv7::ui {
class CListView;
class CStatusBar;
}  // namespace zv7::ui

class CHARTLiveListDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 121;
    static constexpr int GridId = 235;
    // Images of the grid: 0-15 the slot numbers, then the states.
    enum Image : int {
        ImageOk = 16,
        ImageNoResponse = 17,
        ImageReset = 18,
        ImageScanOff = 19,
        ImageNoHart = 20,
        ImageNone = 1000,  // outside the list: no picture
    };
    static constexpr LONG ModeIdle = 0;
    static constexpr LONG ModeReading = 4;

    CHARTLiveListDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;

    LONG CyclicRead(LONG functionId);

    static int GetStateImage(BYTE present, LONG state);
    zv7::ui::CListView* Grid() const;

protected:
    const zv7::ui::DialogTemplate& Template() const override;

private:
    void SetTexts();
    bool LayOut();
    bool SetUpGrid();
    bool StartCycle();
    void ReadSlots();
    void SetCell(int row, int column, BYTE present, LONG state);
    void ClearCells();
    HRESULT Ask();

    bool m_attached = false;
    CComPtr<IBRENK_GetHLL> m_liveList;
    LONG m_error = 0;
    T_IF_HLL_DATA m_record{};
    BYTE m_first = 1;
    ULONG m_slot = 1;
    bool m_running = false;
    bool m_ready = false;
};
