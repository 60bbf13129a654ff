/*
 * Wraps an InstanceChannel. Only the owning instance polls it, once a second, and turns each
 * message it takes into both signals.
 */
#include "SingleApplication.h"

#include <QTimer>

SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv), channel(key)
{
    // A non-owner starts no timer, so checkForMessage() only runs when it is called directly.
    if (!channel.isOwner())
        return;
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
    timer->start(1000);
}

bool SingleApplication::isRunning() const
{
    return channel.isRunning();
}

bool SingleApplication::sendMessage(const QString &message)
{
    return channel.sendMessage(message);
}

void SingleApplication::checkForMessage()
{
    if (const auto message = channel.takeMessage()) {
        emit messageAvailable(*message);
        emit newInstance();
    }
}
