#pragma once

#include <QString>

// What the account panel shows after a successful login, read from the login reply.
struct AccountSummary
{
    QString userId;
    QString nameAndEmail;  // user name followed by the e-mail address in parentheses
    QString balance;       // "jifen" as received
    QString registered;    // "createtime", the locale's short date and time, local time
    QString lastLogin;     // "last_login", likewise
    QString grade;         // "dengji" as received

    // False when json is not a JSON object.
    static bool fromLoginReply(const QString &json, AccountSummary *summary);

    // The signed-in user's head picture on the account site.
    QString headPictureAddress() const;
};
