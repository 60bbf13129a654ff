#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One chapter of a book page's grid: where its check box sits, its title and its address as
// stored (see resolveChapterAddress for what is playable).
struct ChapterCell
{
    int row = 0;
    int column = 0;
    QString title;
    QString url;
};

// The chapter grid of a book page. Entry i of the book's chapter list sits at row i / 5,
// column i % 5; the grid has (entries / 5) + 1 rows. Only entries that split into a title
// and an address become chapters; the others leave their cell empty.
struct ChapterGrid
{
    static constexpr int kColumns = 5;

    int rows = 1;
    QList<ChapterCell> chapters; // in chapter order

    static ChapterGrid fromEntries(const QStringList &entries);
};
