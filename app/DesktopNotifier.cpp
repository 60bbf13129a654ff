/*
 * Sends one freedesktop Notify call per notice on the session bus without waiting for the reply.
 * When no bus is connected, the notice is dropped and the fact is logged only the first time.
 */
#include "DesktopNotifier.h"

#include "AppPaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {
Q_LOGGING_CATEGORY(lcNotify, "aurelo.notify", QtInfoMsg)
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!m_busMissingSaid)
            qCInfo(lcNotify) << "desktop notifications are off: no session bus";
        m_busMissingSaid = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString entry = AppPaths::desktopEntryId();
    // Arguments in Notify order: app name, replaces-id 0 for a new notice, icon, summary, body, no
    // actions, hints, and timeout -1, which leaves the duration to the server.
    call << QStringLiteral("Aurelo听书") << uint(0) << entry << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), entry}} << int(-1);
    bus.asyncCall(call);
}
