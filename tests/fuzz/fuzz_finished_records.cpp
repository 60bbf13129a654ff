// The finished-downloads file on any bytes (see RecordFuzz::check).
#include "RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once per process because it is a function-local static; when no scratch path can be
    // made, every input ends here without being checked.
    static const QString path = RecordFuzz::scratchFile(DownloadRecords::finishedFile());
    if (path.isEmpty())
        return 0;
    using Record = DownloadRecords::FinishedRecord;
    // The check gets the reader, the appender and this comparison, where two records match only if
    // id, file name, path, size, status and address are all equal.
    RecordFuzz::check<Record>(path, data, size, &DownloadRecords::readFinished,
                              &DownloadRecords::appendFinished, [](const Record &a, const Record &b) {
                                  return a.id == b.id && a.fileName == b.fileName && a.path == b.path &&
                                         a.size == b.size && a.status == b.status && a.url == b.url;
                              });
    return 0;
}
