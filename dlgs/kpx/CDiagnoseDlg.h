// The central module's overview: the station as a row of pictures, the two
// processor units ("L", "R") and the slots 1 to 16, each drawn by its state
// (empty place, module, module with a fault), the two state texts with
// their warning marks, a legend and a red line while the station is
// offline. A click on a slot asks the DTM to open that I/O module's own
// user interface. It reads the station state every second tick and
// refreshes the status bar on the ticks between.
#pragma once

#include <array>
#include <memory>

#include "dlgs/CDiagnoseBase.h"
#include "dlgs/CListIcon.h"
#include "dlgs/CPQPageBase.h"

namespace zv7::ui {
class CPicture;
class CStatusBar;
}  // namespace zv7::ui

class CDiagnoseDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 112;
    static constexpr int OfflineLineId = 317;
    static constexpr int PrimaryPictureId = 299;
    static constexpr int SecondaryPictureId = 300;
    // Slot n's picture is FirstSlotId + n - 1.
    static constexpr int FirstSlotId = 301;
    static constexpr int PrimaryIconId = 230;
    static constexpr int SecondaryIconId = 433;
    static constexpr int PrimaryTextId = 427;
    static constexpr int SecondaryTextId = 428;
    static constexpr LONG TextOffline = 30006;
    // The status record's connection word of a station that no longer answers.
    static constexpr LONG ConnectionLost = 2;

    enum Step : LONG {
        StepStatusBar = 1,
        StepStationState = 8,
    };

    CDiagnoseDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;

    LONG CyclicRead(LONG functionId);
    // A click on the picture of slot 1 to 16.
    void OnSlotClicked(LONG slot);

    bool StateIconsShown() const { return m_primaryIcon && m_primaryIcon->IsShown() && m_secondaryIcon->IsShown(); }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void ShowSlotStates();
    void ShowStateTexts();
    void ShowOfflineLine();

    CDiagnoseBase m_reader;
    T_STATION_STATE m_stationState;
    std::unique_ptr<CListIcon> m_primaryIcon;
    std::unique_ptr<CListIcon> m_secondaryIcon;
    bool m_iconsPending = true;
};
