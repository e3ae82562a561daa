// A navigation tree: one column, no header, an image per item drawn from
// the tree's image list and carried as item data (ImageRole), and the cut
// state that shows an item dimmed (CutRole). No Q_OBJECT of its own, so it
// shows as a QTreeWidget.
#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <vector>

namespace zv7::ui {

class CTreeView : public QTreeWidget {
public:
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr int CutRole = Qt::UserRole + 2;
    static constexpr int ItemDataRole = Qt::UserRole + 3;

    explicit CTreeView(QWidget* parent = nullptr);

    void SetImageList(std::vector<QIcon> images);
    // Appends an item below parent (null: at the top level).
    QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, const QString& text, int image = -1, qint64 data = 0);
    void SetItemImage(QTreeWidgetItem* item, int image);
    static int ItemImage(const QTreeWidgetItem* item);
    void SetCut(QTreeWidgetItem* item, bool cut);
    static bool IsCut(const QTreeWidgetItem* item);
    static qint64 ItemData(const QTreeWidgetItem* item);
    void DeleteAllItems() { clear(); }

private:
    std::vector<QIcon> m_images;
};

}  // namespace zv7::ui
