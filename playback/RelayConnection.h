#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;
class WebStreamRelay;

// One engine request to the web stream relay: reads the request head from the socket,
// fetches the address the path stands for and passes the answer through, reading from the
// network only as fast as the engine takes the bytes. Deletes itself (with the socket and
// the reply) when either side closes.
class RelayConnection : public QObject
{
    Q_OBJECT
public:
    RelayConnection(QTcpSocket *socket, const WebStreamRelay *relay, QNetworkAccessManager *manager,
                    QObject *parent = nullptr);
    ~RelayConnection() override;

    static constexpr int kMaxRequestHead = 16 * 1024;
    static constexpr qint64 kBufferBytes = 256 * 1024; // read ahead of the engine at most

private:
    void readRequest();
    void startFetch(const QByteArray &method, const QByteArray &path, const QByteArray &range);
    void sendHead();
    void pump();
    void fetchFinished();
    void answer(int status, const QByteArray &reason);
    void close();

    QTcpSocket *m_socket = nullptr; // child
    const WebStreamRelay *m_relay = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_request;
    bool m_headSent = false;
    bool m_closing = false;
};
