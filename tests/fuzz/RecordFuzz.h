#pragma once

#include "DownloadRecords.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// The record fuzz targets put each input as a record file, named like the real one, in a
// scratch folder (the current folder stays the fuzzer's, for its corpus and findings).
namespace RecordFuzz {

// The scratch path of a record file with the name of `file`, empty when there is no folder.
inline QString scratchFile(const QString &file)
{
    static QTemporaryDir dir;
    return dir.isValid() ? dir.filePath(QFileInfo(file).fileName()) : QString();
}

inline void put(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
}

// One record file on any bytes: dropping the first address read removes exactly the
// records of that address, and every record read that can be written is written and read
// back the same.
template <typename Record, typename Equal>
void check(const QString &path, const uint8_t *data, size_t size, QList<Record> (*readFile)(const QString &),
           bool (*appendTo)(const Record &, const QString &), Equal equal)
{
    const auto read = [&] { return readFile(path); };
    const auto append = [&](const Record &record) { return appendTo(record, path); };
    const auto same = [&equal](const QList<Record> &a, const QList<Record> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!equal(a[i], b[i]))
                return false;
        }
        return true;
    };
    put(path, data, size);
    const QList<Record> first = read();
    for (const Record &record : first) {
        if (record.url.isEmpty())
            continue;
        const QString url = record.url;
        FUZZ_CHECK(DownloadRecords::dropUrl(path, url));
        QList<Record> expected = first;
        expected.removeIf([&](const Record &r) { return !r.url.isEmpty() && DownloadRecords::sameAddress(r.url, url); });
        FUZZ_CHECK(same(read(), expected));
        break;
    }

    QFile::remove(path);
    QList<Record> written;
    for (const Record &record : first) {
        if (!DownloadRecords::isRecordable(record))
            continue;
        FUZZ_CHECK(append(record));
        written.append(record);
    }
    FUZZ_CHECK(same(read(), written));
}

} // namespace RecordFuzz
