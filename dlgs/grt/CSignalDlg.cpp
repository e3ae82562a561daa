/*
 * Runs the page of one signal as a step machine that repeated CyclicRead calls drive, one step a
 * call. Activate starts it at reading the parameters, then the signal follows, then it rests in
 * StepIdle, where a status change starts the reading again. Refresh and StartWrite only set
 * m_state; the next calls renew or write, the signal before its parameters, and return to
 * StepIdle. ShowSignal must come before Activate, since its handle picks the row and the
 * parameters. m_signalKey links the table's single row to its pool record.
 */
#include "dlgs/grt/CSignalDlg.h"

#include "dlgs/grt/CellHints.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// Both edits must start hidden, because Undo and Redo take a visible edit for the one in use.
constexpr DialogItem Items[] = {
    {CSignalDlg::TitleId, ControlKind::Static, 3, 5, 300, 12, Style::Title, nullptr},
    {281, ControlKind::Static, 3, 22, 150, 8, Style::Caption, nullptr},
    {CSignalDlg::SignalListId, ControlKind::ListView, 3, 34, 394, 30, Style::Border | Style::SingleSelection, nullptr},
    {282, ControlKind::Static, 3, 72, 150, 8, Style::Caption, nullptr},
    {CSignalDlg::ParameterListId, ControlKind::ListView, 3, 84, 394, 200, Style::Border, nullptr},
    {CSignalDlg::ParameterComboId, ControlKind::ComboBox, 300, 25, 68, 60, Style::Hidden, nullptr},
    {CSignalDlg::ParameterEditId, ControlKind::Edit, 300, 79, 90, 12, Style::Hidden, nullptr},
    {CSignalDlg::SignalComboId, ControlKind::ComboBox, 300, 95, 68, 60, Style::Hidden, nullptr},
    {CSignalDlg::SignalEditId, ControlKind::Edit, 300, 111, 90, 12, Style::Hidden, nullptr},
    {CSignalDlg::TipAnchorId, ControlKind::Static, 250, 5, 80, 19, Style::Center | Style::Hidden, nullptr},
};
constexpr DialogTemplate Dialog{CSignalDlg::DialogId, 400, 301, Items};

// The first number of each pair must match a Static in Items: 281 stands above the signal table,
// 282 above the parameter table.
constexpr std::pair<int, LONG> Captions[] = {{281, 30216}, {282, 30220}};
constexpr int SignalIconColumn = 2;
// Filled by position, in the order of TableIds: list, edit, combo box, first for parameters, then
// for signals. All are plain ints, so two swapped ids would still compile.
constexpr CGRTTablePage::TableIds Tables{CSignalDlg::ParameterListId, CSignalDlg::ParameterEditId,
                                         CSignalDlg::ParameterComboId, CSignalDlg::SignalListId,
                                         CSignalDlg::SignalEditId,    CSignalDlg::SignalComboId};

}  // namespace

CSignalDlg::CSignalDlg(CGUILangResources* lang, CStatusBar* statusBar) : CGRTTablePage(lang, statusBar, Captions, Tables)
{
}

const DialogTemplate& CSignalDlg::Template() const
{
    return Dialog;
}

void CSignalDlg::OnCreated()
{
    m_signals.SetWindow(Window());
    // Also runs the base class's OnCreated, so this override does not call it.
    CreateTables();
}

void CSignalDlg::FillChoices(const T_ZV7_PARAMETER& parameter)
{
    m_signals.FillChoiceCombo(parameter, ParameterComboId);
}

bool CSignalDlg::SignalKey(int row, ULONG& key) const
{
    // Row 0 is the only row, but its key is the signal's key in the pool: with m_signalKey 5, row
    // 0 gives key 5. While the key is -1, row 0 is refused too.
    if (row != 0 || m_signalKey < 0)
        return false;
    key = static_cast<ULONG>(m_signalKey);
    return true;
}

void CSignalDlg::ShowSignal(ULONG handle, const QString& title)
{
    m_handle = handle;
    // Only stored here; the title appears with the next SetTexts, from Activate or Refresh. Of 300
    // characters the first 259 are kept.
    m_title = title.left(TitleMax);
}

bool CSignalDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        // The key of the signal shown before must not survive: until the new row is found, edits
        // and hints on row 0 are refused.
        m_signalKey = -1;
        m_state = StepReadParameters;
        // The tables are bound only once. Later activations just empty them, as the page may now
        // stand for another signal, and leave the filling to CyclicRead.
        if (m_attached) {
            SetTexts();
            m_parameterList->DeleteAllItems();
            m_signalList->DeleteAllItems();
            return true;
        }
        m_attached = true;
        if (!m_signals.Attach(dtm))
            return false;
        AttachTables();
        SetTexts();
        return true;
    } catch (...) {
        return false;
    }
}

bool CSignalDlg::Deactivate()
{
    try {
        // m_attached stays set, so the next Activate locks the data again without binding the
        // tables twice.
        ReleaseDataSet();
        return true;
    } catch (...) {
        return false;
    }
}

void CSignalDlg::Refresh()
{
    try {
        if (m_signalList)
            m_signalList->RefreshTexts();
        if (m_parameterList)
            m_parameterList->RefreshTexts();
        SetTexts();
        // The tables' own texts have changed by now; those held in the records follow in the next
        // CyclicRead calls.
        m_state = StepRenewSignal;
    } catch (...) {
    }
}

