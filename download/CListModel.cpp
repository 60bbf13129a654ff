/*
 * Serves the owner's book list to the cover grid through three pointers set by attach(), none of
 * them owned. Rows change only between the begin and end notices, and removeRows() renumbers the
 * cover map and the path map so their indices keep matching rows. A one-second timer repaints
 * every row's decoration, so covers put into the map without a notice still appear.
 */
#include "CListModel.h"

#include <QTimerEvent>
#include <algorithm>

CListModel::CListModel(QObject *parent) : QAbstractListModel(parent)
{
    // The timer is not stopped here; its events reach timerEvent() and so tick() once a second.
    startTimer(1000);
}

void CListModel::attach(QList<BookListItem> *items, QMap<QString, int> *pathToIndex, QMap<int, QPixmap> *covers)
{
    // The reset makes attached views drop and re-read every row of the new list.
    beginResetModel();
    m_items = items;
    m_pathToIndex = pathToIndex;
    m_covers = covers;
    endResetModel();
}

int CListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_items)
        return 0;
    return int(m_items->size());
}

int CListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

QVariant CListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_items || index.row() >= m_items->size())
        return {};
    const BookListItem &item = m_items->at(index.row());
    switch (role) {
    // Title, a dash and score: "Dune" and "9.1" give "Dune-9.1". A row without a cover entry gets
    // a null pixmap.
    case Qt::DisplayRole: return QString(item.title + QLatin1Char('-') + item.score);
    case Qt::DecorationRole: return m_covers ? m_covers->value(index.row()) : QPixmap();
    default: return {};
    }
}

QVariant CListModel::headerData(int, Qt::Orientation, int) const { return {}; }

Qt::ItemFlags CListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsSelectable;
}

bool CListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // Clamps to existing rows: row 3 with count 10 on 5 rows gives 3..4, while count 0 leaves last
    // below first and nothing is removed.
    const int first = std::max(row, 0);
    const int last = std::min(row + count - 1, rowCount(parent) - 1);
    if (parent.isValid() || first > last)
        return false;
    const int removed = last - first + 1;
    beginRemoveRows(QModelIndex(), first, last);
    m_items->erase(m_items->begin() + first, m_items->begin() + last + 1);
    // Index maps follow the rows that moved up.
    if (m_covers) {
        // Example: removing rows 1..2 of 5 keeps cover 0, moves covers 3 and 4 to 1 and 2, and
        // drops the covers of the removed rows.
        QMap<int, QPixmap> covers;
        for (auto it = m_covers->cbegin(); it != m_covers->cend(); ++it) {
            if (it.key() < first)
                covers.insert(it.key(), it.value());
            else if (it.key() > last)
                covers.insert(it.key() - removed, it.value());
        }
        *m_covers = covers;
    }
    if (m_pathToIndex) {
        for (auto it = m_pathToIndex->begin(); it != m_pathToIndex->end();) {
            // A path pointing into the removed range is forgotten, and one pointing past it moves
            // up by the number removed.
            if (it.value() >= first && it.value() <= last) {
                it = m_pathToIndex->erase(it);
                continue;
            }
            if (it.value() > last)
                it.value() -= removed;
            ++it;
        }
    }
    endRemoveRows();
    return true;
}

int CListModel::appendItem(const BookListItem &item, const QString &coverPath, const QPixmap &cover)
{
    // Returns -1 while nothing is attached. The cover is stored even when null, keyed by the new
    // row.
    if (!m_items)
        return -1;
    const int row = int(m_items->size());
    beginInsertRows(QModelIndex(), row, row);
    m_items->append(item);
    if (m_pathToIndex && !coverPath.isEmpty())
        m_pathToIndex->insert(coverPath, row);
    if (m_covers)
        m_covers->insert(row, cover);
    endInsertRows();
    return row;
}

void CListModel::clearItems()
{
    if (!m_items)
        return;
    if (m_items->isEmpty()) {
        if (m_pathToIndex)
            m_pathToIndex->clear();
        if (m_covers)
            m_covers->clear();
        return;
    }
    // Map entries not tied to a row survive removeRows(), so both maps are cleared again
    // afterwards.
    removeRows(0, int(m_items->size()));
    if (m_pathToIndex)
        m_pathToIndex->clear();
    if (m_covers)
        m_covers->clear();
}

void CListModel::tick()
{
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0), index(rows - 1), {Qt::DecorationRole});
}

void CListModel::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event)
    tick();
}
