/*
 * Runs a scripted HTTP server for tests. Its listening and socket work happen on a dedicated
 * thread, while routes, the fallback and recorded requests are set and read from the test thread
 * under one mutex. The constructor starts that thread, moves a worker onto it and blocks until the
 * worker has bound a port. The destructor deletes the worker on its own thread before stopping the
 * thread. For each connection the worker buffers bytes until the headers and the declared body
 * have arrived, records the parsed request, asks the owner for a reply by route, then writes,
 * delays, cuts, stalls or drops that reply.
 */
#include "HttpFixture.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Serves connections on the fixture thread. One request per connection ("Connection: close").
class HttpFixtureWorker : public QObject
{
public:
    // The owner must outlive the worker; the fixture's destructor deletes the worker before its
    // thread ends.
    HttpFixtureWorker(HttpFixture *owner) : m_owner(owner) {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        // Port 0 lets the system pick a free port; on failure 0 is returned and becomes m_port.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            // The loop drains every pending connection, since one newConnection signal may stand
            // for several.
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return m_server->serverPort();
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The buffer and flag are shared by copies of the lambda below, so they persist across
        // readyRead calls on this socket.
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        // Both a peer close and disconnectFromHost in answer end here, so the socket is freed
        // either way.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, done] {
            buffer->append(socket->readAll());
            // Once answered, later bytes are buffered but ignored, so extra data never triggers a
            // second reply.
            if (*done)
                return;
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            HttpFixture::Request request;
            // Splitting on '\n' leaves a trailing '\r' that trimmed() removes; "GET /a?b=1
            // HTTP/1.1" gives method "GET" and target "/a?b=1".
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                // A colon at position 0 or none skips the line; a repeated header name keeps its
                // last value.
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // A missing or non-numeric Content-Length counts as 0, so the body is empty.
            const int length = request.headers.value("content-length", "0").toInt();
            // With headers ending at 100 and length 5, at least 109 bytes must be buffered.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            *done = true;
            request.body = buffer->mid(headerEnd + 4, length);
            request.raw = buffer->left(headerEnd + 4 + length);
            // The request is recorded before the reply is chosen, so a test sees it even when the
            // reply stalls or drops.
            m_owner->record(request);
            answer(socket, m_owner->replyFor(request));
        });
    }

    void answer(QTcpSocket *socket, const HttpFixture::Reply &reply)
    {
        // A delayed send can run after the socket was deleted; the guard turns that into a no-op.
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, reply] {
            if (!guard)
                return;
            if (reply.dropAtOnce) {
                guard->abort();
                guard->deleteLater();
                return;
            }
            if (reply.stall)
                return; // keep the connection open and silent until shutdown
            QByteArray out;
            if (!reply.raw.isEmpty()) {
                out = reply.raw;
            } else {
                // Content-Length states the full body even when cut, so a body of 10 with
                // cutAfterBytes 4 announces 10 and sends 4.
                out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
                out += "Content-Type: " + reply.contentType + "\r\n";
                out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
                out += "Connection: close\r\n";
                for (const auto &h : reply.headers)
                    out += h.first + ": " + h.second + "\r\n";
                out += "\r\n";
                const int headerSize = out.size();
                out += reply.body;
                if (reply.cutAfterBytes >= 0)
                    out.truncate(headerSize + reply.cutAfterBytes);
            }
            guard->write(out);
            guard->flush();
            if (reply.cutAfterBytes >= 0) {
                // Waiting lets the partial bytes leave before abort discards what is still
                // buffered.
                guard->waitForBytesWritten(1000);
                guard->abort();
                guard->deleteLater();
            } else {
                guard->disconnectFromHost();
            }
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }

    HttpFixture *m_owner;
    QTcpServer *m_server = nullptr;
};

HttpFixture::HttpFixture()
{
    m_thread.setObjectName(QStringLiteral("HttpFixture"));
    m_thread.start();
    // The worker is made here and then moved, so listen() must run on the thread where the server
    // and sockets live.
    auto *worker = new HttpFixtureWorker(this);
    worker->moveToThread(&m_thread);
    m_worker = worker;
    QSemaphore ready;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, &ready] {
            m_port = worker->listen();
            ready.release();
        },
        Qt::QueuedConnection);
    // Blocks until the worker has set m_port, so port() is valid once construction returns.
    ready.acquire();
}

HttpFixture::~HttpFixture()
{
    // Blocks until the worker and its server are deleted on their own thread; this must precede
    // quit, after which no more events run there.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString HttpFixture::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HttpFixture::route(const QByteArray &target, const Reply &reply)
{
    // Every match returns a copy of the same reply.
    route(target, [reply](const Request &) { return reply; });
}

void HttpFixture::route(const QByteArray &target, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // Routing the same target again replaces the earlier handler.
    m_routes.insert(target, std::move(handler));
}

void HttpFixture::fallback(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_fallback = std::move(handler);
}

QList<HttpFixture::Request> HttpFixture::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int HttpFixture::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.size();
}

void HttpFixture::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

void HttpFixture::record(const Request &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

HttpFixture::Reply HttpFixture::replyFor(const Request &request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        // The path is the target before the first '?'; "/a?x=1" tries "/a?x=1" exactly, then "/a".
        const QByteArray path = request.target.left(request.target.indexOf('?') < 0
                                                        ? request.target.size()
                                                        : request.target.indexOf('?'));
        if (m_routes.contains(request.target))
            handler = m_routes.value(request.target);
        else if (m_routes.contains(path))
            handler = m_routes.value(path);
        else
            handler = m_fallback;
    }
    // The handler runs outside the lock, so it may itself call route() or requests() without
    // deadlocking.
    if (handler)
        return handler(request);
    // With no matching route and no fallback, the answer is a 404.
    Reply notFound;
    notFound.status = 404;
    notFound.body = "not found";
    return notFound;
}
