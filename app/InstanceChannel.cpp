#include "InstanceChannel.h"

#include <QtDebug>
#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

InstanceChannel::InstanceChannel(const QString &key)
{
    sharedMemory.setKey(key);

    // A segment left behind by a crashed player has nobody attached: attaching and
    // detaching again removes it, while a live owner keeps it in place.
    if (sharedMemory.attach(QSharedMemory::ReadWrite))
        sharedMemory.detach();

    if (sharedMemory.attach(QSharedMemory::ReadWrite)) {
        running = true;
        return;
    }
    if (!sharedMemory.create(kCapacity, QSharedMemory::ReadWrite)) {
        // Lost a race against another instance starting at the same moment?
        if (sharedMemory.error() == QSharedMemory::AlreadyExists && sharedMemory.attach(QSharedMemory::ReadWrite)) {
            running = true;
            return;
        }
        qDebug("Unable to create single instance.");
        return;
    }
    owner = true;
    sharedMemory.lock();
    std::memset(sharedMemory.data(), 0, size_t(sharedMemory.size()));
    static_cast<char *>(sharedMemory.data())[0] = '0';
    sharedMemory.unlock();
}

InstanceChannel::~InstanceChannel()
{
    if (sharedMemory.isAttached())
        sharedMemory.detach();
}

bool InstanceChannel::sendMessage(const QString &message)
{
    if (!running)
        return false;
    QByteArray bytes = "1" + message.toUtf8();
    bytes.append('\0');
    sharedMemory.lock();
    const int n = std::min<int>(bytes.size(), sharedMemory.size());
    std::memcpy(sharedMemory.data(), bytes.constData(), size_t(n));
    sharedMemory.unlock();
    return true;
}

std::optional<QString> InstanceChannel::takeMessage()
{
    if (!owner)
        return std::nullopt;
    sharedMemory.lock();
    const QByteArray contents(static_cast<const char *>(sharedMemory.constData()), sharedMemory.size());
    // Marked empty before the message is handed on, so that a handler which runs a nested
    // event loop (a message box) cannot see the same message twice.
    static_cast<char *>(sharedMemory.data())[0] = '0';
    sharedMemory.unlock();

    if (contents.isEmpty() || contents.at(0) != '1')
        return std::nullopt;
    const QByteArray body = contents.mid(1);
    const int end = body.indexOf('\0');
    return QString::fromUtf8(end < 0 ? body : body.left(end));
}

QString InstanceChannel::perUserKey(const QString &base)
{
#ifdef Q_OS_UNIX
    // System V segments are machine-wide; the user id keeps each login's player apart.
    return base + QStringLiteral("-uid") + QString::number(getuid());
#else
    // Named segments on Windows already live in the session's own namespace.
    return base;
#endif
}
