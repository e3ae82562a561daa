/*
 * Times and places a hover tip by polling: callers report the pointer repeatedly, and each report
 * compares the clock with the start of the current rest. That start and the shown flag are shared
 * by both show methods and Leave. The flag means that the tip has had its turn in this rest, not
 * that it is visible now.
 */
#include "dlgs/CToolTip.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

#include "platform/ui/DialogTemplate.h"

namespace {

// The tip's font: the dialogs' font at 8 points.
QFont TipFont()
{
    return zv7::ui::DialogFont(8);
}

}  // namespace

CToolTip::CToolTip(QWidget* owner, ITickClock& clock) : m_owner(owner), m_clock(clock) { }

CToolTip::~CToolTip() = default;

// Supplies the label for ShowAtPoint; ShowAt replaces it with the one it is given.
void CToolTip::Attach(int controlId)
{
    m_tip = zv7::ui::DialogControlAs<QLabel>(m_owner, controlId);
}

// Callers must have checked that the tip window exists. The widest line sets the width; two lines
// of height 13 give 2 * 13 + 5 = 31.
void CToolTip::Show(const QString& text, int lines, int x, int y)
{
    const QFont font = TipFont();
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : text.split(QChar(u'\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    m_tip->setFont(font);
    m_tip->setText(text);
    m_tip->setGeometry(x, y, width + ExtraWidth, metrics.height() * lines + ExtraHeight);
    m_tip->raise();
    m_tip->show();
    m_shown = true;
}

void CToolTip::ShowAt(int x, int y, int left, int top, const QString& text, QLabel* tipWindow)
{
    try {
        m_tip = tipWindow;
        if (x != m_lastX || y != m_lastY) {
            Hide();
            m_time = m_clock.GetTickCount();
            m_lastX = x;
            m_lastY = y;
            m_shown = false;
            return;
        }
        // Unsigned subtraction stays right when the tick count wraps to 0. For a rest begun at
        // 1000, a call at 1100 does nothing, one at 1101 shows the tip and one at 6001 hides it.
        const DWORD elapsed = m_clock.GetTickCount() - m_time;
        if (elapsed <= RestMs || m_tip == nullptr)
            return;
        if (!m_shown) {
            QString shown = text;
            int lines = 1;
            // Looks for the two characters backslash and n, not a line feed. Only the first pair
            // is replaced, hence at most two lines from it.
            const qsizetype pair = shown.indexOf(QStringLiteral("\\n"));
            if (pair >= 0) {
                shown.replace(pair, 2, QChar(u'\n'));
                lines = 2;
            }
            Show(shown, lines, left, top + BelowPointer);
        } else if (elapsed > ShowMs) {
            // The shown flag stays set, so the tip does not return until the pointer moves.
            Hide();
        }
    } catch (...) {
    }
}

void CToolTip::ShowAtPoint(int x, int y, const QString& text)
{
    try {
        const DWORD elapsed = m_clock.GetTickCount() - m_time;
        // Without a position to compare, a call within 100 ms of the rest's start counts as
        // movement and restarts the rest.
        if (elapsed <= RestMs) {
            Hide();
            m_time = m_clock.GetTickCount();
            m_shown = false;
            return;
        }
        if (m_tip == nullptr)
            return;
        if (!m_shown)
            Show(text, 1, x + BelowPointer, y - 10);
        else if (elapsed > ShowMs)
            Hide();
    } catch (...) {
    }
}

void CToolTip::Hide()
{
    if (m_tip != nullptr)
        m_tip->hide();
}

void CToolTip::Leave()
{
    Hide();
    m_time = m_clock.GetTickCount();
    m_shown = false;
}

QRect CToolTip::GetRect() const
{
    if (m_tip == nullptr || !m_tip->isVisible())
        return {};
    return QRect(m_tip->mapToGlobal(QPoint(0, 0)), m_tip->size());
}
