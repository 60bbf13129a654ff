/*
 * Fills the account panel's texts from a login reply's "user" object, and builds the address of
 * the user's head picture.
 */
#include "AccountSummary.h"

#include "CataloguePayloads.h"
#include "Globals.h"

#include <QJsonObject>
#include <QUrl>

bool AccountSummary::fromLoginReply(const QString &json, AccountSummary *summary)
{
    QJsonObject reply;
    // Only a reply that is not a JSON object fails; a reply with no "user" object still returns
    // true, and every field is then read from an empty object.
    if (!parseJsonObject(json, &reply))
        return false;
    const QJsonObject user = reply.value(QStringLiteral("user")).toObject();
    const auto text = [&user](const char *key) { return jsonText(user.value(QLatin1String(key))); };
    summary->userId = text("id");
    summary->nameAndEmail = text("username") + QLatin1Char('(') + text("email") + QLatin1Char(')');
    summary->balance = text("jifen");
    // The reply's time is read as a number and then formatted with the locale's short date and
    // time.
    summary->registered = formatShortDateTime(readLongNumber(text("createtime")));
    summary->lastLogin = formatShortDateTime(readLongNumber(text("last_login")));
    summary->grade = text("dengji");
    return true;
}

QString AccountSummary::headPictureAddress() const
{
    // The id is the service's word: encoded, it stays one query value.
    return g_accountBase + QStringLiteral("/index.php?g=Home&m=Login&a=thumb&uid=") +
           QString::fromLatin1(QUrl::toPercentEncoding(userId));
}
