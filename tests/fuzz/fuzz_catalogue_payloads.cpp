// The catalogue's XML payload readers on any text.
#include "CataloguePayloads.h"
#include "FuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Book records need an application object, so one is made before any reading.
    ensureApplication();
    const QString xml = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<ClassRecord> classes;
    readClassList(xml, &classes);
    QList<BookRecord> books;
    readBookList(xml, &books);
    BookEntity book;
    // Chapter lines are read only when an album was parsed. With no checks here, only crashes or
    // sanitizer reports count as findings.
    if (readAlbum(xml, &book)) {
        firstChapterAddress(book);
        for (const QString &line : book.chapters)
            readChapterEntry(line);
    }
    return 0;
}
