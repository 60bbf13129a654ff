#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

// Reading web API requests recorded by the scripted HTTP fixture.
namespace WebApiRequest {

// The action of a request target ("/index.php?s=Home/Json/getDD&username=x" -> "getDD").
inline QString actionOf(const QByteArray &target)
{
    QString t = QString::fromUtf8(target);
    t = t.mid(t.indexOf(QStringLiteral("Json/")) + 5);
    return t.left(t.indexOf(QLatin1Char('&')));
}

// A query value as the server decodes it.
inline QString queryValue(const QByteArray &target, const QString &key)
{
    return QUrlQuery(QUrl(QString::fromUtf8(target))).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace WebApiRequest
