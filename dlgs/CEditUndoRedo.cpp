/*
 * Reads and replaces the text of a Qt or platform edit and keeps one text for undo and one for
 * redo. The page calls SaveText before Undo has anything to bring back, and Undo fills the text
 * that Redo sets.
 */
#include "dlgs/CEditUndoRedo.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/CEdit.h"
#include "platform/ui/CMultiLineEdit.h"

CEditUndoRedo::CEditUndoRedo(QWidget* edit) : m_edit(edit) { }

CEditUndoRedo::~CEditUndoRedo() = default;

QString CEditUndoRedo::EditText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_edit))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_edit))
        return plain->toPlainText();
    return {};
}

bool CEditUndoRedo::SetEditText(const QString& text)
{
    // Only the two platform edit types emit userChanged; a plain Qt edit just gets the text.
    if (auto* edit = qobject_cast<zv7::ui::CEdit*>(m_edit)) {
        edit->SetText(text);
        emit edit->userChanged();
    } else if (auto* multi = qobject_cast<zv7::ui::CMultiLineEdit*>(m_edit)) {
        multi->SetText(text);
        emit multi->userChanged();
    } else if (auto* line = qobject_cast<QLineEdit*>(m_edit)) {
        line->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_edit)) {
        plain->setPlainText(text);
    } else {
        return false;
    }
    return true;
}

bool CEditUndoRedo::SaveText(const QString& text)
{
    try {
        m_undo = text.left(MaxText);
        return true;
    } catch (...) {
        return false;
    }
}

bool CEditUndoRedo::Undo()
{
    try {
        // The current text must be read before SetEditText replaces it.
        m_redo = EditText().left(MaxText);
        return SetEditText(m_undo);
    } catch (...) {
        return false;
    }
}

bool CEditUndoRedo::Redo()
{
    try {
        // Neither kept text is changed by Redo itself, so Undo can follow again.
        return SetEditText(m_redo);
    } catch (...) {
        return false;
    }
}
