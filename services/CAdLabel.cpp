#include "CAdLabel.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The position a label of that object name shows; empty for any other name.
QString positionOfLabel(const QString &objectName)
{
    if (objectName == QLatin1String("adMainLabel"))
        return QStringLiteral("main");
    if (objectName == QLatin1String("adMidLabel"))
        return QStringLiteral("mid");
    if (objectName == QLatin1String("adPersonalLabel"))
        return QStringLiteral("personal");
    return QString();
}

} // namespace

CAdLabel::CAdLabel(QWidget *parent)
    : QLabel(parent)
{
}

void CAdLabel::setLink(const QString &position, const QString &link)
{
    const QString own = positionOfLabel(objectName());
    if (!own.isEmpty() && position == own)
        m_links.insert(position, link);
}

QString CAdLabel::link(const QString &position) const
{
    return m_links.value(position);
}

void CAdLabel::showAd(const SAdInfo &ad)
{
    if (ad.position != positionOfLabel(objectName()))
        return;
    // The fetcher hands over the decoded picture; a list made elsewhere names only the file.
    const QImage picture = ad.picture.isNull() ? QImage(ad.imagePath) : ad.picture;
    setPixmap(picture.isNull() ? QPixmap()
                               : QPixmap::fromImage(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setLink(ad.position, ad.link);
}

void CAdLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The link comes from a file on the web: only a web address is handed to the desktop,
    // never a local file, a share or another program's scheme.
    const QUrl target(m_links.value(positionOfLabel(objectName())).trimmed());
    if (target.isValid() && (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(target);
    QLabel::mouseReleaseEvent(event);
}
