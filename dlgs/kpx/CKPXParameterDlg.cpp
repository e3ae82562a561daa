/*
 * Shows the bus address, name, mode text and parameter list of a module and writes the user's
 * changes back. CyclicRead is a state machine that takes one step per tick: header, list, then
 * idle, with further states for renewing texts and for writing first the list and then the
 * address. Edits of parameters and address are kept in m_reader with a changed flag each, while a
 * pending name is known only by its visible marker. StartWrite writes the name at once and leaves
 * the rest to the ticks. m_changed tells the frame that something is pending and is switched
 * together with the pending-write icon.
 */
#include "dlgs/kpx/CKPXParameterDlg.h"

#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIpAddress.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// The address text and the address control lie at the same position; ReadAddressAndName shows one
// and hides the other. The combo box and the cell edit start hidden and serve as editors for the
// list's value cells.
constexpr DialogItem Items[] = {
    {235, ControlKind::Static, 3, 15, 100, 8, Style::Title, nullptr},
    {236, ControlKind::Static, 2, 40, 56, 8, Style::Right, nullptr},
    {CKPXParameterDlg::AddressTextId, ControlKind::Static, 75, 40, 125, 8, 0, nullptr},
    {CKPXParameterDlg::AddressId, ControlKind::IpAddress, 75, 40, 89, 14, Style::Hidden, nullptr},
    {CKPXParameterDlg::AddressMarkerId, ControlKind::Picture, 61, 39, 11, 10, Style::Hidden, "271"},
    {238, ControlKind::Static, 2, 60, 56, 8, Style::Right, nullptr},
    {CKPXParameterDlg::NameMarkerId, ControlKind::Picture, 61, 60, 11, 10, Style::Hidden, "271"},
    {CKPXParameterDlg::NameId, ControlKind::Edit, 75, 60, 250, 12, 0, nullptr},
    {217, ControlKind::Static, 2, 80, 56, 8, Style::Right, nullptr},
    {CKPXParameterDlg::ModeTextId, ControlKind::Static, 75, 80, 125, 8, 0, nullptr},
    {CListPara::TitleId, ControlKind::Static, 3, 100, 50, 8, Style::Caption, "Parameter"},
    {CKPXParameterDlg::ListId, ControlKind::ListView, 4, 116, 326, 124, Style::Border, nullptr},
    {CKPXParameterDlg::ComboId, ControlKind::ComboBox, 307, 25, 68, 60, Style::Hidden, nullptr},
    {CKPXParameterDlg::CellEditId, ControlKind::Edit, 299, 79, 90, 17, Style::Hidden, nullptr},
    {CKPXParameterDlg::TipAnchorId, ControlKind::Static, 210, 28, 44, 10, Style::Center | Style::Hidden, nullptr},
};
constexpr DialogTemplate Dialog{CKPXParameterDlg::DialogId, 330, 240, Items};

constexpr std::pair<int, LONG> Captions[] = {{235, 30031}, {236, 30032}, {238, 30033}, {217, 30034}};

constexpr int ValueColumn = 2;
constexpr int IconColumn = 1;
constexpr LONG TipChanged = 30315;
constexpr LONG TipReadOnly = 30316;

}  // namespace

CKPXParameterDlg::CKPXParameterDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQPageBase(lang, statusBar, Captions)
{
}

const DialogTemplate& CKPXParameterDlg::Template() const
{
    return Dialog;
}

void CKPXParameterDlg::OnCreated()
{
    CPQPageBase::OnCreated();
    QWidget* window = Window();
    m_reader.SetWindow(window);
    // The list helper needs the window, so it exists only from here on; ShowParameters and
    // EndCellEdit return at once without it.
    m_list = std::make_unique<CListPara>(window, LangResources(), &m_link);
    m_name = DialogControlAs<CEdit>(window, NameId);
    m_cellEdit = DialogControlAs<CEdit>(window, CellEditId);
    m_address = DialogControlAs<CIpAddress>(window, AddressId);
    if (auto* list = DialogControlAs<CListView>(window, ListId))
        connect(list, &CListView::cellClicked, this, [this](int row, int column) { OnListClick(row, column); });
    if (auto* combo = DialogControlAs<CComboBox>(window, ComboId))
        connect(combo, &QComboBox::activated, this, [this](int) { OnComboSelChange(); });
    if (m_cellEdit) {
        connect(m_cellEdit, &CEdit::focusOut, this, [this] { OnEditKillFocus(); });
        connect(m_cellEdit, &CEdit::userChanged, this, [this] { OnEditChange(); });
    }
    if (m_address)
        connect(m_address, &CIpAddress::userChanged, this, [this] { OnAddressChange(); });
    if (m_name) {
        connect(m_name, &CEdit::userChanged, this, [this] { OnNameChange(); });
        // Undo and Redo act on the name only while m_nameFocused is set. The text saved on entry
        // is the undo helper's starting point; the helper itself is made by the first Activate,
        // hence the test.
        connect(m_name, &CEdit::focusIn, this, [this] {
            m_nameFocused = true;
            if (m_nameUndo)
                m_nameUndo->SaveText(m_name->Text());
        });
        connect(m_name, &CEdit::focusOut, this, [this] { m_nameFocused = false; });
    }
}

