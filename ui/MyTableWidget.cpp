/*
 * Builds an eight-column, read-only ranking table with fixed column widths and keeps one cell
 * under the mouse highlighted. Mouse tracking makes the view emit entered for each cell the
 * pointer moves onto, and OnTableMove resets the last highlighted cell to a plain white font
 * before it underlines the new cell and turns it orange. The item pointer and a persistent index
 * of its cell are stored together, so highlighted() can tell whether that item still sits in that
 * cell.
 */
#include "MyTableWidget.h"

#include <QHeaderView>

MyTableWidget::MyTableWidget(QWidget *parent) : QTableWidget(parent)
{
    applyLook();
    // Without mouse tracking, entered would fire only while a button is held down, so the hover
    // highlight would not follow the pointer.
    setMouseTracking(true);
    connect(this, &QTableWidget::entered, this, &MyTableWidget::OnTableMove);
    setColumnCount(8);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The widths add up to 480 pixels, and the Fixed resize mode above stops the user from
    // changing them.
    const int widths[] = {25, 10, 150, 50, 25, 10, 130, 80};
    for (int column = 0; column < 8; ++column)
        setColumnWidth(column, widths[column]);
}

void MyTableWidget::applyLook()
{
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setShowGrid(false);
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

QTableWidgetItem *MyTableWidget::highlighted() const
{
    // The cell is followed through row changes; the item counts only while it is still the
    // one in that cell.
    if (!m_highlighted || !m_highlightedCell.isValid())
        return nullptr;
    QTableWidgetItem *current = item(m_highlightedCell.row(), m_highlightedCell.column());
    return current == m_highlighted ? current : nullptr;
}

void MyTableWidget::OnTableMove(const QModelIndex &index)
{
    // The previous cell is restored only when highlighted() still finds its item, so an item the
    // table has already replaced is never touched.
    if (QTableWidgetItem *previous = highlighted()) {
        QFont font = previous->font();
        font.setUnderline(false);
        previous->setFont(font);
        previous->setForeground(QColor(255, 255, 255, 255));
    }
    m_highlighted = nullptr;
    m_highlightedCell = QPersistentModelIndex();
    const int column = index.column();
    // Columns 2 and 6 react on every row, and column 7 only on rows 1 to 10. For example, the cell
    // at row 0, column 7 gets no highlight.
    const bool active = column == 2 || column == 6 || (column == 7 && index.row() >= 1 && index.row() <= 10);
    QTableWidgetItem *cell = active ? item(index.row(), column) : nullptr;
    if (!cell)
        return;
    QFont font = cell->font();
    font.setUnderline(true);
    cell->setFont(font);
    cell->setForeground(QColor(255, 102, 0, 255));
    m_highlighted = cell;
    // A persistent index follows the cell when rows are inserted or removed, which is why
    // highlighted() can look the item up again.
    m_highlightedCell = QPersistentModelIndex(indexFromItem(cell));
}
