/*
 * Keeps each item's image number, cut state and caller's value in item data, and derives the
 * visible icon and text colour from the first two. The number is recorded even when the image list
 * has no such image, so items and images may arrive in either order: SetImageList runs through the
 * whole tree and looks the icons up again.
 */
#include "platform/ui/CTreeView.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>

namespace zv7::ui {

CTreeView::CTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
}

void CTreeView::SetImageList(std::vector<QIcon> images)
{
    m_images = std::move(images);
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        SetItemImage(*it, ItemImage(*it));
    }
}

QTreeWidgetItem* CTreeView::InsertItem(QTreeWidgetItem* parent, const QString& text, int image, qint64 data)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, ItemDataRole, data);
    item->setData(0, CutRole, false);
    if (parent != nullptr) {
        parent->addChild(item);
    } else {
        addTopLevelItem(item);
    }
    SetItemImage(item, image);
    return item;
}

void CTreeView::SetItemImage(QTreeWidgetItem* item, int image)
{
    if (item == nullptr) {
        return;
    }
    item->setData(0, ImageRole, image);
    const bool known = image >= 0 && static_cast<std::size_t>(image) < m_images.size();
    // A number outside the list gives an empty icon, which also removes one shown before.
    item->setIcon(0, known ? m_images[static_cast<std::size_t>(image)] : QIcon());
}

int CTreeView::ItemImage(const QTreeWidgetItem* item)
{
    if (item == nullptr) {
        return -1;
    }
    const QVariant image = item->data(0, ImageRole);
    // Without a stored value toInt would give 0, which is a valid image number, so the missing
    // value is told apart here.
    return image.isValid() ? image.toInt() : -1;
}

void CTreeView::SetCut(QTreeWidgetItem* item, bool cut)
{
    if (item == nullptr) {
        return;
    }
    item->setData(0, CutRole, cut);
    // The default brush removes the item's own colour, so that its text follows the palette again.
    item->setForeground(0, cut ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush());
}

bool CTreeView::IsCut(const QTreeWidgetItem* item)
{
    return item != nullptr && item->data(0, CutRole).toBool();
}

qint64 CTreeView::ItemData(const QTreeWidgetItem* item)
{
    return item != nullptr ? item->data(0, ItemDataRole).toLongLong() : 0;
}

}  // namespace zv7::ui
