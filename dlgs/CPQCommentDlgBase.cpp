/*
 * Runs a page of comment fields that are read from and written to the device's properties.
 * Activate attaches and locks the data set and starts in StateRead; Step then calls the handler of
 * the current state, and a successful write leads back to StateRead so the record is read again.
 * User input marks its field, sets the pending-write icon and m_changed, and ShowComment and
 * Deactivate clear these marks. The focus flag kept for each field decides which one Undo and Redo
 * act on.
 */
#include "dlgs/CPQCommentDlgBase.h"

#include "platform/ui/BstrText.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// A null pointer or a widget of another kind gives an empty text, since qobject_cast yields null
// for both.
QString EditText(const QWidget* edit)
{
    if (const auto* line = qobject_cast<const CEdit*>(edit))
        return line->Text();
    if (const auto* multi = qobject_cast<const CMultiLineEdit*>(edit))
        return multi->Text();
    return QString();
}

}  // namespace

CPQCommentDlgBase::CPQCommentDlgBase(CGUILangResources* lang, CStatusBar* statusBar, CaptionTable captions,
                                     std::span<const FieldShape> fields, bool checkAgainstSeen)
    : CPQPageBase(lang, statusBar, captions), m_fields(fields.size()), m_checkAgainstSeen(checkAgainstSeen)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        m_fields[i].shape = fields[i];
}

// Controls that are not found stay null here without an error; InitControls later refuses the page
// if an edit is missing.
void CPQCommentDlgBase::OnCreated()
{
    CPQPageBase::OnCreated();
    for (Field& field : m_fields) {
        field.edit = DialogControl(Window(), field.shape.editId);
        field.marker = DialogControl(Window(), field.shape.markerId);
        if (auto* line = qobject_cast<CEdit*>(field.edit))
            BindEdit(field, line);
        else if (auto* multi = qobject_cast<CMultiLineEdit*>(field.edit))
            BindEdit(field, multi);
    }
}

// One template serves both edit classes, which need only share the userChanged, focusIn and
// focusOut signals and Text().
template <class Edit>
void CPQCommentDlgBase::BindEdit(Field& field, Edit* edit)
{
    // The handlers keep the field's address, so m_fields must not be resized or reordered once
    // they are connected.
    Field* f = &field;
    connect(edit, &Edit::userChanged, this, [this, f] { OnTextChanged(*f); });
    connect(edit, &Edit::focusIn, this, [f, edit] {
        f->focused = true;
        // The undo helper is created only in InitControls, while the focus signals are connected
        // earlier, hence the test.
        if (f->undo)
            f->undo->SaveText(edit->Text());
    });
    connect(edit, &Edit::focusOut, this, [f] { f->focused = false; });
}

bool CPQCommentDlgBase::InitControls()
{
    for (Field& field : m_fields) {
        if (!field.edit)
            return false;
        // Created once and kept when the page is activated again; the length limits are set each
        // time.
        if (!field.undo)
            field.undo = std::make_unique<CEditUndoRedo>(field.edit);
        if (auto* line = qobject_cast<CEdit*>(field.edit))
            line->SetLimit(field.shape.limit);
        else if (auto* multi = qobject_cast<CMultiLineEdit*>(field.edit))
            multi->SetLimit(field.shape.limit);
    }
    return true;
}

bool CPQCommentDlgBase::Activate()
{
    try {
        // Nothing is locked for a page whose edits are missing.
        if (!InitControls() || !m_link.Attach(GetDtm()) || !m_link.LockDataSet())
            return false;
        SetCaptionTexts();
        m_state = StateRead;
        return true;
    } catch (...) {
        return false;
    }
}

