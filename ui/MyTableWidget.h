#pragma once

#include <QPersistentModelIndex>
#include <QTableWidget>

// The ranking table: eight fixed columns, no grid, no selection; the title, narrator and
// score cells under the mouse are underlined in orange.
class MyTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit MyTableWidget(QWidget *parent = nullptr);

    // No frame, no grid, no headers, not editable, rows selected but nothing selectable,
    // no keyboard focus.
    void applyLook();
    // The highlighted cell's item; null when none is, or when that cell's item was replaced
    // or removed since (a replaced item is deleted by the table and never touched again).
    QTableWidgetItem *highlighted() const;

public slots:
    void OnTableMove(const QModelIndex &index);

private:
    QTableWidgetItem *m_highlighted = nullptr; // compared only, read through m_highlightedCell
    QPersistentModelIndex m_highlightedCell;
};
