#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Starts the real aurelo-server (from AURELO_TEST_BIN_DIR) on free loopback ports with a
// fresh data folder and the small sample catalogue, and stops it with SIGTERM.
class ServerProcess
{
public:
    ~ServerProcess();
    // dataDir: the data folder to use; empty for a fresh one of this object's own.
    bool start(const QStringList &extraArgs = {}, const QString &dataDir = {});
    // The same, serving TLS with this certificate and key; the addresses become https.
    bool startTls(const QString &cert, const QString &key, const QStringList &extraArgs = {},
                  const QString &dataDir = {});
    int stop(); // exit code, -1 when it did not exit normally
    quint16 httpPort() const { return m_httpPort; }
    quint16 soapPort() const { return m_soapPort; }
    QString dataDir() const { return m_dataDir; }
    QString soapEndpoint() const;
    QString siteBase() const;
    QString errorText() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }

private:
    QTemporaryDir m_data;
    QString m_dataDir;
    QProcess m_process;
    quint16 m_httpPort = 0;
    quint16 m_soapPort = 0;
    QString m_error;
    bool m_tls = false;
};

struct HttpReply
{
    int status = 0; // 0: no reply
    QByteArray headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

// Blocking HTTP/1.1 over a fresh connection ("Connection: close"); usable from any thread.
HttpReply rawRequest(quint16 port, const QByteArray &request);
HttpReply httpGet(quint16 port, const QByteArray &target);
HttpReply httpPost(quint16 port, const QByteArray &target, const QByteArray &contentType,
                   const QByteArray &body);

// A web API action: GET /index.php?s=Home/Json/<action><query>; the reply parsed as an object.
QJsonObject apiCall(quint16 port, const QByteArray &actionAndQuery, HttpReply *raw = nullptr);
