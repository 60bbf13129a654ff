// The advertisement list reader on any file.
#include "CAdGet.h"
#include "FuzzCheck.h"

#include <QBuffer>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer list(&bytes);
    list.open(QIODevice::ReadOnly);
    // Reads the list from an in-memory buffer over the raw input bytes.
    const QVector<SAdInfo> info = CAdGet::readList(&list);
    // Whatever the input, at most three ads come back, each with an empty image path and no
    // trailing newline on its link.
    FUZZ_CHECK(info.size() <= 3);
    for (const SAdInfo &ad : info) {
        FUZZ_CHECK(ad.imagePath.isEmpty());
        FUZZ_CHECK(!ad.link.endsWith(QLatin1Char('\n')));
    }
    return 0;
}
