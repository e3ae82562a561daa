// The status bar along a control's bottom edge: parts with fixed right
// edges (-1: up to the right border), each with an icon state (the number
// of the icon it shows, 0 for none), a tip shown over the part, and a text.
#pragma once

#include <QIcon>
#include <QWidget>

#include <vector>

class QLabel;

namespace zv7::ui {

struct StatusPart {
    int rightEdge = -1;
    int state = 0;
    QString tip;
    QString text;
};

class CStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int Height = 22;

    explicit CStatusBar(QWidget* parent = nullptr);

    // Replaces the parts; each starts with state 0, no tip and no text.
    void SetParts(const std::vector<int>& rightEdges);
    int PartCount() const { return static_cast<int>(m_parts.size()); }
    // False for a part that does not exist.
    bool SetPartIcon(int part, int state, const QIcon& icon);
    bool SetPartTip(int part, const QString& tip);
    bool SetPartText(int part, const QString& text);
    StatusPart Part(int part) const;
    // The part's rectangle in the bar's coordinates.
    QRect PartRect(int part) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Place();
    void ShowPart(int part);

    std::vector<StatusPart> m_parts;
    std::vector<QIcon> m_icons;
    std::vector<QLabel*> m_labels;
};

}  // namespace zv7::ui
