#pragma once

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
    QTableWidgetItem *highlighted() const { return m_highlighted; }

public slots:
    void OnTableMove(const QModelIndex &index);

private:
    QTableWidgetItem *m_highlighted = nullptr;
};
