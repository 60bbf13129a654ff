/*
 * Turns ranking replies into table cells: addReply parses a reply and passes its books to
 * addRanking, which places them by the reply counter and adds rows only for left halves.
 * narratorCells later fills columns 6 and 7 of the rows that already exist.
 */
#include "RankingLayout.h"

QList<RankingCell> RankingLayout::addReply(const QString &name, const QString &res, bool isError)
{
    QList<BookRecord> books;
    if (isError || !readBookList(res, &books))
        return {};
    return addRanking(name, books);
}

QList<RankingCell> RankingLayout::addRanking(const QString &name, const QList<BookRecord> &books)
{
    // Example: a first reply of 10 books takes rows 0 to 11 (header, books, empty row); the next
    // reply is counter 3 and opens a block at row 12; counter 4 fills that block's right half.
    ++m_counter;
    if (m_counter == 2)
        m_counter = 3; // the first block's right half is the narrators'
    const bool left = m_counter % 2 == 1;
    const int numberColumn = left ? 0 : 4;
    const int titleColumn = left ? 2 : 6;
    const int scoreColumn = left ? 3 : 7;
    if (left) {
        m_blockStart = m_rows;
        ++m_rows;
    }
    QList<RankingCell> cells;
    cells << RankingCell{m_blockStart, titleColumn, RankingCell::Header, name.isEmpty() ? QStringLiteral(" ") : name, {}};
    int k = 0;
    for (const BookRecord &book : books) {
        ++k;
        if (left)
            ++m_rows;
        const int row = m_blockStart + k;
        // A right half never adds rows, so its books below the table's current end are dropped.
        if (row >= m_rows)
            continue;
        cells << RankingCell{row, titleColumn, RankingCell::Title, book.title, book.id};
        cells << RankingCell{row, numberColumn, RankingCell::Number, QString::number(k) + QLatin1Char('.'), {}};
        cells << RankingCell{row, scoreColumn, RankingCell::Score, book.score, {}};
    }
    if (left)
        ++m_rows;
    return cells;
}

QList<RankingCell> RankingLayout::narratorCells(const QStringList &names) const
{
    QList<RankingCell> cells;
    if (m_rows == 0)
        return cells;
    cells << RankingCell{0, 6, RankingCell::Header, QStringLiteral("热门主播"), {}};
    for (int i = 0; i < names.size() && i < kMaxNarrators; ++i) {
        // Two names per row from row 1: the sixth name (i = 5) lands in row 3, column 7.
        const int row = 1 + i / 2;
        if (row < m_rows)
            cells << RankingCell{row, 6 + i % 2, RankingCell::Narrator, names.at(i), {}};
    }
    return cells;
}
