#include "CAdLabel.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

const QString kMainLabel = QStringLiteral("adMainLabel");
const QString kMidLabel = QStringLiteral("adMidLabel");
const QString kPersonalLabel = QStringLiteral("adPersonalLabel");

} // namespace

CAdLabel::CAdLabel(QWidget *parent)
    : QLabel(parent)
{
}

void CAdLabel::setLink(const QString &position, const QString &link)
{
    const QString name = objectName();
    if (position == QLatin1String("main") && name == kMainLabel)
        m_mainLink = link;
    else if (position == QLatin1String("mid") && name == kMidLabel)
        m_midLink = link;
    else if (position == QLatin1String("personal") && name == kPersonalLabel)
        m_personalLink = link;
}

QString CAdLabel::link(const QString &position) const
{
    if (position == QLatin1String("main"))
        return m_mainLink;
    if (position == QLatin1String("mid"))
        return m_midLink;
    if (position == QLatin1String("personal"))
        return m_personalLink;
    return QString();
}

void CAdLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QString name = objectName();
    if (name == kMainLabel && !m_mainLink.isEmpty())
        QDesktopServices::openUrl(QUrl(m_mainLink));
    else if (name == kMidLabel && !m_midLink.isEmpty())
        QDesktopServices::openUrl(QUrl(m_midLink));
    else if (name == kPersonalLabel && !m_personalLink.isEmpty())
        QDesktopServices::openUrl(QUrl(m_personalLink));
    QLabel::mouseReleaseEvent(event);
}
