// The download queue file on any bytes (see RecordFuzz::check).
#include "RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once per process from the queue file's name; an empty path skips every input.
    static const QString path = RecordFuzz::scratchFile(DownloadRecords::queueFile());
    if (path.isEmpty())
        return 0;
    using Record = DownloadRecords::QueueRecord;
    // Queue records compare only on id, file name and address, so fields not listed here play no
    // part in the check.
    RecordFuzz::check<Record>(path, data, size, &DownloadRecords::readQueue,
                              &DownloadRecords::appendQueue, [](const Record &a, const Record &b) {
                                  return a.id == b.id && a.fileName == b.fileName && a.url == b.url;
                              });
    return 0;
}
