/*
 * Runs the server binary as a child process for tests and talks to it over loopback HTTP.
 * ServerProcess::start launches it with port 0 for both listeners, then reads its standard output
 * until a ready line reports the ports it actually bound. The endpoint and site-base helpers build
 * URLs from those ports, so they are only meaningful after a successful start. The free request
 * functions open one TCP connection per call, send a hand-built HTTP/1.1 request, read until the
 * peer closes, and split the bytes into status, headers and body; apiCall adds JSON parsing on top
 * of httpGet.
 */
#include "ServerHarness.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>

#include <signal.h>

ServerProcess::~ServerProcess()
{
    // Kills a server still running when the object goes, so a failed test leaves no process
    // behind; after stop() the process is NotRunning and this is skipped.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServerProcess::start(const QStringList &extraArgs, const QString &dataDir)
{
    // An empty dataDir means a subfolder of this object's temporary directory, removed along with
    // the object.
    m_dataDir = dataDir.isEmpty() ? m_data.path() + "/data" : dataDir;
    const QString binary = qEnvironmentVariable("AURELO_TEST_BIN_DIR") + "/aurelo-server";
    m_process.setProgram(binary);
    // Port 0 lets the server pick free ports, which it then reports on the ready line read below.
    m_process.setArguments(
        QStringList{"--http-port", "0", "--soap-port", "0", "--data", m_dataDir, "--small"} + extraArgs);
    // Only stderr is forwarded; stdout stays captured because the ready line is read from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = "cannot start " + binary;
        return false;
    }
    const QRegularExpression ready("^aurelo-server ready http=(\\d+) soap=(\\d+)$");
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Waits in 500 ms slices so a server that exits early ends the loop at once instead of
        // using up the 60 s deadline.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(500)) {
            if (m_process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        // Other output lines are skipped; only a full match such as a line ending "http=40123
        // soap=40124" sets both ports.
        while (m_process.canReadLine()) {
            const auto match = ready.match(QString::fromUtf8(m_process.readLine()).trimmed());
            if (match.hasMatch()) {
                m_httpPort = match.captured(1).toUShort();
                m_soapPort = match.captured(2).toUShort();
                return true;
            }
        }
    }
    m_error = "no ready line from aurelo-server";
    return false;
}

bool ServerProcess::startTls(const QString &cert, const QString &key, const QStringList &extraArgs,
                             const QString &dataDir)
{
    m_tls = true;
    return start(QStringList{"--tls-cert", cert, "--tls-key", key} + extraArgs, dataDir);
}

int ServerProcess::stop()
{
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    // A server that crashed, died from another signal or took over 10 s gives -1; otherwise its
    // own exit code.
    if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QString ServerProcess::soapEndpoint() const
{
    return QString("%1://127.0.0.1:%2/AureloServiceAndroid.asmx").arg(m_tls ? "https" : "http").arg(m_soapPort);
}

QString ServerProcess::siteBase() const
{
    return QString("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_httpPort);
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    // Lines end in \r\n and are split on \n only, so trimmed() removes the trailing \r from the
    // value. Names compare case-insensitively and the first match wins.
    for (const QByteArray &line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpReply rawRequest(quint16 port, const QByteArray &request)
{
    HttpReply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return reply;
    socket.write(request);
    socket.waitForBytesWritten(10000);
    QByteArray data;
    // Reads until the server closes the connection or stays silent for 20 s; the readAll after the
    // loop picks up bytes that arrived with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20000))
        data += socket.readAll();
    data += socket.readAll();
    const int end = data.indexOf("\r\n\r\n");
    // Without the blank line that ends the headers, the reply keeps status 0.
    if (end < 0)
        return reply;
    reply.headers = data.left(end);
    reply.body = data.mid(end + 4);
    // The status is the second space-separated word of the first line: "HTTP/1.1 404 Not Found"
    // gives 404, and a word that isn't a number gives 0.
    const QList<QByteArray> statusLine = reply.headers.left(reply.headers.indexOf("\r\n")).split(' ');
    reply.status = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
    return reply;
}

HttpReply httpGet(quint16 port, const QByteArray &target)
{
    // Connection: close makes the server end the connection after replying, which is what ends
    // rawRequest's read loop.
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

HttpReply httpPost(quint16 port, const QByteArray &target, const QByteArray &contentType,
                   const QByteArray &body)
{
    return rawRequest(
        port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " +
                  contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

QJsonObject apiCall(quint16 port, const QByteArray &actionAndQuery, HttpReply *raw)
{
    const HttpReply reply = httpGet(port, "/index.php?s=Home/Json/" + actionAndQuery);
    if (raw)
        *raw = reply;
    // A body that isn't a JSON object gives an empty object; raw lets a caller also check status
    // and headers.
    return QJsonDocument::fromJson(reply.body).object();
}
