/*
 * Adds extra certificate authorities from the file named by AURELO_CA_FILE to Qt's default SSL
 * configuration, a single time, and gives each manager passed to secure() a redirect policy and an
 * sslErrors handler. The handler tags the failing reply with its first error's category in a
 * dynamic property. failureText() later reads that tag to build the message shown to the listener,
 * so secure() must run before requests are made on the manager.
 */
#include "NetworkTrust.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QVariant>
#include <mutex>

namespace {

// Dynamic property on the reply; its presence marks a reply whose first certificate problem has
// already been recorded.
const char *const kProblemProperty = "aureloCertificateProblem";

NetworkTrust::Problem problemOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::CertificateExpired:
        return NetworkTrust::Problem::Expired;
    case QSslError::CertificateNotYetValid:
        return NetworkTrust::Problem::NotYetValid;
    case QSslError::HostNameMismatch:
        return NetworkTrust::Problem::WrongHost;
    case QSslError::SelfSignedCertificate:
        return NetworkTrust::Problem::SelfSigned;
    case QSslError::SelfSignedCertificateInChain:
    // All issuer-chain failures share UnknownAuthority and therefore one message.
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return NetworkTrust::Problem::UnknownAuthority;
    default:
        return NetworkTrust::Problem::Other;
    }
}

} // namespace

QString NetworkTrust::authorityFile()
{
    return qEnvironmentVariable("AURELO_CA_FILE");
}

void NetworkTrust::install()
{
    // call_once runs the body a single time even with concurrent callers, so every secure() may
    // call install(); a missing or unreadable file is not retried later in the process.
    static std::once_flag once;
    std::call_once(once, [] {
        const QString file = authorityFile();
        if (file.isEmpty())
            return;
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
        if (extra.isEmpty()) {
            qWarning("AURELO_CA_FILE names no readable PEM certificate: %s", qPrintable(file));
            return;
        }
        // The system's authorities are listed explicitly: a list of our own replaces them.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        QSslConfiguration::setDefaultConfiguration(config);
    });
}

void NetworkTrust::secure(QNetworkAccessManager *manager)
{
    install();
    // NoLessSafeRedirectPolicy follows redirects except https to http, which ends the reply with
    // InsecureRedirectError, handled by failureText.
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager is the context object, so the connection ends with it; the property is set only
    // once per reply, keeping the first error of the first batch.
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                     [](QNetworkReply *reply, const QList<QSslError> &errors) {
                         // The errors are never ignored: the handshake fails after this.
                         if (!errors.isEmpty() && !reply->property(kProblemProperty).isValid())
                             reply->setProperty(kProblemProperty, int(problemOf(errors.first().error())));
                     });
}

QString NetworkTrust::certificateFailure(Problem problem)
{
    QString why;
    switch (problem) {
    case Problem::Expired:
        why = QStringLiteral("证书已过期");
        break;
    case Problem::NotYetValid:
        why = QStringLiteral("证书尚未生效");
        break;
    case Problem::WrongHost:
        why = QStringLiteral("证书与服务器地址不符");
        break;
    case Problem::SelfSigned:
        why = QStringLiteral("证书是自签名的");
        break;
    case Problem::UnknownAuthority:
        why = QStringLiteral("证书不是受信任的机构签发的");
        break;
    case Problem::Other:
        why = QStringLiteral("证书无效");
        break;
    }
    return QStringLiteral("证书无法验证（") + why + QStringLiteral("），未发送任何数据");
}

QString NetworkTrust::failureText(const QNetworkReply *reply)
{
    // Returns empty for any other error, leaving the caller to describe it; a handshake failure
    // without the tag reports Problem::Other.
    switch (reply->error()) {
    case QNetworkReply::SslHandshakeFailedError: {
        const QVariant problem = reply->property(kProblemProperty);
        return certificateFailure(problem.isValid() ? Problem(problem.toInt()) : Problem::Other);
    }
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("拒绝从 https 跳转到 http 的不安全地址");
    default:
        return QString();
    }
}
