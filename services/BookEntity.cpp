#include "BookEntity.h"

#include "Globals.h"

#include <QGuiApplication>
#include <QThread>
#include <QUrl>

namespace {

// The picture every book shows until its cover arrives. Pixmaps exist only with a GUI
// application and on its thread; elsewhere the default cover stays null.
QPixmap defaultCover()
{
    // A checked cast: in a program with only a core application there is no GUI at all.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return QPixmap();
    static const QPixmap *cover = [] {
        const QPixmap logo(QStringLiteral(":/main/image/logo_96x.png"));
        return new QPixmap(logo.isNull() ? logo : logo.scaled(90, 90, Qt::IgnoreAspectRatio));
    }();
    return *cover;
}

} // namespace

BookEntity::BookEntity()
    : cover(defaultCover())
{
}

ChapterEntry readChapterEntry(const QString &line)
{
    ChapterEntry entry;
    const QStringList parts = line.split(QLatin1Char(','));
    if (parts.size() == 2) {
        entry.isChapter = true;
        entry.title = parts.at(0);
        entry.address = parts.at(1);
    }
    return entry;
}

QString normaliseCoverPath(const QString &value)
{
    // Only a path on the site comes out: ".x" or ".@host/x" would otherwise be read as
    // something else once the site base is put in front of it.
    QString path;
    if (value.startsWith(QLatin1Char('.')))
        path = value.mid(1);
    else if (value.startsWith(QLatin1Char('/')))
        path = value;
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

QString resolveChapterAddress(const QString &address)
{
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return address;
    // Only "./rest" is site-relative; it becomes the site base, "/" and the rest, so the
    // host is always the site's (".@other.host/x" or "..other/x" are no addresses).
    if (!address.startsWith(QLatin1String("./")))
        return QString();
    const QString resolved = g_siteBase + address.mid(1);
    if (QUrl(resolved).host() != QUrl(g_siteBase).host())
        return QString();
    return resolved;
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString playableChapterAddress(const QString &stored)
{
    const QString address = resolveChapterAddress(stored);
    return isWebAddress(QUrl(address)) ? address : QString();
}

QString firstChapterAddress(const BookEntity &book)
{
    for (const QString &line : book.chapters) {
        const ChapterEntry entry = readChapterEntry(line);
        if (entry.isChapter)
            return entry.address;
    }
    return QString();
}
