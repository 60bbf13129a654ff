#include "MyTableWidget.h"

#include <QHeaderView>

MyTableWidget::MyTableWidget(QWidget *parent) : QTableWidget(parent)
{
    applyLook();
    setMouseTracking(true);
    connect(this, &QTableWidget::entered, this, &MyTableWidget::OnTableMove);
    setColumnCount(8);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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

void MyTableWidget::OnTableMove(const QModelIndex &index)
{
    if (m_highlighted) {
        QFont font = m_highlighted->font();
        font.setUnderline(false);
        m_highlighted->setFont(font);
        m_highlighted->setForeground(QColor(255, 255, 255, 255));
        m_highlighted = nullptr;
    }
    const int column = index.column();
    const bool active = column == 2 || column == 6 || (column == 7 && index.row() >= 1 && index.row() <= 10);
    QTableWidgetItem *cell = active ? item(index.row(), column) : nullptr;
    if (!cell)
        return;
    QFont font = cell->font();
    font.setUnderline(true);
    cell->setFont(font);
    cell->setForeground(QColor(255, 102, 0, 255));
    m_highlighted = cell;
}
