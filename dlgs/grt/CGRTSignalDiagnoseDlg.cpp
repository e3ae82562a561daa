/*
 * Shows the module's diagnoses above its signals and lets the user set signal values from the
 * table. Each timer tick runs one step of CyclicRead: the signals are read once, then diagnoses,
 * signal refresh and signal details repeat in a ring. Clicks and edits do not write by themselves;
 * they store the value in the signal pool and set m_writeState to WriteRequested.
 * StartRequestedWrite picks that up between two reads, StepWrite hands the value to the module,
 * and the ring goes on with the diagnoses. While m_writeState is not WriteIdle, further clicks are
 * ignored and the signal table is not redrawn by the cycle.
 */
#include "dlgs/grt/CGRTSignalDiagnoseDlg.h"

#include "dlgs/grt/CellHints.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {268, ControlKind::Static, 3, 5, 200, 12, Style::Title, nullptr},
    {CListGRTDiagnose::TitleId, ControlKind::Static, 3, 22, 100, 8, Style::Caption, nullptr},
    {CGRTSignalDiagnoseDlg::DiagnosisListId, ControlKind::ListView, 3, 34, 394, 40, Style::Border, nullptr},
    {CGRTSignalDiagnoseDlg::SignalCaptionId, ControlKind::Static, 3, 80, 100, 8, Style::Caption, nullptr},
    {CGRTSignalDiagnoseDlg::SignalListId, ControlKind::ListView, 3, 92, 394, 200, Style::Border, nullptr},
    {CGRTSignalDiagnoseDlg::EditId, ControlKind::Edit, 300, 79, 90, 12, Style::Hidden, nullptr},
    {CGRTSignalDiagnoseDlg::ComboId, ControlKind::ComboBox, 300, 95, 68, 60, Style::Hidden, nullptr},
    {CGRTSignalDiagnoseDlg::TipAnchorId, ControlKind::Static, 250, 5, 80, 19, Style::Center | Style::Hidden, nullptr},
    {CGRTSignalDiagnoseDlg::OfflineNoticeId, ControlKind::Static, 210, 22, 187, 8, Style::Hidden, nullptr},
};
constexpr DialogTemplate Dialog{CGRTSignalDiagnoseDlg::DialogId, 400, 301, Items};

constexpr std::pair<int, LONG> Captions[] = {{268, 30201}, {CGRTSignalDiagnoseDlg::OfflineNoticeId, 30352}};
constexpr int SignalIconColumn = 2;

// The diagnoses that carry the module's own state, and the module
// diagnosis's class that ends the list.
constexpr ULONG ModuleDiagnosis = 51;
constexpr ULONG PowerDiagnosis = 112;
constexpr ULONG FirstChannelDiagnosis = 113;
constexpr ULONG SecondChannelDiagnosis = 114;
constexpr LONG ClassModuleFault = 3;

LONG IntegerOf(const VARIANT& value)
{
    // The conversion works on a copy, as ChangeType alters the variant in place. A text "3" gives
    // 3; a value that cannot be converted gives 0, which callers cannot tell from a real 0.
    CComVariant copy(value);
    return copy.ChangeType(VT_I4) == S_OK ? copy.lVal : 0;
}

// The picture of a diagnosis by its number and value; others keep theirs.
void ChooseIcon(T_DIAGNOSTIC& diagnosis)
{
    const LONG value = IntegerOf(diagnosis.value.value);
    switch (diagnosis.value.handle) {
    case ModuleDiagnosis:
        // The order of the tests matters: 3 lies in the range 1 to 4 but is caught as a failure
        // first, so the last branch gets 1, 2 and 4. A value such as 6 matches none and keeps the
        // icon it came with.
        if (value == 0)
            diagnosis.icon = E_IF_ZV7_ICON_OUTPUT_VALID_SIGNAL;
        else if (value == 3 || value == 5)
            diagnosis.icon = E_IF_ZV7_ICON_FAILURE;
        else if (value >= 1 && value <= 4)
            diagnosis.icon = E_IF_ZV7_ICON_MAINTENANCE_REQUIRED;
        break;
    case PowerDiagnosis:
        diagnosis.icon = value != 0 ? E_IF_ZV7_ICON_OFF_SPECIFICATION : E_IF_ZV7_ICON_OUTPUT_VALID_SIGNAL;
        break;
    case FirstChannelDiagnosis:
    case SecondChannelDiagnosis:
        diagnosis.icon = value != 0 ? E_IF_ZV7_ICON_MAINTENANCE_REQUIRED : E_IF_ZV7_ICON_OUTPUT_VALID_SIGNAL;
        break;
    default: break;
    }
}

}  // namespace

