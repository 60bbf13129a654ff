#pragma once

#include "CataloguePayloads.h"

#include <QList>
#include <QString>
#include <QStringList>

// One cell the ranking table is to show.
struct RankingCell
{
    enum Kind { Header, Title, Number, Score, Narrator };
    int row = 0;
    int column = 0;
    Kind kind = Title;
    QString text;
    QString bookId; // title cells: the book the cell opens
};

// Lays out the five rankings as they arrive. The first good reply fills the left half of
// the first block alone (its right half holds the narrators); later replies go in pairs,
// the odd one opening a block on the left, the even one filling its right half. Each
// block is a header row, one row per book and an empty row.
class RankingLayout
{
public:
    static constexpr int kMaxNarrators = 20;

    // One ranking reply: a good one advances the reply counter (1, 3, 4, 5, 6 ...), grows
    // the table when a block opens, and gives the cells to write. An error reply or a
    // document without a root changes nothing and gives no cells.
    QList<RankingCell> addReply(const QString &name, const QString &res, bool isError);
    QList<RankingCell> addRanking(const QString &name, const QList<BookRecord> &books);
    // The narrator heading and names in columns 6 and 7; cells of rows that do not exist
    // are left out (the table is not grown for them).
    QList<RankingCell> narratorCells(const QStringList &names) const;

    int rowCount() const { return m_rows; }
    int counter() const { return m_counter; }

private:
    int m_rows = 0;
    int m_counter = 0;
    int m_blockStart = 0;
};
