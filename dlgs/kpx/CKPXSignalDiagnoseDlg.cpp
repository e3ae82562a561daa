/*
 * Runs the page as a state machine: CyclicRead performs the step held in m_state, and a step hands
 * over only after its data has been read and shown. The two readers keep their results in pools;
 * the fill and update methods copy these into the list views, and the tooltip methods look them up
 * by row number. OnCreated builds the lists, and the first Activate binds them to their controls.
 * Later activations only attach, lock and restart the cycle.
 */
#include "dlgs/kpx/CKPXSignalDiagnoseDlg.h"

#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// The icon views sit between label and state text: the labels end at 84, the icons cover 87 to 103
// and the texts start at 106. They begin hidden and appear through ShowStationState.
constexpr DialogItem Items[] = {
    {241, ControlKind::Static, 3, 5, 125, 12, Style::Title, nullptr},
    {242, ControlKind::Static, 3, 24, 81, 8, Style::Right, nullptr},
    {CKPXSignalDiagnoseDlg::PrimaryStateId, ControlKind::Static, 106, 24, 223, 8, 0, nullptr},
    {243, ControlKind::Static, 3, 39, 81, 8, Style::Right, nullptr},
    {CKPXSignalDiagnoseDlg::SecondaryStateId, ControlKind::Static, 106, 39, 223, 8, 0, nullptr},
    {CListDiagnose::TitleId, ControlKind::Static, 3, 55, 50, 8, Style::Caption, nullptr},
    {CKPXSignalDiagnoseDlg::DiagnosisListId, ControlKind::ListView, 3, 67, 323, 91, Style::Border, nullptr},
    {CListKPXSignal::TitleId, ControlKind::Static, 3, 164, 50, 8, Style::Caption, nullptr},
    {CKPXSignalDiagnoseDlg::SignalListId, ControlKind::ListView, 3, 177, 324, 56, Style::Border, nullptr},
    {CKPXSignalDiagnoseDlg::TipAnchorId, ControlKind::Static, 227, 26, 81, 19, Style::Center | Style::Hidden, nullptr},
    {CKPXSignalDiagnoseDlg::PrimaryIconId, ControlKind::ListView, 87, 22, 16, 16,
     Style::NoHeader | Style::NoScroll | Style::Hidden, nullptr},
    {CKPXSignalDiagnoseDlg::SecondaryIconId, ControlKind::ListView, 87, 37, 16, 16,
     Style::NoHeader | Style::NoScroll | Style::Hidden, nullptr},
};
constexpr DialogTemplate Dialog{CKPXSignalDiagnoseDlg::DialogId, 330, 240, Items};

// Control ids with their text ids. The two state fields are absent because their texts come from
// the station.
constexpr std::pair<int, LONG> Captions[] = {{241, 30011}, {242, 30012}, {243, 30013}};

// Tips of the icon columns.
constexpr LONG TipInsecure = 30350;
constexpr LONG TipChanged = 30315;
constexpr LONG TipReadOnly = 30316;
constexpr int SignalIconColumn = 2;
constexpr int DiagnosisIconColumn = 1;

}  // namespace

CKPXSignalDiagnoseDlg::CKPXSignalDiagnoseDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQPageBase(lang, statusBar, Captions)
{
}

const DialogTemplate& CKPXSignalDiagnoseDlg::Template() const
{
    return Dialog;
}

// The lists take the window as an argument, so they cannot be made in the constructor. Until this
// has run their pointers are null, which is why the refresh, fill and resize methods test them
// first.
void CKPXSignalDiagnoseDlg::OnCreated()
{
    CPQPageBase::OnCreated();
    m_signals.SetWindow(Window());
    m_diagnosisList = std::make_unique<CListDiagnose>(Window(), LangResources(), &m_link);
    m_signalList = std::make_unique<CListKPXSignal>(Window(), LangResources(), &m_link);
    m_primaryIcon = std::make_unique<CListIcon>(Window(), LangResources(), &m_link);
    m_secondaryIcon = std::make_unique<CListIcon>(Window(), LangResources(), &m_link);
}

bool CKPXSignalDiagnoseDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        // The lists are bound already; going back to StepSignals makes the next tick rebuild the
        // signal list from a fresh read.
        if (m_attached) {
            m_state = StepSignals;
            return true;
        }
        m_attached = true;
        if (!m_signals.Attach(dtm) || !m_diagnoses.Attach(dtm))
            return false;
        // The page has no in-place editors: its signals are only shown.
        m_signalList->Attach(SignalListId);
        m_diagnosisList->Attach(DiagnosisListId);
        m_primaryIcon->Attach(PrimaryIconId);
        m_secondaryIcon->Attach(SecondaryIconId);
        SetCaptionTexts();
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXSignalDiagnoseDlg::Deactivate()
{
    return m_link.Release();
}

void CKPXSignalDiagnoseDlg::Refresh()
{
    try {
        if (m_signalList)
            m_signalList->RefreshTexts();
        if (m_diagnosisList)
            m_diagnosisList->RefreshTexts();
        SetCaptionTexts();
    } catch (...) {
    }
}

// Common end of the list steps. A status other than End goes to ReadFailure and leaves m_state
// alone, so the next tick reads the same list again.
LONG CKPXSignalDiagnoseDlg::ListResult(LONG status, LONG functionId, LONG nextStep,
                                       void (CKPXSignalDiagnoseDlg::*show)())
{
    if (status != ReadStatus::End)
        return ReadFailure(status);
    const LONG result = m_link.UpdateStatusBar(functionId);
    (this->*show)();
    m_state = nextStep;
    return result;
}

