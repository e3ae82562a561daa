/*
 * Turns clicks on two tables into in-place edits and carries each entry back into the pools that a
 * derived page supplies. A click reads the record behind the cell and opens an editor. Leaving the
 * edit, or choosing in the combo box, reads the record again, lets the table put the entry in and
 * stores the copy with its changed flag set. Nothing here writes to the module; the icon and
 * m_changed only mark waiting work. CreateTables must run before AttachTables, which uses the
 * tables and edits made there.
 */
#include "dlgs/grt/CGRTTablePage.h"

#include "dlgs/grt/CellHints.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// The one parameter column that opens an editor; a click on column 1 or 3 returns at once.
constexpr int ValueColumn = 2;
constexpr int ParameterIconColumn = 1;
// Columns of a signal table that are shown, never edited.
constexpr int FixedSignalColumns[] = {0, 2, 4, 5, 9};

}  // namespace

// ids is copied into m_ids, so the caller's struct need not outlive the call.
CGRTTablePage::CGRTTablePage(CGUILangResources* lang, CStatusBar* statusBar, CaptionTable captions, const TableIds& ids)
    : CPQPageBase(lang, statusBar, captions), m_ids(ids)
{
}

void CGRTTablePage::CreateTables()
{
    CPQPageBase::OnCreated();
    QWidget* window = Window();
    m_parameterList = std::make_unique<CListPara>(window, LangResources(), &m_link);
    m_signalList = std::make_unique<CListSignal>(window, LangResources(), &m_link);
    m_parameterEdit = DialogControlAs<CEdit>(window, m_ids.parameterEdit);
    m_signalEdit = DialogControlAs<CEdit>(window, m_ids.signalEdit);
    if (auto* list = DialogControlAs<CListView>(window, m_ids.parameterList))
        connect(list, &CListView::cellClicked, this, [this](int row, int column) { OnParameterClick(row, column); });
    if (auto* list = DialogControlAs<CListView>(window, m_ids.signalList))
        connect(list, &CListView::cellClicked, this, [this](int row, int column) { OnSignalClick(row, column); });
    if (auto* combo = DialogControlAs<CComboBox>(window, m_ids.parameterCombo))
        connect(combo, &QComboBox::activated, this, [this](int) { OnParameterComboChange(); });
    if (m_parameterEdit) {
        connect(m_parameterEdit, &CEdit::focusOut, this, [this] { OnParameterEditKillFocus(); });
        // The flag tells the shared OnEditChange which table's edit was typed in.
        connect(m_parameterEdit, &CEdit::userChanged, this, [this] { OnEditChange(true); });
    }
    if (m_signalEdit) {
        connect(m_signalEdit, &CEdit::focusOut, this, [this] { OnSignalEditKillFocus(); });
        connect(m_signalEdit, &CEdit::userChanged, this, [this] { OnEditChange(false); });
    }
}

void CGRTTablePage::AttachTables()
{
    // The undo object works on the edit itself, so without an edit none is made; the later null
    // checks on m_parameterUndo rest on this.
    if (m_parameterEdit)
        m_parameterUndo = std::make_unique<CEditUndoRedo>(m_parameterEdit);
    if (m_signalEdit)
        m_signalUndo = std::make_unique<CEditUndoRedo>(m_signalEdit);
    m_parameterList->AttachWithEdit(m_ids.parameterList, m_parameterEdit, m_ids.parameterCombo);
    m_signalList->AttachWithEdit(m_ids.signalList, m_signalEdit, m_ids.signalCombo);
}

void CGRTTablePage::ShowParameters()
{
    if (!m_parameterList)
        return;
    m_parameterList->DeleteAllItems();
    ULONG key = 0;
    T_ZV7_PARAMETER parameter;
    auto& pool = ParameterPool();
    // Rows are added in the order the pool hands out its records, and clicks and hints later use
    // the row number as the pool key. The keys must therefore run 0, 1, 2 without gaps: with keys
    // 0 and 2, a click on row 1 would find nothing.
    for (bool more = pool.GetNextByKey(false, &key, &parameter); more; more = pool.GetNextByKey(true, &key, &parameter)) {
        m_parameterList->AddParameter(parameter);
        m_parameterList->SizeColumns();
    }
}