bool CKPXParameterDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        // StartWrite tells from the address flag and the name marker whether these two are to be
        // written, so leftovers of an earlier visit are cleared before the values are read again.
        m_reader.m_address.changed = 0;
        ShowMarker(NameMarkerId, false);
        // Reader, list and undo helper are attached once. Later activations only go back to the
        // header state, and the ticks then read header and list again, the list having been
        // emptied by Deactivate.
        if (m_initialised) {
            m_state = StateReadHeader;
            return true;
        }
        m_initialised = true;
        if (!m_reader.Attach(dtm) || !m_list->AttachWithEdit(ListId, m_cellEdit, ComboId))
            return false;
        SetCaptionTexts();
        if (m_name)
            m_nameUndo = std::make_unique<CEditUndoRedo>(m_name);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameterDlg::Deactivate()
{
    try {
        SetUndoRedoState(false, false);
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
        m_changed = false;
        if (m_list)
            m_list->DeleteAllItems();
        // The unlock goes through the link, so it comes before the link is detached.
        m_link.UnlockDataSet();
        m_link.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

// Renews the texts in two stages: captions and list texts at once, the parameters' own texts by
// the ticks in StateRenewTexts, which rebuild the list from the pool at their end.
void CKPXParameterDlg::Refresh()
{
    try {
        SetCaptionTexts();
        if (m_list)
            m_list->RefreshTexts();
        // A write walk is finished first; its end renews the texts.
        if (m_state == StateWriteList || m_state == StateWriteAddress)
            m_renewAfterWrite = true;
        else
            m_state = StateRenewTexts;
    } catch (...) {
    }
}

bool CKPXParameterDlg::ReadAddressAndName()
{
    CParameterBase::BusAddress address;
    CParameterBase::Name name;
    if (!m_reader.ReadAddressAndName(address, name))
        return false;
    QWidget* number = DialogControl(Window(), AddressTextId);
    // On Ethernet the address can be edited unless it is marked read-only; otherwise it is shown
    // as a plain number.
    if (m_link.IsEthernet()) {
        if (number)
            number->hide();
        if (m_address) {
            m_address->SetAddress(address.address);
            m_address->setEnabled(address.bReadOnly != 1);
            m_address->show();
        }
    } else {
        if (m_address)
            m_address->hide();
        m_link.SetItemText(AddressTextId, QString::number(address.address));
        if (number)
            number->show();
    }
    if (m_name) {
        m_name->SetText(name.name);
        m_name->setEnabled(name.bReadOnly != 1);
        if (name.bReadOnly != 1)
            m_name->SetLimit(NameLimit);
    }
    SetUndoRedoState(false, false);
    // The name as last read; OnNameChange hands it to CheckEditText to judge the edited text.
    m_storedName = name.name;
    return true;
}

bool CKPXParameterDlg::ReadModuleText()
{
    QString text;
    if (!m_reader.ReadModuleText(text))
        return false;
    // A null text leaves the shown mode as it is, while an empty but non-null one clears it.
    if (!text.isNull())
        m_link.SetItemText(ModeTextId, text);
    return true;
}

void CKPXParameterDlg::ShowParameters()
{
    if (!m_list)
        return;
    m_list->DeleteAllItems();
    ULONG key = 0;
    T_ZV7_PARAMETER parameter;
    auto& pool = m_reader.Parameters();
    // false fetches the first entry, true the one after the key just returned. The handlers use a
    // list row as the key of its parameter, so the rows have to follow the pool's order with none
    // left out.
    for (bool more = pool.GetNextByKey(false, &key, &parameter); more; more = pool.GetNextByKey(true, &key, &parameter))
        m_list->AddParameter(parameter);
    m_list->SizeColumns();
}

// Turns a read status into the tick's answer, for the first read and the text renewal alike. Only
// End leaves the current state; after any other status the next tick runs the same step again.
LONG CKPXParameterDlg::ReadListStep(LONG status)
{
    switch (status) {
    case ReadStatus::End:
        ShowParameters();
        m_state = StateIdle;
        return CYCLIC_SHOWN;
    case ReadStatus::NotReady: return CYCLIC_CANNOT_GO_ON_2;
    case ReadStatus::Failed: return CYCLIC_READ_FAILED;
    default: return CYCLIC_NOTHING_NEW;
    }
}

LONG CKPXParameterDlg::CyclicRead(LONG* functionId, BYTE* changed)
{
    LONG result = CYCLIC_NOTHING_NEW;
    try {
        // Without a function id the page takes the online function for its status display.
        const LONG function = functionId != nullptr ? *functionId : OnlineFunction;
        switch (m_state) {
        case StateReadHeader:
            // A failure returns with the state unchanged, so the next tick reads the header again.
            if (!ReadAddressAndName() || !ReadModuleText())
                return CYCLIC_READ_FAILED;
            m_link.UpdateStatusBar(function);
            // The header has just been read, so a status change noted up to now needs no second
            // read from StateIdle.
            m_link.ResetStatusChanged();
            m_state = StateReadList;
            // The header's tick hands out no changed flag.
            return CYCLIC_SHOWN;
        case StateIdle:
            result = m_link.UpdateStatusBar(function);
            // A changed status makes the shown values doubtful. The caller's function id is
            // switched to match the connection, offline for connection state 0 and online
            // otherwise; unwritten edits are dropped and the page reads again from the header.
            if (result == CYCLIC_SHOWN && m_link.StatusChanged()) {
                if (functionId != nullptr)
                    *functionId = m_link.ConnectionState() == 0 ? OfflineFunction : OnlineFunction;
                DropChanges();
                m_state = StateReadHeader;
            }
            break;
        case StateReadList: result = ReadListStep(m_reader.ReadParameters()); break;
        case StateRenewTexts: result = ReadListStep(m_reader.RefreshTexts()); break;
        case StateWriteList:
            switch (m_reader.WriteNextChanged()) {
            case CParameterBase::Written:
                // The write position already stands one past the parameter just written: position
                // 4 clears the mark in row 3.
                if (m_list && m_reader.m_writePosition > 0)
                    m_list->ClearItemImage(static_cast<int>(m_reader.m_writePosition) - 1);
                result = CYCLIC_SHOWN;
                break;
            case CParameterBase::Refused: result = CYCLIC_CANNOT_GO_ON; break;
            // The list is done, so the address follows; every write of changed parameters passes
            // through that state before it ends.
            case CParameterBase::NothingToWrite:
                m_reader.m_writePosition = 0;
                m_state = StateWriteAddress;
                break;
            default: break;
            }
            break;
        case StateWriteAddress:
            // Nothing left to write ends the whole write. Only here do the address marker, the
            // icon and m_changed go after a list or address write, so the page counts as changed
            // until the last step.
            if (m_reader.WriteAddress() == CParameterBase::NothingToWrite) {
                ShowMarker(AddressMarkerId, false);
                m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
                m_changed = false;
                result = CYCLIC_NEW_DATA;
                m_state = m_renewAfterWrite ? StateRenewTexts : StateIdle;
                m_renewAfterWrite = false;
            }
            break;
        // Reports the refusal once and goes idle. The name marker stays visible, so the next
        // StartWrite tries the name again.
        case StateNameRefused:
            result = CYCLIC_CANNOT_GO_ON;
            m_state = StateIdle;
            break;
        default: break;
        }
    } catch (...) {
        result = CYCLIC_NOTHING_NEW;
    }
    // The steps for list, idle and writing all end here, also after an exception, so the caller
    // learns on these ticks whether edits are pending.
    HandOnFlags(nullptr, changed, m_changed);
    return result;
}

// Clears the marks of name and address but not the changed flags of parameters in the pool;
// CyclicRead follows it with a new read from the header.
void CKPXParameterDlg::DropChanges()
{
    m_changed = false;
    m_reader.m_address.changed = 0;
    ShowMarker(NameMarkerId, false);
    ShowMarker(AddressMarkerId, false);
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
}

bool CKPXParameterDlg::WriteNameIfChanged()
{
    QWidget* marker = DialogControl(Window(), NameMarkerId);
    // The marker serves as the name's changed flag. isHidden is asked because isVisible would also
    // be false while the page itself is not shown. Nothing to write counts as success, so false
    // means a refused name.
    if (marker == nullptr || marker->isHidden() || !m_name)
        return true;
    if (!m_reader.WriteName(m_name->Text().left(NameMax)))
        return false;
    marker->hide();
    return true;
}

// Returns true when the ticks have work left to do. False does not mean that nothing was written:
// if only the name had changed, it is already written by then and no tick is needed.
bool CKPXParameterDlg::StartWrite()
{
    try {
        const bool nameWritten = WriteNameIfChanged();
        m_reader.FindLastChanged();
        // A write of the name alone is finished within this call, so icon and m_changed are
        // cleared here; for changed parameters this waits until the address step ends.
        if (m_reader.LastChangedKey() < 0) {
            m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
            m_changed = false;
        }
        m_reader.m_writePosition = 0;
        // A refused name is reported on the next tick like a refused value.
        if (!nameWritten) {
            // Neither list nor address is started in this round; their changed flags stay set for
            // the next attempt.
            m_state = StateNameRefused;
            return true;
        }
        // Without changed parameters the list walk is skipped and the address is written directly
        // if it was edited.
        if (m_reader.LastChangedKey() < 0) {
            if (!m_reader.m_address.changed)
                return false;
            m_state = StateWriteAddress;
            return true;
        }
        m_state = StateWriteList;
        return true;
    } catch (...) {
        return false;
    }
}

// Chooses the editor for a clicked value cell: a combo box for choice lists and booleans, the edit
// field for the rest. The row doubles as the parameter's key in the pool, and a row the pool
// doesn't know is ignored.
void CKPXParameterDlg::OnListClick(int row, int column)
{
    try {
        T_ZV7_PARAMETER parameter;
        if (column != ValueColumn || !m_list || !m_reader.Parameters().Get(static_cast<ULONG>(row), &parameter))
            return;
        if (parameter.bReadOnly || !parameter.bWriteable)
            return;
        if (parameter.value.choice.bValid == 1) {
            if (CComboBox* combo = m_list->Combo())
                combo->clear();
            // OnComboSelChange finds the choice handle by the combo's index, so combo and handle
            // list are emptied together; entries left from another parameter would shift that
            // match.
            m_reader.Choices().RemoveAll();
            m_reader.FillChoiceCombo(parameter.value.choice.uChoicelistHandle, ComboId);
            m_list->BeginComboEdit(row, ValueColumn, false);
        } else if (parameter.value.value.vt == VT_BOOL) {
            m_list->BeginComboEdit(row, ValueColumn, true);
        } else {
            SetUndoRedoState(false, false);
            m_list->BeginEdit(row, ValueColumn);
            if (m_cellEdit) {
                // The undo helper is made at the first cell edit and reused; each edit saves the
                // cell's starting text in it anew.
                if (!m_cellUndo)
                    m_cellUndo = std::make_unique<CEditUndoRedo>(m_cellEdit);
                m_cellUndo->SaveText(m_cellEdit->Text());
            }
        }
    } catch (...) {
    }
}

void CKPXParameterDlg::OnComboSelChange()
{
    try {
        if (!m_list)
            return;
        const ULONG row = static_cast<ULONG>(m_list->GetEditItem());
        T_ZV7_PARAMETER parameter;
        if (!m_reader.Parameters().Get(row, &parameter) || !m_list->EndEdit(parameter))
            return;
        // A choice is identified by its handle: the selected index, say 2, picks entry 2 of the
        // handle list. If no handle is found, the previous one is kept.
        if (parameter.value.choice.bValid == 1) {
            ULONG handle = 0;
            if (CComboBox* combo = m_list->Combo();
                combo != nullptr && m_reader.Choices().Get(static_cast<ULONG>(combo->currentIndex()), &handle))
                parameter.value.choice.uCurrentChoiceHandle = handle;
        }
        // The handler works on a local parameter, so both the value and the flag that StartWrite's
        // search relies on take effect only once Set has stored it in the pool.
        parameter.changed = 1;
        m_reader.Parameters().Set(row, parameter);
        MarkChanged();
    } catch (...) {
    }
}

void CKPXParameterDlg::OnEditKillFocus()
{
    try {
        if (m_cellEdit)
            m_cellEdit->hide();
        SetUndoRedoState(false, false);
        EndCellEdit();
    } catch (...) {
    }
}

void CKPXParameterDlg::EndCellEdit()
{
    if (!m_list)
        return;
    const ULONG row = static_cast<ULONG>(m_list->GetEditItem());
    T_ZV7_PARAMETER parameter;
    // If EndEdit returns false, the pool keeps the old parameter and nothing is marked as pending.
    if (!m_reader.Parameters().Get(row, &parameter) || !m_list->EndEdit(parameter))
        return;
    parameter.changed = 1;
    m_reader.Parameters().Set(row, parameter);
    MarkChanged();
}

void CKPXParameterDlg::OnEditChange()
{
    try {
        if (m_list && m_list->IsEditTextUnchanged()) {
            if (m_cellEdit)
                m_cellEdit->hide();
            SetUndoRedoState(false, false);
        } else {
            // Typing offers undo and withdraws redo.
            SetUndoRedoState(true, false);
        }
    } catch (...) {
    }
}

void CKPXParameterDlg::OnAddressChange()
{
    try {
        if (!m_address)
            return;
        quint32 address = 0;
        m_address->Address(&address);
        // The comparison is with the value last taken over, not with the one read at the start.
        // Changing the last part from 5 to 6 and back therefore still leaves the address marked as
        // changed.
        if (address == m_reader.m_address.address)
            return;
        m_reader.m_address.changed = 1;
        m_reader.m_address.address = address;
        ShowMarker(AddressMarkerId, true);
        MarkChanged();
    } catch (...) {
    }
}

void CKPXParameterDlg::OnNameChange()
{
    try {
        if (!m_name)
            return;
        // On this path the edit is over: the focus moves to the list, so Undo no longer acts on
        // the name, and the marker is left as it is.
        if (m_link.CheckEditText(m_name, m_storedName)) {
            if (QWidget* list = DialogControl(Window(), ListId))
                list->setFocus();
            SetUndoRedoState(false, false);
            return;
        }
        // Showing the marker is what makes the name pending, since WriteNameIfChanged tests
        // nothing else.
        ShowMarker(NameMarkerId, true);
        SetUndoRedoState(true, false);
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
        m_changed = true;
    } catch (...) {
    }
}

void CKPXParameterDlg::MarkChanged()
{
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
    m_changed = true;
}

void CKPXParameterDlg::ShowMarker(int id, bool show)
{
    if (QWidget* marker = DialogControl(Window(), id))
        marker->setVisible(show);
}

// A visible cell edit takes precedence over the name field. There is a single level: after an undo
// only redo is offered, and after a redo neither, until the next edit.
void CKPXParameterDlg::Undo()
{
    try {
        if (m_cellEdit && m_cellEdit->isVisible() && m_cellUndo) {
            m_cellUndo->Undo();
            if (m_list)
                m_list->IsEditTextUnchanged();
            SetUndoRedoState(false, true);
        } else if (m_nameFocused && m_nameUndo) {
            m_nameUndo->Undo();
            SetUndoRedoState(false, true);
        } else {
            SetUndoRedoState(false, false);
        }
    } catch (...) {
    }
}

void CKPXParameterDlg::Redo()
{
    try {
        if (m_cellEdit && m_cellEdit->isVisible() && m_cellUndo) {
            m_cellUndo->Redo();
            if (m_list)
                m_list->IsEditTextUnchanged();
        } else if (m_nameFocused && m_nameUndo) {
            m_nameUndo->Redo();
        }
        SetUndoRedoState(false, false);
    } catch (...) {
    }
}

QString CKPXParameterDlg::GetCellToolTip(int row, int column)
{
    try {
        T_ZV7_PARAMETER parameter;
        m_reader.Parameters().Get(static_cast<ULONG>(row), &parameter);
        // In the icon column the hint for a changed value comes before the one for read-only, and
        // a parameter with neither has no hint. The other columns show the parameter's own
        // tooltip.
        if (column == IconColumn) {
            if (parameter.changed)
                return m_link.GetText(TipChanged, QString());
            if (parameter.bReadOnly)
                return m_link.GetText(TipReadOnly, QString());
            return QString();
        }
        return parameter.tooltip;
    } catch (...) {
        return QString();
    }
}

void CKPXParameterDlg::Resize(int width, int height)
{
    if (m_list)
        m_list->Resize(width, height, 1);
    // Keeps 10 pixels free at the right edge: a page 660 wide with the field at x = 110 makes it
    // 540 wide.
    if (m_name)
        m_name->resize(width - m_name->x() - 10, m_name->height());
}