bool CPQCommentDlgBase::Deactivate()
{
    try {
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
        m_changed = false;
        ShowMarkers(false);
        // Unlocking goes through the link, so it has to come before Detach.
        m_link.UnlockDataSet();
        m_link.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

// Returns false when there are no properties or the call fails, and then leaves the stored texts
// and the read-only flag as they were.
bool CPQCommentDlgBase::ReadComment()
{
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    T_IF_COMMENT record{0, nullptr, 0, nullptr, nullptr};
    const HRESULT hr = properties ? properties->getComment(&record) : E_FAIL;
    if (hr == S_OK) {
        m_readOnly = record.bReadOnly;
        const BSTR texts[] = {record.text1, record.text2, record.text3};
        // recordText counts from 1 to 3 and the array from 0. The texts are converted here because
        // the strings are freed just below.
        for (Field& field : m_fields)
            field.stored = ToQString(texts[field.shape.recordText - 1]);
    }
    // Reached on success and failure alike; SysFreeString accepts null, so texts that were not
    // filled need no test.
    SysFreeString(record.text1);
    SysFreeString(record.text2);
    SysFreeString(record.text3);
    return hr == S_OK;
}

void CPQCommentDlgBase::ShowComment()
{
    for (Field& field : m_fields) {
        CPQDialogBasicFunctions::SetItemText(field.edit, field.stored);
        if (field.edit)
            field.edit->setEnabled(m_readOnly != 1);
    }
    // The marks are reset after the edits are filled, so whatever filling them might set is
    // cleared as well.
    ShowMarkers(false);
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
    m_changed = false;
}

bool CPQCommentDlgBase::WriteComment()
{
    // Counts as success although nothing is sent, so WriteStep goes on to read the record again.
    if (m_readOnly == 1)
        return true;
    CComBSTR texts[3];
    BYTE moreTexts = 0;
    for (const Field& field : m_fields) {
        texts[field.shape.recordText - 1] = ToBstr(EditText(field.edit).left(field.shape.writeMax));
        // Set to 1 as soon as one field maps to text 2 or 3. A page with only text 1 sends 0 and
        // leaves the other two strings null.
        if (field.shape.recordText != 1)
            moreTexts = 1;
    }
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    // The record only borrows the strings; the array owns them and must live until the call
    // returns.
    return properties && properties->setComment(T_IF_COMMENT{0, texts[0], moreTexts, texts[1], texts[2]}) == S_OK;
}

LONG CPQCommentDlgBase::Step(LONG functionId)
{
    try {
        switch (m_state) {
        case StateRead: return ReadStep(functionId);
        case StateShown: return ShownStep(functionId);
        case StateWrite: return WriteStep();
        default: return CYCLIC_NOTHING_NEW;
        }
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

LONG CPQCommentDlgBase::WriteStep()
{
    // On failure the state stays at StateWrite; only success moves it back to reading.
    if (!WriteComment())
        return CYCLIC_CANNOT_GO_ON;
    m_state = StateRead;
    return CYCLIC_NEW_DATA;
}

void CPQCommentDlgBase::OnTextChanged(Field& field)
{
    try {
        if (m_checkAgainstSeen) {
            // Every text is compared whole with the one last seen: a change
            // far into a long text marks it as well as one at its start.
            const QString text = EditText(field.edit);
            // In this mode stored follows the edit: going from "abc" to "abcd" marks the field,
            // the same text reported again does not, and going back to "abc" counts as a change
            // once more.
            if (text == field.stored) {
                SetUndoRedoState(false, false);
                return;
            }
            field.stored = text;
        }
        if (field.marker)
            field.marker->show();
        SetUndoRedoState(true, false);
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
        m_changed = true;
    } catch (...) {
    }
}

void CPQCommentDlgBase::ShowMarkers(bool show)
{
    for (Field& field : m_fields)
        if (field.marker)
            field.marker->setVisible(show);
}

// Null when no field has the focus; Undo and Redo then leave the texts alone.
CPQCommentDlgBase::Field* CPQCommentDlgBase::FocusedField()
{
    for (Field& field : m_fields)
        if (field.focused)
            return &field;
    return nullptr;
}

void CPQCommentDlgBase::Undo()
{
    try {
        Field* field = FocusedField();
        if (field == nullptr || !field->undo) {
            SetUndoRedoState(false, false);
            return;
        }
        field->undo->Undo();
        // Set after the edit's own undo, so it has the last word over a change the edit may report
        // meanwhile. One undo offers one redo, and after Redo neither is offered.
        SetUndoRedoState(false, true);
    } catch (...) {
    }
}

void CPQCommentDlgBase::Redo()
{
    try {
        if (Field* field = FocusedField(); field != nullptr && field->undo)
            field->undo->Redo();
        SetUndoRedoState(false, false);
    } catch (...) {
    }
}

bool CPQCommentDlgBase::ResizeFields(int width, int height)
{
    // All edits are checked before the first is resized, so a false result leaves the layout
    // untouched.
    for (const Field& field : m_fields)
        if (!field.edit)
            return false;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        QWidget* edit = m_fields[i].edit;
        // The last field takes the remaining height: at a page height of 300 and y of 60 it
        // becomes 225 high. The others keep their height and only follow the width.
        const bool comment = i + 1 == m_fields.size();
        edit->resize(width - edit->x() - 10, comment ? height - edit->y() - 15 : edit->height());
    }
    return true;
}
