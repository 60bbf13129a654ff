#include "UpdateRules.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace UpdateRules {

namespace {

bool hasDrive(const QString &name)
{
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

} // namespace

bool isNewVersion(const QString &serverLine, const QString &localVersion)
{
    QString server = serverLine;
    if (server.endsWith(QLatin1Char('\n')))
        server.chop(1);
    return server.compare(localVersion, Qt::CaseInsensitive) != 0;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    return !name.contains(QLatin1Char(':'));
}

bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        hasDrive(name))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString localFileName(const QUrl &address, const QString &serverPrefix)
{
    QString name = address.toString();
    if (!serverPrefix.isEmpty())
        name.remove(serverPrefix, Qt::CaseInsensitive);
    return name;
}

} // namespace UpdateRules