void CSignalDlg::SetTexts()
{
    m_link.SetItemText(TitleId, m_title);
    SetCaptionTexts();
}

bool CSignalDlg::ShowSignalRow()
{
    if (!m_signalList)
        return false;
    m_signalList->DeleteAllItems();
    ULONG key = 0;
    T_SIGNAL signal;
    auto& pool = m_signals.Signals();
    for (bool more = pool.GetNextByKey(false, &key, &signal); more; more = pool.GetNextByKey(true, &key, &signal))
        if (signal.value.handle == m_handle) {
            m_signalList->AddSignal(signal);
            m_signalList->SizeColumns();
            m_signalKey = static_cast<LONG>(key);
            return true;
        }
    m_signalKey = -1;
    return false;
}

LONG CSignalDlg::CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed)
{
    LONG result = CYCLIC_NOTHING_NEW;
    try {
        // Stays Busy in the idle and write steps, so the checks after the switch leave their
        // result alone.
        LONG status = ReadStatus::Busy;
        switch (m_state) {
        case StepReadParameters:
            status = m_signals.ReadSignalParameters(m_handle);
            if (status == ReadStatus::End) {
                // Reset so that StepIdle reacts only to a change after this read; left set, it
                // would send the page back to reading each time it got there.
                m_link.ResetStatusChanged();
                ShowParameters();
                m_state = StepReadSignal;
                result = CYCLIC_SHOWN;
            }
            break;
        case StepReadSignal:
            status = m_signals.ReadSignals();
            if (status == ReadStatus::End) {
                ShowSignalRow();
                m_state = StepIdle;
            }
            break;
        case StepIdle:
            result = m_link.UpdateStatusBar(functionId);
            if (m_link.StatusChanged())
                m_state = StepReadParameters;
            break;
        case StepWriteSignal:
            // After a successful write the step stays, and the next call looks for more. Only
            // NothingToWrite clears the row's image and moves on to the parameters; a refusal
            // keeps the step.
            switch (m_signals.WriteNextChanged()) {
            case CSignalBase::NothingToWrite:
                if (m_signalList)
                    m_signalList->ClearItemImage(0);
                m_state = StepWriteParameters;
                result = CYCLIC_SHOWN;
                break;
            case CSignalBase::Refused: result = CYCLIC_CANNOT_GO_ON; break;
            default: break;
            }
            break;
        case StepWriteParameters:
            switch (m_signals.WriteNextChangedParameter(m_handle)) {
            case CSignalBase::Written:
                // The position is already past the parameter just written, so position 3 clears
                // the image of row 2. The test keeps position 0 from giving row -1.
                if (m_parameterList && m_signals.m_parameterWritePosition > 0)
                    m_parameterList->ClearItemImage(static_cast<int>(m_signals.m_parameterWritePosition) - 1);
                break;
            case CSignalBase::NothingToWrite:
                // The pending mark goes only now, when the signal and its parameters are both
                // done.
                m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
                m_changed = false;
                m_signals.m_parameterWritePosition = 0;
                m_state = StepIdle;
                result = CYCLIC_NEW_DATA;
                break;
            case CSignalBase::Refused: result = CYCLIC_CANNOT_GO_ON; break;
            default: break;
            }
            break;
        case StepRenewSignal:
            status = m_signals.RefreshSignals();
            if (status == ReadStatus::End) {
                ShowSignalRow();
                m_state = StepRenewParameters;
            }
            // Unlike in the first read, NotReady counts as busy here: the step is tried again on
            // the next call and CYCLIC_CANNOT_GO_ON_2 is not reported.
            status = status == ReadStatus::NotReady ? ReadStatus::Busy : status;
            break;
        case StepRenewParameters:
            status = m_signals.RefreshParameterTexts(m_handle);
            if (status == ReadStatus::End) {
                ShowParameters();
                m_state = StepIdle;
            }
            status = status == ReadStatus::NotReady ? ReadStatus::Busy : status;
            break;
        default: break;
        }
        if (status == ReadStatus::NotReady)
            result = CYCLIC_CANNOT_GO_ON_2;
        else if (status == ReadStatus::Failed)
            result = CYCLIC_READ_FAILED;
    } catch (...) {
        // The flags below are still handed on after an exception.
        result = CYCLIC_NOTHING_NEW;
    }
    HandOnFlags(selectSignals, changed, m_changed);
    return result;
}

void CSignalDlg::StartWrite()
{
    // Both positions go back to the start so that the search for changed entries covers the whole
    // pool. The writing itself is left to CyclicRead.
    m_signals.m_writePosition = 0;
    m_signals.m_parameterWritePosition = 0;
    m_state = StepWriteSignal;
}

QString CSignalDlg::GetSignalHint(int row, int column)
{
    try {
        T_SIGNAL signal;
        if (row != 0 || m_signalKey < 0 || !m_signals.Signals().Get(static_cast<ULONG>(m_signalKey), &signal))
            return QString();
        return grt::SignalHint(m_link, signal, column, SignalIconColumn);
    } catch (...) {
        return QString();
    }
}

QString CSignalDlg::GetParameterHint(int row, int column)
{
    return ParameterHint(row, column, true);
}

void CSignalDlg::Resize(int width, int height)
{
    // The signal table takes only the width, as it has one row; the parameter table also gets the
    // height.
    if (m_signalList)
        m_signalList->Resize(width);
    if (m_parameterList)
        m_parameterList->Resize(width, height, 1);
    if (Window())
        Window()->update();
}
