#include "dlgs/kpx/CKPXCommentDlg.h"

#include "platform/ui/BstrText.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {CKPXCommentDlg::TitleId, ControlKind::Static, 3, 15, 140, 21, Style::Title, "Kommentar"},
    {359, ControlKind::Static, 0, 40, 88, 10, Style::Right, nullptr},
    {362, ControlKind::Picture, 93, 40, 11, 10, Style::Hidden, "271"},
    {CKPXCommentDlg::FirstTextId, ControlKind::Edit, 110, 40, 284, 12, 0, nullptr},
    {360, ControlKind::Static, 0, 60, 88, 10, Style::Right, nullptr},
    {363, ControlKind::Picture, 93, 60, 11, 10, Style::Hidden, "271"},
    {CKPXCommentDlg::SecondTextId, ControlKind::Edit, 110, 60, 284, 12, 0, nullptr},
    {361, ControlKind::Static, 0, 80, 88, 10, Style::Right, nullptr},
    {364, ControlKind::Picture, 93, 80, 11, 10, Style::Hidden, "271"},
    {CKPXCommentDlg::CommentId, ControlKind::Edit, 110, 80, 284, 213, Style::MultiLine, nullptr},
};
constexpr DialogTemplate Dialog{CKPXCommentDlg::DialogId, 400, 301, Items};

// Captions and their texts.
constexpr std::pair<int, LONG> Captions[] = {{CKPXCommentDlg::TitleId, 30071}, {359, 30072}, {360, 30073}, {361, 30070}};

QString EditText(const QWidget* edit)
{
    if (const auto* line = qobject_cast<const CEdit*>(edit))
        return line->Text();
    if (const auto* multi = qobject_cast<const CMultiLineEdit*>(edit))
        return multi->Text();
    return QString();
}

}  // namespace

CKPXCommentDlg::CKPXCommentDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQDialogBase(lang), m_link(nullptr, lang, statusBar)
{
    const std::pair<int, int> ids[] = {{FirstTextId, 362}, {SecondTextId, 363}, {CommentId, 364}};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i].editId = ids[i].first;
        m_fields[i].markerId = ids[i].second;
    }
}

const DialogTemplate& CKPXCommentDlg::Template() const
{
    return Dialog;
}

void CKPXCommentDlg::OnCreated()
{
    m_link.SetOwner(Window());
    for (Field& field : m_fields) {
        field.edit = DialogControl(Window(), field.editId);
        Field* f = &field;
        if (auto* line = qobject_cast<CEdit*>(field.edit)) {
            connect(line, &CEdit::userChanged, this, [this, f] { OnTextChanged(*f); });
            connect(line, &CEdit::focusIn, this, [f, line] {
                f->focused = true;
                if (f->undo)
                    f->undo->SaveText(line->Text());
            });
            connect(line, &CEdit::focusOut, this, [f] { f->focused = false; });
        } else if (auto* multi = qobject_cast<CMultiLineEdit*>(field.edit)) {
            connect(multi, &CMultiLineEdit::userChanged, this, [this, f] { OnTextChanged(*f); });
            connect(multi, &CMultiLineEdit::focusIn, this, [f, multi] {
                f->focused = true;
                if (f->undo)
                    f->undo->SaveText(multi->Text());
            });
            connect(multi, &CMultiLineEdit::focusOut, this, [f] { f->focused = false; });
        }
    }
}

bool CKPXCommentDlg::InitControls()
{
    for (Field& field : m_fields) {
        if (!field.edit)
            return false;
        if (!field.undo)
            field.undo = std::make_unique<CEditUndoRedo>(field.edit);
        field.marker = DialogControlAs<CPicture>(Window(), field.markerId);
        if (!field.marker)
            return false;
    }
    for (int i = 0; i < 2; ++i)
        if (auto* line = qobject_cast<CEdit*>(m_fields[i].edit))
            line->SetLimit(ShortTextMax);
    if (auto* multi = qobject_cast<CMultiLineEdit*>(m_fields[2].edit))
        multi->SetLimit(CommentMax);
    return true;
}

