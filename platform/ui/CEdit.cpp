/*
 * Checks a user's edit after Qt has applied it: OnEdited compares it with m_accepted, the last
 * good text, then either keeps it and emits userChanged or puts the old text back. SetText
 * replaces m_accepted unchecked and silently.
 */
#include "platform/ui/CEdit.h"

#include <QFocusEvent>

#include <algorithm>

#include "platform/ui/EditRules.h"

namespace zv7::ui {

CEdit::CEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &CEdit::OnEdited);
}

void CEdit::SetText(const QString& text)
{
    const QSignalBlocker block(this);
    m_accepted = text;
    setText(text);
}

void CEdit::SetLimit(int characters)
{
    m_limit = characters < 0 ? 0 : characters;
}

void CEdit::SetNumber(bool digitsOnly)
{
    m_number = digitsOnly;
}

void CEdit::OnEdited(const QString& text)
{
    // textEdited comes only for the user's input; what breaks the rules is
    // refused as the platform's edit refuses a key.
    if (!AcceptsInput(m_accepted, text, m_limit, m_number)) {
        // Typing x after 12 in 123 gives 12x3 with the cursor at 3; 3 - (4 - 3) = 2 restores its
        // place.
        const int cursor = cursorPosition() - static_cast<int>(text.size() - m_accepted.size());
        const QSignalBlocker block(this);
        setText(m_accepted);
        setCursorPosition(std::clamp(cursor, 0, static_cast<int>(m_accepted.size())));
        return;
    }
    m_accepted = text;
    emit userChanged();
}

void CEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    emit focusIn();
}

void CEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    emit focusOut();
}

}  // namespace zv7::ui
