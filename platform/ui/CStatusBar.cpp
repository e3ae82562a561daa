/*
 * Shows a row of sunken labels, each with a text or an icon, between right edges given as a list.
 * Three vectors hold the values, icons and labels of the parts at matching indexes; SetParts alone
 * changes their length, so an index checked against PartCount fits all three. The setters store a
 * value and ShowPart then derives the label's content from what is stored, while Place derives the
 * geometry after SetParts and on each resize.
 */
#include "platform/ui/CStatusBar.h"

#include <QLabel>

namespace zv7::ui {

CStatusBar::CStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("statusbar");
    resize(parent != nullptr ? parent->width() : 100, Height);
}

void CStatusBar::SetParts(const std::vector<int>& rightEdges)
{
    // Clearing the vector alone would drop only the pointers: the labels are children of the bar
    // and would stay on screen until it is destroyed.
    for (QLabel* label : m_labels) {
        delete label;
    }
    m_labels.clear();
    m_parts.clear();
    m_icons.clear();
    for (int edge : rightEdges) {
        m_parts.push_back(StatusPart{edge, 0, {}, {}});
        m_icons.emplace_back();
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A child added to a parent that is already visible stays hidden until it is shown.
        label->show();
        m_labels.push_back(label);
    }
    Place();
}

bool CStatusBar::SetPartIcon(int part, int state, const QIcon& icon)
{
    if (part < 0 || part >= PartCount()) {
        return false;
    }
    m_parts[static_cast<std::size_t>(part)].state = state;
    m_icons[static_cast<std::size_t>(part)] = icon;
    ShowPart(part);
    return true;
}

bool CStatusBar::SetPartTip(int part, const QString& tip)
{
    if (part < 0 || part >= PartCount()) {
        return false;
    }
    m_parts[static_cast<std::size_t>(part)].tip = tip;
    m_labels[static_cast<std::size_t>(part)]->setToolTip(tip);
    return true;
}

bool CStatusBar::SetPartText(int part, const QString& text)
{
    if (part < 0 || part >= PartCount()) {
        return false;
    }
    m_parts[static_cast<std::size_t>(part)].text = text;
    ShowPart(part);
    return true;
}

StatusPart CStatusBar::Part(int part) const
{
    if (part < 0 || part >= PartCount()) {
        return {};
    }
    return m_parts[static_cast<std::size_t>(part)];
}

QRect CStatusBar::PartRect(int part) const
{
    if (part < 0 || part >= PartCount()) {
        return {};
    }
    // A part starts where the one before it ends. With edges 100, 250 and -1 in a bar 400 wide,
    // the last part spans 250 to 400; at width 200 it would get 200 - 250 = -50, which std::max
    // turns into 0.
    const int left = part == 0 ? 0 : m_parts[static_cast<std::size_t>(part) - 1].rightEdge;
    int right = m_parts[static_cast<std::size_t>(part)].rightEdge;
    if (right < 0 || right > width()) {
        right = width();
    }
    return QRect(left, 0, std::max(0, right - left), height());
}

void CStatusBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Place();
}

void CStatusBar::Place()
{
    for (int i = 0; i < PartCount(); ++i) {
        m_labels[static_cast<std::size_t>(i)]->setGeometry(PartRect(i));
    }
}

void CStatusBar::ShowPart(int part)
{
    QLabel* label = m_labels[static_cast<std::size_t>(part)];
    const StatusPart& p = m_parts[static_cast<std::size_t>(part)];
    const QIcon& icon = m_icons[static_cast<std::size_t>(part)];
    // A text hides the icon, which stays stored and returns once the text is set empty.
    if (!p.text.isEmpty()) {
        label->setText(p.text);
    } else if (p.state != 0 && !icon.isNull()) {
        label->setPixmap(icon.pixmap(16, 16));
    } else {
        label->clear();
    }
}

}  // namespace zv7::ui
