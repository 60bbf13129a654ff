#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class QTcpServer;

// A small scripted HTTP/1.1 server for fault tests. It listens on 127.0.0.1 on a free port,
// runs on its own thread (so a test may block while it serves), records every raw request,
// and stops when destroyed.
//
// Routes are matched by exact path (query included) first, then by path without query,
// then the fallback route. A reply can be delayed, cut short, sent raw, or never sent.
class HttpFixture
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;          // wait before answering (bounded by the fixture's life)
        int cutAfterBytes = -1;   // close the connection after this many body bytes
        bool stall = false;       // accept and read, then never answer (until shutdown)
        bool dropAtOnce = false;  // close the connection without answering
        QByteArray raw;           // when set, sent as is instead of status line + headers + body
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path with query, as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        QByteArray raw; // the whole request as received
    };

    using Handler = std::function<Reply(const Request &)>;

    HttpFixture();
    ~HttpFixture();

    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    void route(const QByteArray &target, const Reply &reply);
    void route(const QByteArray &target, Handler handler);
    void fallback(Handler handler);

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();

private:
    friend class HttpFixtureWorker;
    Reply replyFor(const Request &request);
    void record(const Request &request);

    mutable QMutex m_mutex;
    QMap<QByteArray, Handler> m_routes;
    Handler m_fallback;
    QList<Request> m_requests;
    quint16 m_port = 0;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
};
