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

void CAdLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QString target = m_links.value(positionOfLabel(objectName()));
    if (!target.isEmpty())
        QDesktopServices::openUrl(QUrl(target));
    QLabel::mouseReleaseEvent(event);
}