bool CKPXCommentDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!m_link.Attach(dtm) || !m_link.LockDataSet() || !InitControls())
            return false;
        SetTexts();
        m_state = StateRead;
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXCommentDlg::Deactivate()
{
    try {
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
        m_changed = false;
        ShowMarkers(false);
        m_link.UnlockDataSet();
        m_link.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

void CKPXCommentDlg::SetTexts()
{
    for (const auto& [id, text] : Captions)
        m_link.SetItemTextById(id, text);
}

LONG CKPXCommentDlg::CyclicRead(LONG functionId, BYTE* changed)
{
    LONG result = CYCLIC_NOTHING_NEW;
    try {
        switch (m_state) {
        case StateRead: {
            const bool read = ReadComment();
            if (read)
                ShowComment();
            m_link.UpdateStatusBar(functionId);
            m_link.ResetStatusChanged();
            result = read ? CYCLIC_SHOWN : CYCLIC_READ_FAILED;
            if (read)
                m_state = StateIdle;
            break;
        }
        case StateIdle:
            result = m_link.UpdateStatusBar(functionId);
            if (m_link.StatusChanged()) {
                m_link.ResetStatusChanged();
                m_state = StateRead;
            }
            break;
        case StateWrite:
            if (WriteComment()) {
                result = CYCLIC_NEW_DATA;
                m_state = StateRead;
            } else {
                result = CYCLIC_CANNOT_GO_ON;
            }
            break;
        default: break;
        }
    } catch (...) {
        result = CYCLIC_NOTHING_NEW;
    }
    if (changed != nullptr)
        *changed = m_changed ? 1 : 0;
    return result;
}

bool CKPXCommentDlg::ReadComment()
{
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    T_IF_COMMENT record{0, nullptr, 0, nullptr, nullptr};
    const HRESULT hr = properties ? properties->getComment(&record) : E_FAIL;
    if (hr == S_OK) {
        m_readOnly = record.bReadOnly;
        m_stored = {ToQString(record.text2), ToQString(record.text3), ToQString(record.text1)};
    }
    SysFreeString(record.text1);
    SysFreeString(record.text2);
    SysFreeString(record.text3);
    return hr == S_OK;
}

void CKPXCommentDlg::ShowComment()
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        CPQDialogBasicFunctions::SetItemText(m_fields[i].edit, m_stored[i]);
        if (m_fields[i].edit)
            m_fields[i].edit->setEnabled(m_readOnly != 1);
    }
    ShowMarkers(false);
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
    m_changed = false;
}

bool CKPXCommentDlg::WriteComment()
{
    if (m_readOnly == 1)
        return true;
    CComBSTR comment = ToBstr(EditText(m_fields[2].edit).left(CommentMax));
    CComBSTR first = ToBstr(EditText(m_fields[0].edit).left(ShortTextMax));
    CComBSTR second = ToBstr(EditText(m_fields[1].edit).left(ShortTextMax));
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    return properties && properties->setComment(T_IF_COMMENT{0, comment, 1, first, second}) == S_OK;
}

void CKPXCommentDlg::OnTextChanged(Field& field)
{
    try {
        // Every text is compared whole with the one last seen: a change far
        // into a long text marks it as well as one at its start.
        const std::size_t index = static_cast<std::size_t>(&field - m_fields.data());
        const QString text = EditText(field.edit);
        if (text == m_stored[index]) {
            SetUndoRedoState(false, false);
            return;
        }
        m_stored[index] = text;
        if (field.marker)
            field.marker->show();
        SetUndoRedoState(true, false);
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
        m_changed = true;
    } catch (...) {
    }
}

void CKPXCommentDlg::ShowMarkers(bool show)
{
    for (Field& field : m_fields)
        if (field.marker)
            field.marker->setVisible(show);
}

CKPXCommentDlg::Field* CKPXCommentDlg::FocusedField()
{
    for (Field& field : m_fields)
        if (field.focused)
            return &field;
    return nullptr;
}

void CKPXCommentDlg::Undo()
{
    try {
        Field* field = FocusedField();
        if (field == nullptr || !field->undo) {
            SetUndoRedoState(false, false);
            return;
        }
        field->undo->Undo();
        SetUndoRedoState(false, true);
    } catch (...) {
    }
}

void CKPXCommentDlg::Redo()
{
    try {
        if (Field* field = FocusedField(); field != nullptr && field->undo)
            field->undo->Redo();
        SetUndoRedoState(false, false);
    } catch (...) {
    }
}

void CKPXCommentDlg::Resize(int width, int height)
{
    for (Field& field : m_fields)
        if (!field.edit)
            return;
    for (int i = 0; i < 2; ++i) {
        QWidget* edit = m_fields[i].edit;
        edit->resize(width - edit->x() - 10, edit->height());
    }
    QWidget* comment = m_fields[2].edit;
    comment->resize(width - comment->x() - 10, height - comment->y() - 15);
}
