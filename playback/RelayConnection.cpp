/*
 * Serves one HTTP request from the playback engine on a local socket. readRequest gathers bytes up
 * to the blank line that ends the head. startFetch maps the path through the relay to a web
 * address and starts a GET or HEAD. pump then copies the reply's status, a chosen set of headers
 * and the body to the socket, keeping at most kBufferBytes waiting on each side. answer sends an
 * empty error response, and close aborts the fetch and deletes this object, which owns the socket.
 */
#include "RelayConnection.h"

#include "BookEntity.h"
#include "WebStreamRelay.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

namespace {

constexpr int kMaxRedirects = 5;

// The value of a header in a request head (names compared without case), or empty.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    // Lines split on '\n' keep their '\r', which trimmed removes. name must be lowercase: "Range:
    // bytes=0-" with "range" gives "bytes=0-". colon > 0 skips lines with no header name.
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

RelayConnection::RelayConnection(QTcpSocket *socket, const WebStreamRelay *relay, QNetworkAccessManager *manager,
                                 QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_relay(relay)
    , m_manager(manager)
{
    // Reparenting makes the socket go with this object when close deletes it.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &RelayConnection::readRequest);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &RelayConnection::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &RelayConnection::close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &RelayConnection::close);
    // Bytes that arrived before the readyRead connection are read here, or the request could wait
    // for data that never comes again.
    readRequest();
}

RelayConnection::~RelayConnection()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void RelayConnection::readRequest()
{
    // Once a reply exists or any answer went out, further bytes are ignored.
    if (m_reply || m_headSent)
        return; // one request per connection; the engine sends nothing further
    m_request += m_socket->readAll();
    const int end = m_request.indexOf("\r\n\r\n");
    if (end < 0) {
        // A head that grows past kMaxRequestHead without its end is refused rather than buffered
        // without limit.
        if (m_request.size() > kMaxRequestHead)
            answer(431, "Request Header Fields Too Large");
        return;
    }
    const QList<QByteArray> lines = m_request.left(end).split('\n');
    // A request line such as "GET /a HTTP/1.1" splits into exactly three parts; anything else is a
    // 400.
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3) {
        answer(400, "Bad Request");
        return;
    }
    // lines.mid(1) skips the request line; only the Range header is passed on, so the engine can
    // seek inside the remote file.
    startFetch(start.at(0), start.at(1), headerValue(lines.mid(1), "range"));
}

void RelayConnection::startFetch(const QByteArray &method, const QByteArray &path, const QByteArray &range)
{
    const QUrl target = m_relay->target(path);
    // The path is checked before the method, so an unknown path gets 404 even with a method that
    // is not allowed.
    if (!isWebAddress(target)) {
        answer(404, "Not Found");
        return;
    }
    if (method != "GET" && method != "HEAD") {
        answer(405, "Method Not Allowed");
        return;
    }
    QNetworkRequest request(target);
    // Redirects are followed by Qt, from the web to the web only and never from https to
    // http; the engine never sees one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    m_reply = method == "HEAD" ? m_manager->head(request) : m_manager->get(request);
    // The bounded read buffer keeps Qt from downloading faster than the socket drains; the fetch
    // resumes as pump reads.
    m_reply->setReadBufferSize(kBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &RelayConnection::pump);
    connect(m_reply, &QNetworkReply::finished, this, &RelayConnection::fetchFinished);
}

void RelayConnection::sendHead()
{
    if (m_headSent)
        return;
    // A reply with no HTTP status, such as a failed connection, reads as 0 and gets 502 like a
    // leftover redirect.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect still standing when the fetch ends is one that led off the web (or too
    // far): the engine gets nothing it could follow.
    if (status < 200 || (status >= 300 && status < 400)) {
        answer(502, "Bad Gateway");
        return;
    }
    m_headSent = true;
    // Only the listed headers pass through, plus Connection: close, since the connection carries
    // one request only.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                      m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
    for (const char *name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges", "Last-Modified",
                             "ETag"}) {
        const QByteArray value = m_reply->rawHeader(name);
        if (!value.isEmpty())
            head += QByteArray(name) + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
}

void RelayConnection::pump()
{
    if (!m_reply || m_closing)
        return;
    // The answer's head is known once its body begins.
    if (m_reply->bytesAvailable() > 0)
        sendHead();
    if (m_closing || !m_headSent)
        return;
    // Each read takes at most the room left in the socket's buffer; pump runs again on
    // bytesWritten to move the rest.
    while (m_reply->bytesAvailable() > 0 && m_socket->bytesToWrite() < kBufferBytes)
        m_socket->write(m_reply->read(kBufferBytes - m_socket->bytesToWrite()));
    // disconnectFromHost closes only after the bytes still queued have been written, so the end of
    // the body is not cut off.
    if (m_reply->isFinished() && m_reply->bytesAvailable() == 0) {
        m_closing = true;
        m_socket->disconnectFromHost(); // after what is still to be written
    }
}

void RelayConnection::fetchFinished()
{
    if (m_closing)
        return;
    // A reply with no body, such as a HEAD or an error, never signals readyRead, so the head is
    // sent and the ending is handled here.
    sendHead();
    pump();
}

void RelayConnection::answer(int status, const QByteArray &reason)
{
    // Setting m_headSent and m_closing stops readRequest, sendHead and pump from writing anything
    // after this answer.
    m_headSent = true;
    m_closing = true;
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    m_socket->disconnectFromHost();
}

void RelayConnection::close()
{
    // m_closing is set before abort, because abort makes the reply emit finished, and
    // fetchFinished must then do nothing.
    m_closing = true;
    if (m_reply)
        m_reply->abort();
    deleteLater();
}
