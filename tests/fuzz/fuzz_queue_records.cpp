// The download queue file on any bytes: dropping one address removes exactly the records of
// that address and nothing else, and every record read that can be written is written and
// read back the same.
#include "FuzzCheck.h"
#include "RecordFuzz.h"

namespace {

bool same(const QList<DownloadRecords::QueueRecord> &a, const QList<DownloadRecords::QueueRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].fileName != b[i].fileName || a[i].url != b[i].url)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!RecordFuzz::enterScratchFolder())
        return 0;
    const QString path = DownloadRecords::queueFile();
    RecordFuzz::put(path, data, size);
    const QList<DownloadRecords::QueueRecord> first = DownloadRecords::readQueue();

    if (!first.isEmpty()) {
        const QString url = first.first().url;
        FUZZ_CHECK(DownloadRecords::dropUrl(path, url));
        QList<DownloadRecords::QueueRecord> expected = first;
        expected.removeIf([&](const DownloadRecords::QueueRecord &r) { return DownloadRecords::sameAddress(r.url, url); });
        FUZZ_CHECK(same(DownloadRecords::readQueue(), expected));
    }

    QFile::remove(path);
    QList<DownloadRecords::QueueRecord> written;
    for (const DownloadRecords::QueueRecord &record : first) {
        if (!DownloadRecords::isRecordable(record))
            continue;
        FUZZ_CHECK(DownloadRecords::appendQueue(record));
        written.append(record);
    }
    FUZZ_CHECK(same(DownloadRecords::readQueue(), written));
    return 0;
}
