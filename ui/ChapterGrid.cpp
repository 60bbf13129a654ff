#include "ChapterGrid.h"

#include "BookEntity.h"

// Places each chapter entry that reads as a chapter in a five-column grid by its position in the
// list.
ChapterGrid ChapterGrid::fromEntries(const QStringList &entries)
{
    ChapterGrid grid;
    // The +1 adds a row even when the count divides evenly: 10 entries give 3 rows, the last of
    // them empty.
    grid.rows = int(entries.size()) / kColumns + 1;
    for (int i = 0; i < entries.size(); ++i) {
        const ChapterEntry entry = readChapterEntry(entries.at(i));
        if (entry.isChapter)
            grid.chapters.append({i / kColumns, i % kColumns, entry.title, entry.address});
    }
    return grid;
}
