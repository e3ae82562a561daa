#include "platform/ui/CComboBox.h"

#include <algorithm>

#include "platform/ui/DialogTemplate.h"

namespace zv7::ui {

CComboBox::CComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
}

int CComboBox::AddString(const QString& text, const QVariant& data)
{
    int position = count();
    if (m_sorted) {
        position = 0;
        while (position < count() && QString::compare(itemText(position), text, Qt::CaseInsensitive) <= 0) {
            ++position;
        }
    }
    const QSignalBlocker block(this);
    // Qt selects the first entry put into an empty box; a drop-down list
    // starts with no selection until the page chooses one.
    const bool none = currentIndex() < 0;
    insertItem(position, text, data);
    if (none) {
        setCurrentIndex(-1);
    }
    return position;
}

int CComboBox::SelectString(const QString& text)
{
    int found = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found < 0) {
        for (int i = 0; i < count(); ++i) {
            if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0) {
        SetCurSel(found);
    }
    return found;
}

void CComboBox::SetCurSel(int index)
{
    const QSignalBlocker block(this);
    setCurrentIndex(index);
}

void CComboBox::SetDroppedHeight(int pixels)
{
    // Rows of the platform's list are 16 pixels high at the dialog font.
    setMaxVisibleItems(std::max(1, (pixels - ComboBoxHeight) / 16));
}

}  // namespace zv7::ui
