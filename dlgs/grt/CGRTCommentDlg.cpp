#include "dlgs/grt/CGRTCommentDlg.h"

#include "platform/ui/BstrText.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {354, ControlKind::Static, 8, 15, 140, 21, Style::Title, nullptr},
    {355, ControlKind::Static, 8, 50, 43, 15, Style::Caption, nullptr},
    {CGRTCommentDlg::MarkerId, ControlKind::Picture, 62, 49, 11, 10, Style::Hidden, "271"},
    {CGRTCommentDlg::CommentId, ControlKind::Edit, 76, 50, 321, 241, Style::MultiLine, nullptr},
};
constexpr DialogTemplate Dialog{CGRTCommentDlg::DialogId, 400, 301, Items};

constexpr std::pair<int, LONG> Captions[] = {{354, 30271}, {355, 30270}};

}  // namespace

CGRTCommentDlg::CGRTCommentDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQDialogBase(lang), m_link(nullptr, lang, statusBar)
{
}

const DialogTemplate& CGRTCommentDlg::Template() const
{
    return Dialog;
}

void CGRTCommentDlg::OnCreated()
{
    m_link.SetOwner(Window());
    m_edit = DialogControlAs<CMultiLineEdit>(Window(), CommentId);
    if (!m_edit)
        return;
    connect(m_edit, &CMultiLineEdit::userChanged, this, [this] { OnTextChanged(); });
    connect(m_edit, &CMultiLineEdit::focusIn, this, [this] {
        m_focused = true;
        if (m_undo)
            m_undo->SaveText(m_edit->Text());
    });
    connect(m_edit, &CMultiLineEdit::focusOut, this, [this] { m_focused = false; });
}

bool CGRTCommentDlg::Activate()
{
    try {
        if (!m_edit)
            return false;
        if (!m_undo)
            m_undo = std::make_unique<CEditUndoRedo>(m_edit);
        m_edit->SetLimit(CommentLimit);
        if (!m_link.Attach(GetDtm()) || !m_link.LockDataSet())
            return false;
        SetTexts();
        m_state = StateRead;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTCommentDlg::Deactivate()
{
    try {
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
        m_changed = false;
        ShowMarker(false);
        m_link.UnlockDataSet();
        m_link.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

void CGRTCommentDlg::Refresh()
{
    try {
        SetTexts();
    } catch (...) {
    }
}

void CGRTCommentDlg::SetTexts()
{
    for (const auto& [id, text] : Captions)
        m_link.SetItemTextById(id, text);
}

LONG CGRTCommentDlg::CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed)
{
    LONG result = CYCLIC_NOTHING_NEW;
    try {
        switch (m_state) {
        case StateRead:
            if (ReadComment()) {
                ShowComment();
                result = m_link.UpdateStatusBar(functionId);
                m_link.ResetStatusChanged();
                m_state = StateShown;
            } else {
                result = CYCLIC_READ_FAILED;
            }
            break;
        case StateShown:
            result = m_link.UpdateStatusBar(functionId);
            if (m_link.StatusChanged())
                m_state = StateRead;
            break;
        case StateWrite:
            if (WriteComment()) {
                m_state = StateRead;
                result = CYCLIC_NEW_DATA;
            } else {
                result = CYCLIC_CANNOT_GO_ON;
            }
            break;
        default: break;
        }
    } catch (...) {
        result = CYCLIC_NOTHING_NEW;
    }
    if (selectSignals != nullptr && m_link.SelectSignals())
        *selectSignals = 1;
    if (changed != nullptr)
        *changed = m_changed ? 1 : 0;
    return result;
}

bool CGRTCommentDlg::ReadComment()
{
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    T_IF_COMMENT record{0, nullptr, 0, nullptr, nullptr};
    const HRESULT hr = properties ? properties->getComment(&record) : E_FAIL;
    if (hr == S_OK) {
        m_readOnly = record.bReadOnly;
        m_text = ToQString(record.text1);
    }
    SysFreeString(record.text1);
    SysFreeString(record.text2);
    SysFreeString(record.text3);
    return hr == S_OK;
}

void CGRTCommentDlg::ShowComment()
{
    if (m_edit) {
        m_showing = true;
        m_edit->SetText(m_text);
        m_showing = false;
        m_edit->setEnabled(m_readOnly != 1);
    }
    ShowMarker(false);
    m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, 0);
    m_changed = false;
}

bool CGRTCommentDlg::WriteComment()
{
    if (m_readOnly == 1)
        return true;
    m_text = m_edit ? m_edit->Text().left(CommentMax) : QString();
    CComBSTR text = ToBstr(m_text);
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    return properties && properties->setComment(T_IF_COMMENT{0, text, 0, nullptr, nullptr}) == S_OK;
}

void CGRTCommentDlg::OnTextChanged()
{
    try {
        if (m_showing)
            return;
        ShowMarker(true);
        m_link.SetStatusIcon(CPQDialogBasicFunctions::PartPendingWrite, CPQDialogBasicFunctions::StatePendingWrite);
        m_changed = true;
        SetUndoRedoState(true, false);
    } catch (...) {
    }
}

void CGRTCommentDlg::ShowMarker(bool show)
{
    if (QWidget* marker = DialogControl(Window(), MarkerId))
        marker->setVisible(show);
}

void CGRTCommentDlg::Undo()
{
    try {
        if (!m_focused || !m_undo) {
            SetUndoRedoState(false, false);
            return;
        }
        m_undo->Undo();
        SetUndoRedoState(false, true);
    } catch (...) {
    }
}

void CGRTCommentDlg::Redo()
{
    try {
        if (m_focused && m_undo)
            m_undo->Redo();
        SetUndoRedoState(false, false);
    } catch (...) {
    }
}

void CGRTCommentDlg::Resize(int width, int height)
{
    if (!m_edit)
        return;
    m_edit->resize(width - m_edit->x() - 10, height - m_edit->y() - 15);
    if (Window())
        Window()->update();
}
