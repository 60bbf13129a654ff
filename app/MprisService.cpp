/*
 * Puts the two MPRIS adaptors on the session bus and keeps the desktop informed of changes. Both
 * adaptors hang off one private QObject, which is exported at the object path. The bus name is
 * taken only after that export succeeds, and the export is undone when no name can be had. Signals
 * from NowPlaying and PlaybackSpeed become PropertiesChanged messages through announce(), which
 * reads the current values from the player adaptor's Qt properties.
 */
#include "MprisService.h"

#include "MprisPlayerAdaptor.h"
#include "MprisRootAdaptor.h"
#include "NowPlaying.h"
#include "PlaybackSpeed.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QMetaProperty>

// Info messages are on by default, so the "media controls are off" lines show.
Q_LOGGING_CATEGORY(lcMpris, "aurelo.mpris", QtInfoMsg)

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
}

MprisService::MprisService(QWidget *window, NowPlaying *nowPlaying, PlaybackSpeed *speed,
                           std::function<void(const QString &)> openLink, QObject *parent)
    : QObject(parent), m_nowPlaying(nowPlaying), m_speed(speed), m_object(std::make_unique<QObject>())
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcMpris) << "media controls are off: no session bus";
        return;
    }
    // Each adaptor is parented to m_object and is destroyed with it.
    new MprisRootAdaptor(m_object.get(), window);
    m_player = new MprisPlayerAdaptor(m_object.get(), nowPlaying, speed, std::move(openLink));
    if (!bus.registerObject(objectPath(), m_object.get(), QDBusConnection::ExportAdaptors)) {
        qCInfo(lcMpris) << "media controls are off: the object path is taken";
        return;
    }
    // A second player on the same desktop (another installation) takes a name of its own.
    const QString names[] = {serviceName(),
                             serviceName() + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())};
    // The usual name is tried first; the one with the process id is tried only when the first is
    // refused.
    for (const QString &name : names) {
        if (bus.registerService(name)) {
            m_name = name;
            break;
        }
    }
    // m_name stays empty here, so isRegistered() is false and the destructor skips unregistering.
    if (m_name.isEmpty()) {
        bus.unregisterObject(objectPath());
        qCInfo(lcMpris) << "media controls are off:" << bus.lastError().message();
        return;
    }

    // These connections are made only after the object and a name are both on the bus, so nothing
    // is announced for a player that is not registered.
    connect(nowPlaying, &NowPlaying::statusChanged, this, [this] { announce({QStringLiteral("PlaybackStatus")}); });
    connect(nowPlaying, &NowPlaying::trackChanged, this, [this] {
        announce({QStringLiteral("Metadata"), QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious")});
    });
    connect(nowPlaying, &NowPlaying::volumeChanged, this, [this] { announce({QStringLiteral("Volume")}); });
    connect(speed, &PlaybackSpeed::rateChanged, this, [this] { announce({QStringLiteral("Rate")}); });
    connect(speed, &PlaybackSpeed::boostChanged, this, [this] { announce({QStringLiteral("Volume")}); });
    // Seeked carries microseconds, hence the factor of 1000 on the milliseconds that NowPlaying
    // gives.
    connect(nowPlaying, &NowPlaying::seeked, m_player, [this](qint64 ms) { emit m_player->Seeked(ms * 1000); });
}

MprisService::~MprisService()
{
    if (m_name.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(m_name);
    bus.unregisterObject(objectPath());
}

void MprisService::announce(const QStringList &properties)
{
    QVariantMap changed;
    const QMetaObject *meta = m_player->metaObject();
    for (const QString &name : properties) {
        // Names must match the adaptor's Q_PROPERTY names exactly; an unknown name is skipped
        // rather than sent.
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index >= 0)
            changed.insert(name, meta->property(index).read(m_player));
    }
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow the Properties interface: the interface name, the changed values, and
    // an empty list of invalidated properties.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}
