#include "WebStreamRelay.h"

#include "BookEntity.h"
#include "NetworkTrust.h"
#include "RelayConnection.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <mutex>

std::shared_ptr<WebStreamRelay> WebStreamRelay::shared()
{
    static std::mutex guard;
    static std::weak_ptr<WebStreamRelay> current;
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<WebStreamRelay> relay = current.lock();
    if (!relay) {
        relay.reset(new WebStreamRelay);
        current = relay;
    }
    return relay;
}

WebStreamRelay::WebStreamRelay()
{
    m_thread.setObjectName(QStringLiteral("WebStreamRelay"));
    m_server = new QTcpServer;
    m_server->moveToThread(&m_thread);
    m_thread.start();
    // The server and its network manager are made and used on the relay's thread only;
    // the port is known before the first address is handed out.
    QMetaObject::invokeMethod(m_server, [this] {
        auto *manager = new QNetworkAccessManager(m_server);
        NetworkTrust::secure(manager);
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this, manager] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                new RelayConnection(socket, this, manager, m_server);
        });
        if (m_server->listen(QHostAddress::LocalHost, 0))
            m_port = m_server->serverPort();
    }, Qt::BlockingQueuedConnection);
}

WebStreamRelay::~WebStreamRelay()
{
    QTcpServer *server = m_server;
    QMetaObject::invokeMethod(server, [server] {
        delete server; // with its connections and their fetches
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    // The thread only runs its event loop (nothing on it waits for the network), so it ends
    // as soon as the deletion above has run.
    m_thread.wait();
}

QString WebStreamRelay::relayAddress(const QString &address)
{
    const QUrl url(address);
    if (!isWebAddress(url))
        return QStringLiteral("http://127.0.0.1:%1/refused").arg(m_port);
    const QByteArray path = '/' + QUuid::createUuid().toByteArray(QUuid::Id128);
    QMutexLocker lock(&m_mutex);
    m_targets.insert(path, url);
    m_order.append(path);
    while (m_order.size() > kKeptPaths)
        m_targets.remove(m_order.takeFirst());
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
}

QUrl WebStreamRelay::target(const QByteArray &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_targets.value(path);
}
