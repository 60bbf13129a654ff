// The updater's text rules: any name that may be written as a download comes back from its
// own address unchanged, and a name accepted as an archive entry stays below its folder.
#include "FuzzCheck.h"
#include "UpdateRules.h"

#include <QDir>
#include <QUrl>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString local = text.section(QLatin1Char('\n'), 0, 0);
    UpdateRules::isNewVersion(text, local);

    const QString prefix = QStringLiteral("http://127.0.0.1:8080/Upd/");
    bool control = false;
    for (const QChar c : text)
        control = control || c.unicode() < 0x20 || c.unicode() == 0x7f;
    if (UpdateRules::isPlainFileName(text) && !control)
        FUZZ_CHECK(UpdateRules::localFileName(UpdateRules::fileAddress(prefix, text), prefix) == text);
    UpdateRules::localFileName(QUrl(text), prefix);

    if (UpdateRules::isSafeEntryName(text)) {
        QString relative = text;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString joined = QDir::cleanPath(QStringLiteral("/install/") + relative);
        FUZZ_CHECK(joined == QLatin1String("/install") || joined.startsWith(QLatin1String("/install/")));
    }
    return 0;
}
