// The finished-downloads file on any bytes: dropping one address removes exactly the records
// of that address and nothing else, and every record read that can be written is written
// and read back the same.
#include "FuzzCheck.h"
#include "RecordFuzz.h"

namespace {

bool same(const QList<DownloadRecords::FinishedRecord> &a, const QList<DownloadRecords::FinishedRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].fileName != b[i].fileName || a[i].path != b[i].path ||
            a[i].size != b[i].size || a[i].status != b[i].status || a[i].url != b[i].url)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!RecordFuzz::enterScratchFolder())
        return 0;
    const QString path = DownloadRecords::finishedFile();
    RecordFuzz::put(path, data, size);
    const QList<DownloadRecords::FinishedRecord> first = DownloadRecords::readFinished();

    for (const DownloadRecords::FinishedRecord &record : first) {
        if (record.url.isEmpty())
            continue;
        const QString url = record.url;
        FUZZ_CHECK(DownloadRecords::dropUrl(path, url));
        QList<DownloadRecords::FinishedRecord> expected = first;
        expected.removeIf([&](const DownloadRecords::FinishedRecord &r) {
            return !r.url.isEmpty() && DownloadRecords::sameAddress(r.url, url);
        });
        FUZZ_CHECK(same(DownloadRecords::readFinished(), expected));
        break;
    }

    QFile::remove(path);
    QList<DownloadRecords::FinishedRecord> written;
    for (const DownloadRecords::FinishedRecord &record : first) {
        if (!DownloadRecords::isRecordable(record))
            continue;
        FUZZ_CHECK(DownloadRecords::appendFinished(record));
        written.append(record);
    }
    FUZZ_CHECK(same(DownloadRecords::readFinished(), written));
    return 0;
}