// Icon and flag change together here and in ClearChanged, so IsChanged agrees with what the status
// shows.
void CGRTTablePage::MarkChanged()
{
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
    m_changed = true;
}

void CGRTTablePage::ClearChanged()
{
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
    m_changed = false;
}

void CGRTTablePage::ReleaseDataSet()
{
    SetUndoRedoState(false, false);
    ClearChanged();
    // Unlocking goes through m_link, so it has to come before Detach. The records in the pools are
    // not touched, only the marks.
    m_link.UnlockDataSet();
    m_link.Detach();
}

void CGRTTablePage::OnParameterClick(int row, int column)
{
    // Qt signals call this handler, and Qt does not support exceptions leaving a slot, so a
    // failure ends here.
    try {
        T_ZV7_PARAMETER parameter;
        if (column != ValueColumn || !m_parameterList || !ParameterPool().Get(static_cast<ULONG>(row), &parameter))
            return;
        if (parameter.bReadOnly || !parameter.bWriteable)
            return;
        if (parameter.value.choice.bValid == 1) {
            if (CComboBox* combo = m_parameterList->Combo())
                combo->clear();
            // The combo box and the choice pool are emptied together, because TakeParameter uses
            // the box's index as the key into the pool. A leftover in either would pair an entry
            // with the wrong handle.
            ParameterChoices().RemoveAll();
            FillChoices(parameter);
            m_parameterList->BeginComboEdit(row, ValueColumn, false);
            return;
        }
        // Only a true boolean: a by-reference value is edited as text.
        if (parameter.value.value.vt == VT_BOOL) {
            m_parameterList->BeginComboEdit(row, ValueColumn, true);
            return;
        }
        SetUndoRedoState(false, false);
        m_parameterList->BeginEdit(row, ValueColumn);
        // Taken after BeginEdit, so that undo starts from the text this cell was opened with.
        if (m_parameterUndo && m_parameterEdit)
            m_parameterUndo->SaveText(m_parameterEdit->Text());
    } catch (...) {
    }
}

// Works on a copy: EndEdit puts the entry in, and the copy is stored only if that succeeds. On
// false the pool and the pending mark stay as they were.
bool CGRTTablePage::TakeParameter(bool fromCombo)
{
    if (!m_parameterList)
        return false;
    const ULONG row = static_cast<ULONG>(m_parameterList->GetEditItem());
    T_ZV7_PARAMETER parameter;
    if (!ParameterPool().Get(row, &parameter) || !m_parameterList->EndEdit(parameter))
        return false;
    // A boolean also comes from the combo box but has no choice list, so it takes just what
    // EndEdit put in. For a choice, the box's index finds the handle: the third entry has index 2,
    // so key 2 is looked up. If the lookup finds none, the handle is left as it is.
    if (fromCombo && parameter.value.choice.bValid == 1) {
        ULONG handle = 0;
        if (CComboBox* combo = m_parameterList->Combo();
            combo != nullptr && ParameterChoices().Get(static_cast<ULONG>(combo->currentIndex()), &handle))
            parameter.value.choice.uCurrentChoiceHandle = handle;
    }
    parameter.changed = 1;
    ParameterPool().Set(row, parameter);
    MarkChanged();
    return true;
}

void CGRTTablePage::OnParameterComboChange()
{
    try {
        TakeParameter(true);
    } catch (...) {
    }
}

void CGRTTablePage::OnParameterEditKillFocus()
{
    try {
        // Undo and Redo go by visibility, so they ignore this edit from here on.
        if (m_parameterEdit)
            m_parameterEdit->hide();
        SetUndoRedoState(false, false);
        TakeParameter(false);
    } catch (...) {
    }
}

