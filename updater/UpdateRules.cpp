/*
 * Implements the updater's text rules on plain strings. Version lines are compared without case
 * after one line feed is dropped, and names are screened for folder parts, drives and climbing
 * components. File names are turned into server addresses and back again, with control characters
 * kept out of the escaping in both directions.
 */
#include "UpdateRules.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace UpdateRules {

namespace {

bool hasDrive(const QString &name)
{
    // Only a letter followed by a colon counts: "C:x" has a drive, but "1:x" and ":C" do not.
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

} // namespace

bool isNewVersion(const QString &serverLine, const QString &localVersion)
{
    QString server = serverLine;
    // Only one trailing line feed is removed, so "1.2\n" against "1.2" is no update, while "1.1"
    // against "1.2" is one.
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
    // Splitting on both separators catches "a\\..\\b" as well as "a/../b", while a component such
    // as "a..b" is allowed.
    const QStringList parts = name.split(separators);
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

} // namespace

QUrl fileAddress(const QString &serverPrefix, const QString &name)
{
    // Line ends and other control characters are left to the address's own escaping.
    QString escaped;
    qsizetype start = 0;
    // The loop runs one step past the end so that the last run of ordinary characters is flushed.
    // For "a b", that final step encodes it as "a%20b".
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isControl(name.at(i)))
            continue;
        escaped += QString::fromLatin1(QUrl::toPercentEncoding(name.mid(start, i - start)));
        if (i < name.size())
            escaped += name.at(i);
        start = i + 1;
    }
    return QUrl(serverPrefix + escaped);
}

QString localFileName(const QUrl &address, const QString &serverPrefix)
{
    // Escapes are decoded, except those of control characters: a name never holds a line end.
    const QString decoded = QUrl::fromPercentEncoding(address.toEncoded());
    QString name;
    for (const QChar c : decoded) {
        if (isControl(c))
            name += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            name += c;
    }
    if (!serverPrefix.isEmpty())
        name.remove(serverPrefix, Qt::CaseInsensitive);
    return name;
}

} // namespace UpdateRules
