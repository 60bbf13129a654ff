// The cover path rule on any text: a path the cache accepts, whether it comes as it is or
// through the catalogue's cover-path rule, names a file inside the cache folder.
#include "BookEntity.h"
#include "DownImageHttp.h"
#include "FuzzCheck.h"

#include <QDir>
#include <cstdint>

namespace {

void checkInside(const QString &path)
{
    if (!DownImageHttp::isCachePath(path))
        return;
    const QString root = DownImageHttp::cacheRoot();
    const QString file = QDir::cleanPath(DownImageHttp::cacheFile(path));
    FUZZ_CHECK(file == root || file.startsWith(root + QLatin1Char('/')));
    FUZZ_CHECK(!file.mid(root.size()).contains(QLatin1String("/../")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        DownImageHttp::setCacheRoot(QStringLiteral("/cache/SongImage"));
        return true;
    }();
    (void)ready;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkInside(text);
    checkInside(normaliseCoverPath(text));
    return 0;
}