// The step numbers do not give the order: it is 0, 8, 9, 7 and then 8 again, so step 0 is not
// reached again until Activate sets it. Each step assigns m_state last; an exception on the way
// therefore ends the tick as nothing new, and the step is repeated.
LONG CKPXSignalDiagnoseDlg::CyclicRead(LONG functionId)
{
    try {
        switch (m_state) {
        case StepSignals:
            return ListResult(m_signals.ReadSignals(), functionId, StepDiagnoses,
                              &CKPXSignalDiagnoseDlg::FillSignalList);
        case StepDiagnoses:
            return ListResult(m_diagnoses.ReadDiagnoses(), functionId, StepStationState,
                              &CKPXSignalDiagnoseDlg::ShowDiagnoses);
        case StepStationState: {
            if (!m_diagnoses.ReadModuleStates(m_stationState))
                return CYCLIC_READ_FAILED;
            const LONG result = m_link.UpdateStatusBar(functionId);
            ShowStationState();
            m_state = StepSignalValues;
            return result;
        }
        case StepSignalValues:
            return ListResult(m_signals.ReadSignals(), functionId, StepDiagnoses,
                              &CKPXSignalDiagnoseDlg::UpdateSignalList);
        default: return CYCLIC_NOTHING_NEW;
        }
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

void CKPXSignalDiagnoseDlg::FillSignalList()
{
    if (!m_signalList || !m_signalList->List())
        return;
    m_signalList->DeleteAllItems();
    ULONG key = 0;
    T_SIGNAL signal;
    // False begins the walk and true continues it from key, so key must stay untouched between the
    // calls.
    for (bool more = m_signals.Signals().GetNextByKey(false, &key, &signal); more;
         more = m_signals.Signals().GetNextByKey(true, &key, &signal)) {
        m_signalList->AddSignal(signal);
        m_signalList->SizeColumns();
    }
}

void CKPXSignalDiagnoseDlg::UpdateSignalList()
{
    if (!m_signalList || !m_signalList->List())
        return;
    ULONG key = 0;
    T_SIGNAL signal;
    for (bool more = m_signals.Signals().GetNextByKey(false, &key, &signal); more;
         more = m_signals.Signals().GetNextByKey(true, &key, &signal))
        m_signalList->UpdateSignal(signal);
    m_signalList->SizeColumns();
}

void CKPXSignalDiagnoseDlg::ShowDiagnoses()
{
    if (!m_diagnosisList || !m_diagnosisList->List())
        return;
    CListView* list = m_diagnosisList->List();
    auto& pool = m_diagnoses.Diagnoses();
    // A list whose row count is no longer the pool's is built anew, so
    // diagnoses that went leave no stale rows behind.
    const bool rebuild = list->ItemCount() != static_cast<int>(pool.GetCount());
    if (rebuild)
        m_diagnosisList->DeleteAllItems();
    ULONG key = 0;
    T_DIAGNOSTIC diagnosis;
    for (bool more = pool.GetNextByKey(false, &key, &diagnosis); more;
         more = pool.GetNextByKey(true, &key, &diagnosis)) {
        // With equal counts each entry overwrites the row whose number is its key: three diagnoses
        // over three rows keep the rows, while a fourth forces a rebuild. This needs pool keys
        // that match row numbers, as the tooltip lookup does.
        if (rebuild)
            m_diagnosisList->AddDiagnosis(diagnosis);
        else
            m_diagnosisList->UpdateDiagnosis(static_cast<int>(key), diagnosis);
        m_diagnosisList->SizeColumns();
    }
}

void CKPXSignalDiagnoseDlg::ShowStationState()
{
    m_link.SetItemText(PrimaryStateId, m_stationState.leftStateText);
    m_link.SetItemText(SecondaryStateId, m_stationState.rightStateText);
    // One flag governs both icons; a value other than 1 hides them.
    const bool flag = m_stationState.diagnosisFlag == 1;
    if (m_primaryIcon)
        m_primaryIcon->Show(flag);
    if (m_secondaryIcon)
        m_secondaryIcon->Show(flag);
}

void CKPXSignalDiagnoseDlg::Resize(int width, int height)
{
    if (!m_diagnosisList || !m_diagnosisList->List() || !m_signalList)
        return;
    // The diagnosis list is sized first because the signal list is placed by its new geometry.
    // QRect::bottom() is the last line inside the rectangle: a list at 100 with height 50 reports
    // 149, so the signals start at 150.
    m_diagnosisList->Resize(width, height, 2);
    const QRect diagnoses = m_diagnosisList->List()->geometry();
    m_signalList->Reposition(width, diagnoses.bottom() + 1);
}

QString CKPXSignalDiagnoseDlg::GetSignalToolTip(int row, int column)
{
    try {
        T_SIGNAL signal;
        m_signals.Signals().Get(static_cast<ULONG>(row), &signal);
        if (column != SignalIconColumn)
            return signal.tooltip;
        // In the icon column the first flag that holds wins, in the order insecure, changed,
        // read-only. With none set the tip is empty, and the signal's own tip is not used as a
        // fallback.
        if (signal.bInsecure == 1)
            return m_link.GetText(TipInsecure, QString());
        if (signal.changed == 1)
            return m_link.GetText(TipChanged, QString());
        if (signal.bReadOnly == 1)
            return m_link.GetText(TipReadOnly, QString());
    } catch (...) {
    }
    return QString();
}

QString CKPXSignalDiagnoseDlg::GetDiagnosisToolTip(int row, int column)
{
    try {
        T_DIAGNOSTIC diagnosis;
        m_diagnoses.Diagnoses().Get(static_cast<ULONG>(row), &diagnosis);
        // Unlike the signal list, the icon column falls back to the entry's own tip when the
        // insecure flag is not set.
        if (column == DiagnosisIconColumn && diagnosis.bInsecure == 1)
            return m_link.GetText(TipInsecure, QString());
        return diagnosis.tooltip;
    } catch (...) {
    }
    return QString();
}
