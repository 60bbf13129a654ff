/*
 * Holds off system suspend while NowPlaying reports Playing, asking both the freedesktop
 * PowerManagement and the GNOME SessionManager services, since a desktop may offer either. Each
 * Holder tracks one service: first a pending asynchronous Inhibit call, then, once it is answered,
 * the cookie and the holding flag. release() sends that cookie back. m_wanted records the latest
 * request, so an answer that arrives after playback stopped is released at once.
 */
#include "SleepInhibitor.h"

#include "AppPaths.h"
#include "NowPlaying.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcInhibit, "aurelo.inhibit", QtInfoMsg)

constexpr uint kInhibitSuspend = 4; // org.gnome.SessionManager's flag for suspending
// This is the blocking limit for the release at exit; the Inhibit call is given five times as
// long.
constexpr int kExitTimeoutMs = 1000;
} // namespace

SleepInhibitor::SleepInhibitor(NowPlaying *nowPlaying, QObject *parent)
    : QObject(parent)
    , m_holders{{QStringLiteral("org.freedesktop.PowerManagement"), QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                 QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("Inhibit"),
                 QStringLiteral("UnInhibit")},
                {QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                 QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"), QStringLiteral("Uninhibit")}}
{
    if (nowPlaying) {
        connect(nowPlaying, &NowPlaying::statusChanged, this,
                [this](NowPlaying::Status status) { setHeld(status == NowPlaying::Playing); });
    }
}

SleepInhibitor::~SleepInhibitor()
{
    m_wanted = false;
    for (Holder &holder : m_holders) {
        if (holder.pending) {
            // An outstanding Inhibit answer is awaited, so that a cookie granted at the last
            // moment is still released.
            QDBusPendingCall call = *holder.pending;
            call.waitForFinished();
            answered(holder, call);
        }
        release(holder, true);
    }
}

void SleepInhibitor::setHeld(bool held)
{
    // m_wanted is set before the bus check, so a repeated request without a bus returns here.
    if (held == m_wanted)
        return;
    m_wanted = held;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!m_busMissingSaid)
            qCInfo(lcInhibit) << "suspend is not held off while playing: no session bus";
        m_busMissingSaid = true;
        return;
    }
    for (Holder &holder : m_holders) {
        if (held)
            inhibit(holder);
        else
            release(holder, false);
    }
}

void SleepInhibitor::inhibit(Holder &holder)
{
    if (holder.holding || holder.pending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(holder.service, holder.path, holder.interface, holder.inhibit);
    // GNOME's Inhibit takes an app id, a window id (0 for none), the reason and the suspend flag;
    // the freedesktop one takes a name and the reason.
    if (holder.service == QLatin1String("org.gnome.SessionManager"))
        call << AppPaths::desktopEntryId() << uint(0) << reason() << kInhibitSuspend;
    else
        call << QStringLiteral("Aurelo听书") << reason();
    holder.pending = bus.asyncCall(call, kExitTimeoutMs * 5);
    auto *watcher = new QDBusPendingCallWatcher(*holder.pending, this);
    Holder *target = &holder;
    // The holder is reached through a pointer taken now, and the watcher deletes itself after the
    // answer.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, target](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // pending is already cleared when the destructor has handled this answer itself.
        if (target->pending)
            answered(*target, *w);
        if (!m_wanted) // given up while the answer was on its way
            release(*target, false);
    });
}

void SleepInhibitor::answered(Holder &holder, const QDBusPendingCall &call)
{
    // pending is cleared on error as well, so a later inhibit() can try again.
    holder.pending.reset();
    const QDBusPendingReply<uint> reply = call;
    if (reply.isError()) {
        // Most desktops offer only one of the two services; the missing one is no fault.
        if (reply.error().type() == QDBusError::ServiceUnknown)
            qCDebug(lcInhibit).noquote() << holder.service << "is not on the bus";
        else
            qCWarning(lcInhibit).noquote() << holder.service << "refused to hold off suspend:"
                                           << reply.error().message();
        return;
    }
    holder.cookie = reply.value();
    holder.holding = true;
}

void SleepInhibitor::release(Holder &holder, bool wait)
{
    if (!holder.holding)
        return;
    // holding is cleared before the call, so a second release for the same cookie does nothing.
    holder.holding = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(holder.service, holder.path, holder.interface, holder.release);
    call << holder.cookie;
    // At exit the answer is awaited (briefly), so that the call leaves before the process does.
    if (wait)
        bus.call(call, QDBus::Block, kExitTimeoutMs);
    else
        bus.asyncCall(call);
}
