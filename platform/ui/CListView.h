// A report list: columns with headers, rows of cells, an image per cell
// drawn from the list's image list. Every cell carries its image index as
// item data (ImageRole), which tests and the widget dump read instead of
// pixels. Each row carries a number of the page's own (the row data).
// The selection mark is the current row, which may be set without a
// selection; a hit test gives the cell under a point.
#pragma once

#include <QIcon>
#include <QTableWidget>

#include <vector>

namespace zv7::ui {

struct ListCell {
    int row = -1;
    int column = -1;
};

class CListView : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr int RowDataRole = Qt::UserRole + 2;
    static constexpr int RowHeight = 17;

    explicit CListView(QWidget* parent = nullptr);

    void SetImageList(std::vector<QIcon> images);
    void SetGridLines(bool on) { setShowGrid(on); }
    void SetHeaderVisible(bool visible);
    void SetSingleSelection(bool single);

    // Gives the column's index; width in pixels.
    int InsertColumn(int column, const QString& header, int width, Qt::Alignment alignment = Qt::AlignLeft);
    void SetColumnHeader(int column, const QString& header);
    int ColumnCount() const { return columnCount(); }

    // Inserts a row (at the end when row is out of range) with the text and
    // image of column 0; gives its index.
    int InsertItem(int row, const QString& text, int image = -1);
    bool DeleteItem(int row);
    void DeleteAllItems();
    int ItemCount() const { return rowCount(); }

    bool SetItemText(int row, int column, const QString& text);
    QString ItemText(int row, int column) const;
    // -1: no image.
    bool SetItemImage(int row, int column, int image);
    int ItemImage(int row, int column) const;
    bool SetItemData(int row, qint64 data);
    qint64 ItemData(int row) const;

    int SelectionMark() const { return currentRow(); }
    // Makes the row current without selecting it.
    void SetSelectionMark(int row);
    // The selected row, -1 without one.
    int SelectedRow() const;
    void SelectRow(int row);

    // The cell at a point of the list widget's own coordinates.
    ListCell HitTest(const QPoint& point) const;
    // A cell's rectangle in the list widget's own coordinates (empty for a
    // cell that does not exist).
    QRect CellRect(int row, int column) const;

private:
    QTableWidgetItem* Cell(int row, int column, bool create);

    std::vector<QIcon> m_images;
};

}  // namespace zv7::ui