void CGRTTablePage::OnSignalClick(int row, int column)
{
    try {
        for (int fixed : FixedSignalColumns)
            if (column == fixed)
                return;
        ULONG key = 0;
        T_SIGNAL signal;
        // The derived page maps the row to a key, as here the row number need not be the key, and
        // it can refuse a row.
        if (!m_signalList || !SignalKey(row, key) || !SignalPool().Get(key, &signal) || signal.bReadOnly)
            return;
        SetUndoRedoState(false, false);
        m_signalList->BeginEdit(row, column);
        if (m_signalUndo && m_signalEdit)
            m_signalUndo->SaveText(m_signalEdit->Text());
    } catch (...) {
    }
}

void CGRTTablePage::OnSignalEditKillFocus()
{
    try {
        if (m_signalEdit)
            m_signalEdit->hide();
        SetUndoRedoState(false, false);
        ULONG key = 0;
        T_SIGNAL signal;
        // EndEdit comes last, so an entry is taken only for a row that still has a key and a
        // record. If a test fails, the entry is dropped.
        if (!m_signalList || !SignalKey(m_signalList->GetEditItem(), key) || !SignalPool().Get(key, &signal) ||
            !m_signalList->EndEdit(signal))
            return;
        signal.changed = 1;
        SignalPool().Set(key, signal);
        MarkChanged();
    } catch (...) {
    }
}

void CGRTTablePage::OnEditChange(bool parameterEdit)
{
    try {
        CListViewBase* list = parameterEdit ? static_cast<CListViewBase*>(m_parameterList.get()) : m_signalList.get();
        CEdit* edit = parameterEdit ? m_parameterEdit.data() : m_signalEdit.data();
        // Typing back to the starting text counts as no edit. Going from 10 over 1 to 12 offers
        // undo; going back to 10 closes the edit and withdraws it.
        if (list != nullptr && list->IsEditTextUnchanged()) {
            if (edit)
                edit->hide();
            SetUndoRedoState(false, false);
        } else {
            SetUndoRedoState(true, false);
        }
    } catch (...) {
    }
}

void CGRTTablePage::Undo()
{
    try {
        // Visibility decides which edit is meant, the parameter edit first. With neither open,
        // both commands are switched off.
        if (m_parameterEdit && m_parameterEdit->isVisible() && m_parameterUndo) {
            m_parameterUndo->Undo();
            m_parameterList->IsEditTextUnchanged();
            SetUndoRedoState(false, true);
        } else if (m_signalEdit && m_signalEdit->isVisible() && m_signalUndo) {
            m_signalUndo->Undo();
            m_signalList->IsEditTextUnchanged();
            SetUndoRedoState(false, true);
        } else {
            SetUndoRedoState(false, false);
        }
    } catch (...) {
    }
}

void CGRTTablePage::Redo()
{
    try {
        if (m_parameterEdit && m_parameterEdit->isVisible() && m_parameterUndo) {
            m_parameterUndo->Redo();
            m_parameterList->IsEditTextUnchanged();
        } else if (m_signalEdit && m_signalEdit->isVisible() && m_signalUndo) {
            m_signalUndo->Redo();
            m_signalList->IsEditTextUnchanged();
        }
        SetUndoRedoState(false, false);
    } catch (...) {
    }
}

QString CGRTTablePage::ParameterHint(int row, int column, bool tellsInsecure)
{
    try {
        T_ZV7_PARAMETER parameter;
        // An empty string stands for no hint, both for a row without a record and after an
        // exception.
        if (!ParameterPool().Get(static_cast<ULONG>(row), &parameter))
            return QString();
        return grt::ParameterHint(m_link, parameter, column, ParameterIconColumn, tellsInsecure);
    } catch (...) {
        return QString();
    }
}
