// A drop-down list combo box. A sorted one keeps its entries in alphabetical
// order (case-insensitive) as they are added; a selection by text takes the
// exact entry first, then the first entry the text begins (case-insensitive).
// Selections the page makes never notify; the user's choice comes as
// QComboBox::activated. No Q_OBJECT of its own, so it shows as a QComboBox.
#pragma once

#include <QComboBox>

namespace zv7::ui {

class CComboBox : public QComboBox {
public:
    explicit CComboBox(QWidget* parent = nullptr);

    void SetSorted(bool sorted) { m_sorted = sorted; }
    bool Sorted() const { return m_sorted; }
    // Adds an entry (in order when sorted) and gives its index; the
    // selection stays as it was (none in a new or emptied box).
    int AddString(const QString& text, const QVariant& data = QVariant());
    // Selects the entry as above and gives its index; -1 leaves the
    // selection as it was.
    int SelectString(const QString& text);
    // Selects by index (-1: none) without notifying.
    void SetCurSel(int index);
    // The height of the dropped list in pixels, as the dialog gives it.
    void SetDroppedHeight(int pixels);

private:
    bool m_sorted = false;
};

}  // namespace zv7::ui
