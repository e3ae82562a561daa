/*
 * Wraps Qt's table widget as a report list whose whole state, apart from the images, lives in the
 * table's items. Cells are made through Cell, which gives a new item the image index -1 and its
 * column's alignment; InsertColumn and InsertItem fill the new column or row that way. Image
 * indices stay stored in the cells, so SetImageList can draw them again from another list. HitTest
 * and CellRect convert between the widget's coordinates and those of its viewport.
 */
#include "platform/ui/CListView.h"

#include <QHeaderView>

namespace zv7::ui {

CListView::CListView(QWidget* parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(RowHeight);
    // Fixed keeps each row at RowHeight, whatever its content, and stops the user from dragging
    // it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Columns are as narrow as the pages make them (an icon column of 16
    // pixels), and a click into a cell never scrolls the list: the pages
    // lay their cell editors over the cell they computed.
    horizontalHeader()->setMinimumSectionSize(1);
    setAutoScroll(false);
}

void CListView::SetImageList(std::vector<QIcon> images)
{
    // Cells may get their index before the images arrive: one set to 2 shows nothing until a list
    // of three or more images comes, then gets its icon here. A cell whose index the new list
    // lacks loses its icon but keeps the index.
    m_images = std::move(images);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            if (QTableWidgetItem* cell = item(r, c)) {
                SetItemImage(r, c, cell->data(ImageRole).toInt());
            }
        }
    }
}

void CListView::SetHeaderVisible(bool visible)
{
    horizontalHeader()->setVisible(visible);
}

void CListView::SetSingleSelection(bool single)
{
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

int CListView::InsertColumn(int column, const QString& header, int width, Qt::Alignment alignment)
{
    // A position out of range appends: with three columns, 7 or -1 becomes 3. The caller must use
    // the returned index.
    if (column < 0 || column > columnCount()) {
        column = columnCount();
    }
    insertColumn(column);
    auto* head = new QTableWidgetItem(header);
    // A heading cut by its column shows whole over it.
    head->setToolTip(header);
    head->setTextAlignment(alignment | Qt::AlignVCenter);
    // The table takes ownership of the header item. It must be in place before the cells are made
    // below, since Cell copies its alignment.
    setHorizontalHeaderItem(column, head);
    setColumnWidth(column, width);
    for (int r = 0; r < rowCount(); ++r) {
        Cell(r, column, true);
    }
    return column;
}

void CListView::SetColumnHeader(int column, const QString& header)
{
    if (QTableWidgetItem* head = horizontalHeaderItem(column)) {
        head->setText(header);
        head->setToolTip(header);
    }
}

int CListView::InsertItem(int row, const QString& text, int image)
{
    if (row < 0 || row > rowCount()) {
        row = rowCount();
    }
    insertRow(row);
    for (int c = 0; c < columnCount(); ++c) {
        Cell(row, c, true);
    }
    // A row in a list without columns has no cell to hold the text or the image, so both are
    // dropped; insert the columns first.
    if (columnCount() > 0) {
        SetItemText(row, 0, text);
        SetItemImage(row, 0, image);
    }
    return row;
}

bool CListView::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount()) {
        return false;
    }
    removeRow(row);
    return true;
}

void CListView::DeleteAllItems()
{
    // Removes the rows with their cells and row data; columns, headers and images stay.
    setRowCount(0);
}

QTableWidgetItem* CListView::Cell(int row, int column, bool create)
{
    // The range check comes first, so the setters built on Cell return false for a cell outside
    // the table and never enlarge it.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return nullptr;
    }
    QTableWidgetItem* cell = item(row, column);
    if (cell == nullptr && create) {
        cell = new QTableWidgetItem();
        cell->setData(ImageRole, -1);
        if (QTableWidgetItem* head = horizontalHeaderItem(column)) {
            cell->setTextAlignment(Qt::Alignment(head->textAlignment()));
        }
        setItem(row, column, cell);
    }
    return cell;
}

bool CListView::SetItemText(int row, int column, const QString& text)
{
    QTableWidgetItem* cell = Cell(row, column, true);
    if (cell == nullptr) {
        return false;
    }
    cell->setText(text);
    return true;
}

QString CListView::ItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

bool CListView::SetItemImage(int row, int column, int image)
{
    QTableWidgetItem* cell = Cell(row, column, true);
    if (cell == nullptr) {
        return false;
    }
    cell->setData(ImageRole, image);
    // With three images, 0 to 2 show an icon; -1 or 3 clears it. The index is stored either way,
    // and the result tells whether the cell exists, not whether the image does.
    const bool known = image >= 0 && static_cast<std::size_t>(image) < m_images.size();
    cell->setIcon(known ? m_images[static_cast<std::size_t>(image)] : QIcon());
    return true;
}

int CListView::ItemImage(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->data(ImageRole).toInt() : -1;
}

bool CListView::SetItemData(int row, qint64 data)
{
    QTableWidgetItem* cell = Cell(row, 0, true);
    if (cell == nullptr) {
        return false;
    }
    // The number sits in the item of column 0, so it moves with its row when others are inserted
    // or deleted above it.
    cell->setData(RowDataRole, data);
    return true;
}

qint64 CListView::ItemData(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell != nullptr ? cell->data(RowDataRole).toLongLong() : 0;
}

void CListView::SetSelectionMark(int row)
{
    if (row < 0 || row >= rowCount()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    // NoUpdate moves the current row and leaves the selection as it is; the view's own
    // setCurrentIndex could select the row as well.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

int CListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With extended selection several rows may be selected; this gives the first one the selection
    // model lists, which need not be the topmost.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CListView::SelectRow(int row)
{
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    selectRow(row);
}

ListCell CListView::HitTest(const QPoint& point) const
{
    // indexAt expects viewport coordinates. If the viewport starts at (1, 21), below the header,
    // the point (10, 30) becomes (9, 9).
    const QModelIndex index = indexAt(viewport()->mapFrom(this, point));
    if (!index.isValid()) {
        return {};
    }
    return ListCell{index.row(), index.column()};
}

QRect CListView::CellRect(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    const QRect inViewport = visualRect(model()->index(row, column));
    return QRect(viewport()->mapTo(this, inViewport.topLeft()), inViewport.size());
}

}  // namespace zv7::ui
