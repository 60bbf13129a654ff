#pragma once

#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Who the programs trust on encrypted connections, and how a refused connection is told to
// the listener. Certificates are always checked against the system's trusted authorities,
// plus the authority file named by AURELO_CA_FILE (private deployments, tests); there is no
// way to turn the check off, and no party follows a redirect from https to http.
namespace NetworkTrust {

// Why a server's certificate was not accepted.
enum class Problem
{
    Expired,
    NotYetValid,
    WrongHost,
    SelfSigned,
    UnknownAuthority,
    Other,
};

// The extra authority file (AURELO_CA_FILE), empty when none is named.
QString authorityFile();

// Adds the extra authority to Qt's default TLS configuration, beside the system's own;
// once per process, before the first encrypted connection. Every secure() call does it too.
void install();

// Readies a network manager: the trust above, redirects followed only when they are not
// less safe (never https to http), and the certificate errors of its replies kept so that
// failureText() can name them.
void secure(QNetworkAccessManager *manager);

// The listener's words for a certificate that was not accepted:
// "证书无法验证（证书已过期）" and so on.
QString certificateFailure(Problem problem);

// Why a reply failed, in Chinese, when it failed on its certificate or on a redirect from
// https to http; empty for every other outcome.
QString failureText(const QNetworkReply *reply);

} // namespace NetworkTrust
