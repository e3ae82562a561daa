// The central module's signals and diagnoses page: the states of the
// station's two processor units, the central module's current diagnoses and
// its signals. It only reads, one step per tick: the signal list once after
// every activation, then diagnoses, station state and signal values in turn,
// so each list is renewed every third tick.
#pragma once

#include <memory>

#include "dlgs/CDiagnoseBase.h"
#include "dlgs/CListDiagnose.h"
#include "dlgs/CListIcon.h"
#include "dlgs/CListKPXSignal.h"
#include "dlgs/CPQPageBase.h"
#include "dlgs/CSignalBase.h"

class CKPXSignalDiagnoseDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 142;
    static constexpr int PrimaryStateId = 244;
    static constexpr int SecondaryStateId = 245;
    static constexpr int DiagnosisListId = 230;
    static constexpr int SignalListId = 247;
    static constexpr int TipAnchorId = 416;
    static constexpr int PrimaryIconId = 429;
    static constexpr int SecondaryIconId = 432;

    // The read cycle's steps.
    enum Step : LONG {
        StepSignals = 0,
        StepSignalValues = 7,
        StepDiagnoses = 8,
        StepStationState = 9,
    };

    CKPXSignalDiagnoseDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;

    LONG CyclicRead(LONG functionId);
    void Resize(int width, int height);
    // The hover tip of a cell; empty for none.
    QString GetSignalToolTip(int row, int column);
    QString GetDiagnosisToolTip(int row, int column);

    // The lists exist with the page's window.
    CListKPXSignal* SignalList() const { return m_signalList.get(); }
    CListDiagnose* DiagnosisList() const { return m_diagnosisList.get(); }
    const T_STATION_STATE& StationState() const { return m_stationState; }
    bool StateIconsShown() const { return m_primaryIcon && m_primaryIcon->IsShown() && m_secondaryIcon->IsShown(); }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void FillSignalList();
    void UpdateSignalList();
    void ShowDiagnoses();
    void ShowStationState();
    // A reader's answer of a list step as the page's result; the step
    // moves on only after a complete list.
    LONG ListResult(LONG status, LONG functionId, LONG nextStep, void (CKPXSignalDiagnoseDlg::*show)());

    bool m_attached = false;
    std::unique_ptr<CListDiagnose> m_diagnosisList;
    std::unique_ptr<CListKPXSignal> m_signalList;
    CSignalBase m_signals;
    CDiagnoseBase m_diagnoses;
    T_STATION_STATE m_stationState;
    std::unique_ptr<CListIcon> m_primaryIcon;
    std::unique_ptr<CListIcon> m_secondaryIcon;
};
