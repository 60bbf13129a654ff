#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <memory>

class QTcpServer;

// The engine's only way onto the network. libvlc follows whatever redirect a stream answers
// with, a "file:" address included, and then opens that file; so an engine is never given a
// web address itself. It gets a loopback address of this relay, which fetches the real
// address with Qt (following only redirects from the web to the web, never from https to
// http) and passes status, length, ranges and body through. An answer that would lead
// elsewhere reaches the engine as "502 Bad Gateway", which it treats as an unreadable stream.
//
// The relay runs on its own thread with its own event loop; it listens on 127.0.0.1 only,
// on a free port, and serves only the unguessable paths it handed out. It lives while an
// engine holds it.
class WebStreamRelay
{
public:
    // The relay shared by the engines of this process, started on first use.
    static std::shared_ptr<WebStreamRelay> shared();
    ~WebStreamRelay();

    WebStreamRelay(const WebStreamRelay &) = delete;
    WebStreamRelay &operator=(const WebStreamRelay &) = delete;

    // The loopback address through which the engine reads address. An address that is not
    // http(s) with a host gets a path the relay answers with "404 Not Found", so the engine
    // reports an unreadable stream; so does every path when the relay could not listen.
    QString relayAddress(const QString &address);

    // The web address a path handed out stands for; invalid for any other path.
    QUrl target(const QByteArray &path) const;

    // How many paths handed out are remembered; older ones are forgotten first.
    static constexpr int kKeptPaths = 64;

private:
    WebStreamRelay();

    QThread m_thread;
    QTcpServer *m_server = nullptr; // lives on m_thread
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QHash<QByteArray, QUrl> m_targets;
    QList<QByteArray> m_order; // paths in the order handed out
};
