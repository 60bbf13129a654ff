#pragma once

#include "DownloadRecords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// The record fuzz targets work in a scratch folder made the current one, where the record
// files are built, and put each input there as a record file.
namespace RecordFuzz {

inline bool enterScratchFolder()
{
    static QTemporaryDir dir;
    static const bool entered = dir.isValid() && QDir::setCurrent(dir.path()) &&
                                QDir().mkpath(DownloadRecords::recordFolder());
    return entered;
}

inline void put(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
}

} // namespace RecordFuzz
