/*
 * Builds certificates with the openssl command in a temporary folder that goes away with the
 * object. make() must succeed first: it creates a trusted root in ca.pem and a second, untrusted
 * root. server() then creates a key and certificate for one Kind, issued by one of those roots or
 * by itself. A failing command stores its output for error() and yields false or an empty Pair.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away certificate authority made with the openssl command, and server certificates
// for 127.0.0.1: a good one, and the kinds a client must refuse.
class TestAuthority
{
public:
    // The number of a kind is its file stem, so Good writes 0.pem and 0.key, and calling again for
    // a kind overwrites them.
    enum Kind
    {
        Good,             // signed by this authority, for 127.0.0.1
        Expired,          // signed by this authority, expired yesterday
        WrongHost,        // signed by this authority, for another host name
        UnknownAuthority, // signed by an authority nobody trusts
        SelfSigned,       // a leaf that signs itself
    };

    struct Pair
    {
        QString cert;
        QString key;
    };

    // False (with error()) when the openssl command failed.
    bool make()
    {
        // The second root is only made when the first succeeds; -nodes leaves keys unencrypted so
        // no passphrase is asked.
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out",
                    path("ca.pem"), "-days", "2", "-subj", "/CN=Aurelo Test Authority"}) &&
               run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("other.key"), "-out",
                    path("other.pem"), "-days", "2", "-subj", "/CN=Somebody Else"});
    }

    QString authorityFile() const { return path("ca.pem"); }
    QString error() const { return m_error; }

    // Needs make() for all kinds but SelfSigned, which signs itself.
    Pair server(Kind kind)
    {
        const QString name = QString::number(int(kind));
        const Pair pair{path(name + ".pem"), path(name + ".key")};
        const QString host = kind == WrongHost ? QStringLiteral("elsewhere.example") : QStringLiteral("127.0.0.1");
        const QString san = kind == WrongHost ? QStringLiteral("DNS:elsewhere.example") : QStringLiteral("IP:127.0.0.1");
        // The extension file feeds the signing step; the self-signed branch passes the same
        // subject name with -addext instead.
        QFile ext(path(name + ".ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=" + san.toLatin1() + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        if (kind == SelfSigned) {
            if (!run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", pair.key, "-out", pair.cert, "-days",
                      "2", "-subj", "/CN=" + host, "-addext", "subjectAltName=" + san}))
                return {};
            return pair;
        }
        // UnknownAuthority is signed by the second root, which authorityFile() does not name.
        const QString issuer = kind == UnknownAuthority ? QStringLiteral("other") : QStringLiteral("ca");
        // A request is made first, then signed; -CAcreateserial writes a serial file beside the
        // root on first use.
        if (!run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", pair.key, "-out", path(name + ".csr"), "-subj",
                  "/CN=" + host}) ||
            !run({"x509", "-req", "-in", path(name + ".csr"), "-CA", path(issuer + ".pem"), "-CAkey",
                  path(issuer + ".key"), "-CAcreateserial", "-out", pair.cert, "-days", kind == Expired ? "-1" : "2",
                  "-extfile", ext.fileName()}))
            return {};
        return pair;
    }

private:
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    bool run(const QStringList &args)
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), args);
        // Each command gets up to 60 seconds; merged channels let error() include what openssl
        // printed.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(openssl.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_error;
};
