/*
 * Checks each change after Qt has made it: OnChanged compares the new text with m_accepted, the
 * last text let through, and either adopts it and notifies or puts the old one back. SetText
 * replaces both texts under m_setting.
 */
#include "platform/ui/CMultiLineEdit.h"

#include <QFocusEvent>
#include <QTextCursor>

#include <algorithm>

#include "platform/ui/EditRules.h"

namespace zv7::ui {

CMultiLineEdit::CMultiLineEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::textChanged, this, &CMultiLineEdit::OnChanged);
}

void CMultiLineEdit::SetText(const QString& text)
{
    // setPlainText emits textChanged before it returns, so the flag must be up by then.
    m_setting = true;
    m_accepted = text;
    setPlainText(text);
    m_setting = false;
}

void CMultiLineEdit::SetLimit(int characters)
{
    m_limit = characters < 0 ? 0 : characters;
}

void CMultiLineEdit::OnChanged()
{
    if (m_setting) {
        return;
    }
    const QString text = toPlainText();
    if (text == m_accepted) {
        return;
    }
    if (!AcceptsInput(m_accepted, text, m_limit, false)) {
        // Typing x into "ab|cde" puts the cursor at 3; if refused, 3 - (6 - 5) = 2 restores it.
        // SetText moves the cursor, so this is computed first.
        const int cursor = textCursor().position() - static_cast<int>(text.size() - m_accepted.size());
        SetText(m_accepted);
        QTextCursor c = textCursor();
        c.setPosition(std::clamp(cursor, 0, static_cast<int>(m_accepted.size())));
        setTextCursor(c);
        return;
    }
    m_accepted = text;
    emit userChanged();
}

void CMultiLineEdit::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    emit focusIn();
}

void CMultiLineEdit::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    emit focusOut();
}

}  // namespace zv7::ui
