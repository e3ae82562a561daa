// The hover tip of a frame control, drawn in a hidden static of the
// control's dialog: it appears once the pointer has rested for more than
// 100 ms and disappears 5000 ms after the rest began, or at once when the
// pointer moves. The frame control calls it from its pointer handling.
#pragma once

#include <QRect>
#include <QString>

#include "dlgs/ITickClock.h"

class QLabel;
class QWidget;

class CToolTip {
public:
    static constexpr DWORD RestMs = 100;
    static constexpr DWORD ShowMs = 5000;
    // Pixels added to the text's extent, and the offset below the pointer.
    static constexpr int ExtraWidth = 20;
    static constexpr int ExtraHeight = 5;
    static constexpr int BelowPointer = 20;

    explicit CToolTip(QWidget* owner, ITickClock& clock = SystemTickClock());
    virtual ~CToolTip();
    CToolTip(const CToolTip&) = delete;
    CToolTip& operator=(const CToolTip&) = delete;

    // Takes the owner's static with this id as the tip window.
    void Attach(int controlId);
    // The pointer at (x, y) over an area whose tip goes to (left, top + 20)
    // of the owner. A literal backslash-n in the text breaks it in two lines.
    void ShowAt(int x, int y, int left, int top, const QString& text, QLabel* tipWindow);
    // A tip at (x + 20, y - 10) for callers that know no pointer move.
    void ShowAtPoint(int x, int y, const QString& text);
    void Hide();
    // The pointer went where no tip is: hidden, and a rest begins anew.
    void Leave();
    // The tip's rectangle on the screen while it shows, else empty.
    QRect GetRect() const;
    QLabel* TipWindow() const { return m_tip; }

private:
    void Show(const QString& text, int lines, int x, int y);

    bool m_shown = false;
    DWORD m_time = 0;
    QLabel* m_tip = nullptr;
    int m_lastX = 0;
    int m_lastY = 0;
    QWidget* m_owner;
    ITickClock& m_clock;
};
