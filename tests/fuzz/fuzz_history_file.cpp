// The history file reader on any file; whatever it reads is written and read back the same.
#include "FuzzCheck.h"
#include "HistoryFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

bool same(const HistoryFile::Contents &a, const HistoryFile::Contents &b)
{
    if (a.books.size() != b.books.size() || a.current.name != b.current.name || a.current.url != b.current.url ||
        a.current.second != b.current.second)
        return false;
    for (qsizetype i = 0; i < a.books.size(); ++i) {
        const auto &x = a.books[i];
        const auto &y = b.books[i];
        if (x.title != y.title || x.bookId != y.bookId || x.chapters.size() != y.chapters.size() ||
            x.lastUrl != y.lastUrl || x.lastSecond != y.lastSecond)
            return false;
        for (qsizetype c = 0; c < x.chapters.size(); ++c) {
            if (x.chapters[c].name != y.chapters[c].name || x.chapters[c].url != y.chapters[c].url ||
                x.chapters[c].listened != y.chapters[c].listened)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    HistoryFile::Contents first;
    if (!HistoryFile::load(path, &first))
        return 0;
    // A position is only kept when it has a chapter's address, and beside at least one book.
    if (first.books.isEmpty() || !first.current.isSet())
        first.current = HistoryFile::Position();
    FUZZ_CHECK(HistoryFile::save(path, first));
    HistoryFile::Contents second;
    FUZZ_CHECK(HistoryFile::load(path, &second));
    FUZZ_CHECK(same(first, second));
    return 0;
}
