#pragma once

#include "BookListItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>

// The cover grid's model. It shows its owner's book list (title "-" score, with the cover
// pixmap as icon) and holds only pointers into the owner's state, set once by attach():
// the item list, the map from normalised cover path to item index and the map from item
// index to cover pixmap. Rows come and go through appendItem() and removeRows(), which
// change the owner's list inside the notices so attached views always see rows that exist.
// A one-second tick repaints the rows, so covers stored meanwhile appear.
class CListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CListModel(QObject *parent = nullptr);

    void attach(QList<BookListItem> *items, QMap<QString, int> *pathToIndex, QMap<int, QPixmap> *covers);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Removes the rows max(row, 0) .. row + count - 1 that exist, with their map entries;
    // false when that range holds no row.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Appends one book as a new row with cover as its picture; a non-empty coverPath is
    // mapped to the new row. Returns the new row.
    int appendItem(const BookListItem &item, const QString &coverPath, const QPixmap &cover);
    // Removes every row (the list and both maps are emptied).
    void clearItems();

public slots:
    // The repaint tick: tells the views every row may have a new picture.
    void tick();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QList<BookListItem> *m_items = nullptr;
    QMap<QString, int> *m_pathToIndex = nullptr;
    QMap<int, QPixmap> *m_covers = nullptr;
};