CGRTSignalDiagnoseDlg::CGRTSignalDiagnoseDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQPageBase(lang, statusBar, Captions)
{
}

const DialogTemplate& CGRTSignalDiagnoseDlg::Template() const
{
    return Dialog;
}

void CGRTSignalDiagnoseDlg::OnCreated()
{
    CPQPageBase::OnCreated();
    QWidget* window = Window();
    m_signals.SetWindow(window);
    m_diagnosisList = std::make_unique<CListGRTDiagnose>(window, LangResources(), &m_link);
    m_signalList = std::make_unique<CListGRTSignal>(window, LangResources(), &m_link);
    m_edit = DialogControlAs<CEdit>(window, EditId);
    if (auto* list = DialogControlAs<CListView>(window, SignalListId))
        connect(list, &CListView::cellClicked, this, [this](int row, int column) { OnSignalClick(row, column); });
    if (m_edit) {
        connect(m_edit, &CEdit::focusOut, this, [this] { OnEditKillFocus(); });
        connect(m_edit, &CEdit::userChanged, this, [this] { OnEditChange(); });
    }
}

bool CGRTSignalDiagnoseDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        m_state = StepSignals;
        if (m_attached)
            return true;
        m_attached = true;
        // Both table objects are made in OnCreated and used here without a test, so the window
        // must have been created before the first activation.
        m_diagnosisList->Attach(DiagnosisListId);
        m_signalList->AttachWithEdit(SignalListId, m_edit, ComboId);
        if (!m_signals.Attach(dtm) || !m_diagnoses.Attach(dtm))
            return false;
        SetCaptionTexts();
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTSignalDiagnoseDlg::Deactivate()
{
    try {
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartDataSet, 0);
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
        m_changed = false;
        m_link.UnlockDataSet();
        // Detach comes last because the icons and the lock above are still handled through m_link.
        m_link.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

void CGRTSignalDiagnoseDlg::Refresh()
{
    try {
        if (m_diagnosisList)
            m_diagnosisList->RefreshTexts();
        if (m_signalList)
            m_signalList->RefreshTexts();
        SetCaptionTexts();
    } catch (...) {
    }
}

bool CGRTSignalDiagnoseDlg::StartRequestedWrite(LONG& result)
{
    // A value still being edited (WriteEditing) does not count; only a finished request does. On
    // true, m_state is already StepWrite and the caller must not set another step.
    if (m_writeState != WriteRequested)
        return false;
    m_state = StepWrite;
    m_writeState = Writing;
    result = CYCLIC_SHOWN;
    return true;
}

LONG CGRTSignalDiagnoseDlg::CyclicRead(LONG functionId, BYTE* changed)
{
    LONG result = CYCLIC_NOTHING_NEW;
    bool writeStarted = false;
    try {
        switch (m_state) {
        case StepSignals: {
            const LONG status = m_signals.ReadSignals();
            if (status != ReadStatus::End) {
                result = ReadFailure(status);
                break;
            }
            result = m_link.UpdateStatusBar(functionId);
            // Building the table anew would disturb an open edit or the marker of a waiting write.
            // When it is skipped here, UpdateSignals finds the differing row count in a later
            // round and builds the table then.
            if (m_writeState == WriteIdle)
                ShowSignals();
            m_state = StepDiagnoses;
            break;
        }
        case StepDiagnoses: {
            const LONG status = m_diagnoses.ReadDiagnoses();
            if (status == ReadStatus::End) {
                result = m_link.UpdateStatusBar(functionId);
                ShowDiagnoses();
                // The assignment inside the condition is intended: the result is needed again at
                // the end, where it decides whether the changed flag is handed on.
                if (!(writeStarted = StartRequestedWrite(result)))
                    m_state = StepRefreshSignals;
            } else if (status == ReadStatus::Busy) {
                // A request is also served while the read is still busy, so the user's value need
                // not wait for the read to finish.
                writeStarted = StartRequestedWrite(result);
            } else {
                result = ReadFailure(status);
            }
            break;
        }
        case StepRefreshSignals: {
            const LONG status = m_signals.RefreshSignals();
            if (status == ReadStatus::End) {
                result = m_link.UpdateStatusBar(functionId);
                const bool offline = m_link.FunctionState() == 0;
                // Icon and notice are set in both directions on each completed refresh, so they
                // also disappear once the function state is no longer 0.
                m_link.SetStatusIcon(CPQDialogBasicFunctions::PartDataSet,
                                     offline ? CPQDialogBasicFunctions::StateDataSetInvalid : 0);
                if (QWidget* notice = DialogControl(Window(), OfflineNoticeId))
                    notice->setVisible(offline);
                // Each round of signal details starts again from cursor 0.
                m_signals.m_diagnosisCursor = 0;
                if (!(writeStarted = StartRequestedWrite(result)))
                    m_state = StepSignalDetails;
            } else if (status == ReadStatus::Busy) {
                writeStarted = StartRequestedWrite(result);
            } else {
                result = ReadFailure(status);
            }
            break;
        }
        case StepSignalDetails: {
            const LONG status = m_signals.ReadSignalDiagnoses();
            if (status == ReadStatus::End) {
                result = m_link.UpdateStatusBar(functionId);
                if (m_writeState == WriteIdle)
                    UpdateSignals();
                if (!(writeStarted = StartRequestedWrite(result)))
                    m_state = StepDiagnoses;
            } else if (status == ReadStatus::Busy) {
                writeStarted = StartRequestedWrite(result);
            } else {
                result = ReadFailure(status);
            }
            break;
        }
        case StepWrite:
            switch (m_signals.WriteNextChanged()) {
            case CSignalBase::NothingToWrite:
                // Reached once no changed signal is left. WriteIdle lets the table take clicks and
                // updates again, and the round that follows brings the signals' new state into it.
                // Until then the step stays, with one call of WriteNextChanged per tick.
                m_writeState = WriteIdle;
                m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
                m_changed = false;
                result = m_link.UpdateStatusBar(functionId);
                m_state = StepDiagnoses;
                break;
            case CSignalBase::Refused: result = CYCLIC_CANNOT_GO_ON; break;
            default: break;
            }
            break;
        default: break;
        }
    } catch (...) {
        result = CYCLIC_NOTHING_NEW;
    }
    // On the tick that starts a write the caller's flag keeps its former value.
    if (changed != nullptr && !writeStarted)
        *changed = m_changed ? 1 : 0;
    return result;
}

void CGRTSignalDiagnoseDlg::ShowSignals()
{
    if (m_signalList)
        ShowAllRows(*m_signalList, m_signals.Signals(), &CListGRTSignal::AddSignal);
}

void CGRTSignalDiagnoseDlg::UpdateSignals()
{
    if (!m_signalList || !m_signalList->List())
        return;
    // A table whose row count no longer matches the module's is built anew.
    if (static_cast<ULONG>(m_signalList->List()->rowCount()) != m_signals.Signals().GetCount()) {
        if (!m_editOpen)
            ShowSignals();
        return;
    }
    // The row under an open edit is left out of the update. Without an edit the number is -1,
    // which no key matches, so every row is updated.
    const int editRow = m_editOpen ? m_signalList->GetEditItem() : -1;
    if (m_editOpen)
        m_signalList->SaveEditText();
    ULONG key = 0;
    T_SIGNAL signal;
    auto& pool = m_signals.Signals();
    for (bool more = pool.GetNextByKey(false, &key, &signal); more; more = pool.GetNextByKey(true, &key, &signal))
        if (static_cast<int>(key) != editRow)
            m_signalList->UpdateSignal(static_cast<int>(key), signal);
    if (m_editOpen)
        m_signalList->RestoreEditText();
}

void CGRTSignalDiagnoseDlg::ShowDiagnoses()
{
    if (!m_diagnosisList || !m_diagnosisList->List())
        return;
    const int top = m_diagnosisList->GetTopIndex();
    const int visibleBefore = m_diagnosisList->GetItemCount();
    m_diagnosisList->DeleteAllItems();
    // With a module diagnosis of 3, the loop ends at the first entry that is not a module
    // diagnosis, and 112, 113 and 114 behind it are not listed. With 0, all entries appear. This
    // relies on the module's entry having a lower key than those of its parts.
    bool moduleFault = false;
    ULONG key = 0;
    T_DIAGNOSTIC diagnosis;
    auto& pool = m_diagnoses.Diagnoses();
    for (bool more = pool.GetNextByKey(false, &key, &diagnosis); more;
         more = pool.GetNextByKey(true, &key, &diagnosis)) {
        // A module fault hides the diagnoses of the module's parts that
        // follow its own.
        if (diagnosis.value.handle == ModuleDiagnosis)
            moduleFault = moduleFault || IntegerOf(diagnosis.value.value) == ClassModuleFault;
        else if (moduleFault)
            break;
        ChooseIcon(diagnosis);
        m_diagnosisList->AddDiagnosis(diagnosis);
    }
    // A different number of rows can change the height of this table, and Resize then moves the
    // signal table below it.
    if (m_diagnosisList->GetItemCount() != visibleBefore && Window())
        Resize(Window()->width(), Window()->height());
    // Going to the last row first makes the old top row the top one again. With 10 rows, 4 of them
    // visible and 3 as the old top, the first call shows rows 6 to 9 and the second scrolls up
    // just until row 3 is the first line. Asking for row 3 alone would leave it at the bottom.
    const int last = m_diagnosisList->GetItemCount() - 1;
    m_diagnosisList->EnsureVisible(last);
    m_diagnosisList->EnsureVisible(top);
}

void CGRTSignalDiagnoseDlg::OnSignalClick(int row, int column)
{
    try {
        if (m_writeState != WriteIdle || !m_signalList)
            return;
        T_SIGNAL signal;
        if (!m_signals.Signals().Get(static_cast<ULONG>(row), &signal) || signal.bReadOnly)
            return;
        const bool analog = signal.checkbox == E_IF_ZV7_CHECKBOX_ANALOG;
        const bool digital = signal.checkbox == E_IF_ZV7_CHECKBOX_DIGITAL;
        E_IF_ZV7_CHECKBOX_SELECTION option = E_IF_ZV7_CHECKBOX_NONE_SELECTED;
        // An analog signal offers 0, 50 and 100, a digital one only 0 and 100. A click on the 50
        // column of a digital signal leaves option unset and ends below without a write.
        switch (column) {
        case CListGRTSignal::Range0Column:
            option = analog || digital ? E_IF_ZV7_CHECKBOX_0_SELECTED : option;
            break;
        case CListGRTSignal::Range50Column: option = analog ? E_IF_ZV7_CHECKBOX_50_SELECTED : option; break;
        case CListGRTSignal::Range100Column:
            option = analog || digital ? E_IF_ZV7_CHECKBOX_100_SELECTED : option;
            break;
        case CListGRTSignal::FirstValueColumn:
        case CListGRTSignal::SecondValueColumn:
            if (signal.checkbox == E_IF_ZV7_CHECKBOX_NONE)
                return;
            m_writeState = WriteEditing;
            m_editOpen = true;
            m_signalList->BeginEdit(row, column);
            return;
        default: return;
        }
        if (option == E_IF_ZV7_CHECKBOX_NONE_SELECTED)
            return;
        m_signalList->ClearColumnImages(analog, row, column);
        signal.value.checkboxSelected = option;
        signal.changed = 1;
        // The signal is a local copy, so the choice takes effect only once it is put back in the
        // pool. The write position is then set to the clicked row, where the search for changed
        // signals starts: a click in row 4 gives position 4.
        m_signals.Signals().Set(static_cast<ULONG>(row), signal);
        m_signalList->SetItemImage(row, CListViewBase::ImageChanged);
        m_writeState = WriteRequested;
        m_signals.m_writePosition = static_cast<ULONG>(row);
    } catch (...) {
    }
}

void CGRTSignalDiagnoseDlg::OnEditKillFocus()
{
    try {
        if (m_edit)
            m_edit->hide();
        if (!m_editOpen || !m_signalList)
            return;
        // Cleared before the rest so that a second loss of focus finds no open edit and cannot
        // store the value twice.
        m_editOpen = false;
        const int row = m_signalList->GetEditItem();
        T_SIGNAL signal;
        // EndEdit puts the entered value into the signal and answers whether there is one to
        // write. If not, the state must return to WriteIdle, or the table would take no more
        // clicks.
        if (!m_signals.Signals().Get(static_cast<ULONG>(row), &signal) || !m_signalList->EndEdit(signal)) {
            m_writeState = WriteIdle;
            return;
        }
        signal.changed = 1;
        m_signals.Signals().Set(static_cast<ULONG>(row), signal);
        m_writeState = WriteRequested;
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
        m_changed = true;
        m_signals.m_writePosition = static_cast<ULONG>(row);
        m_signalList->ClearColumnImages2(signal.checkbox == E_IF_ZV7_CHECKBOX_ANALOG, row);
    } catch (...) {
        m_writeState = WriteIdle;
    }
}

void CGRTSignalDiagnoseDlg::OnEditChange()
{
    try {
        if (m_signalList && m_signalList->IsEditTextUnchanged() && m_edit)
            m_edit->hide();
    } catch (...) {
    }
}

void CGRTSignalDiagnoseDlg::Resize(int width, int height)
{
    if (!m_diagnosisList || !m_signalList)
        return;
    // The height is measured before and after because the widgets below are moved by the
    // difference: from 40 to 64 both go down by 24, and a smaller table moves them up. The signal
    // table is sized only after it has its new place.
    const int before = m_diagnosisList->GetHeight();
    m_diagnosisList->Reposition(width);
    const int shift = m_diagnosisList->GetHeight() - before;
    if (shift != 0)
        for (int id : {SignalCaptionId, SignalListId})
            if (QWidget* widget = DialogControl(Window(), id))
                widget->move(widget->x(), widget->y() + shift);
    m_signalList->Resize(width, height);
    m_diagnosisList->SizeColumns();
    m_signalList->SizeColumns();
    if (Window())
        Window()->update();
}

QString CGRTSignalDiagnoseDlg::GetSignalHint(int row, int column)
{
    try {
        T_SIGNAL signal;
        if (!m_signals.Signals().Get(static_cast<ULONG>(row), &signal))
            return QString();
        // The signal goes on as stored, with bInsecure kept, unlike on the parameter page.
        return grt::SignalHint(m_link, signal, column, SignalIconColumn);
    } catch (...) {
        return QString();
    }
}

QString CGRTSignalDiagnoseDlg::GetDiagnosisHint(int row)
{
    try {
        T_DIAGNOSTIC diagnosis;
        // The row can serve as the key because ShowDiagnoses adds entries in key order and leaves
        // out only the tail of the list, so no gap shifts the rows.
        if (!m_diagnoses.Diagnoses().Get(static_cast<ULONG>(row), &diagnosis))
            return QString();
        return diagnosis.tooltip;
    } catch (...) {
        return QString();
    }
}
