#include "DesktopNotifier.h"
#include "DownloadNotices.h"
#include "NowPlaying.h"
#include "SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QThread>
#include <QtTest>

// Stand-ins for the desktop's power management and session manager on a private session bus,
// answering from a thread of their own (the player waits for the release at exit). Each
// records the calls it receives as "Method:argument,argument".
class CallLog
{
public:
    void add(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

class PowerManagement : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    explicit PowerManagement(CallLog *log) : m_log(log) {}
public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        m_log->add(QStringLiteral("pm.Inhibit:%1,%2").arg(application, reason));
        return ++m_cookie;
    }
    void UnInhibit(uint cookie) { m_log->add(QStringLiteral("pm.UnInhibit:%1").arg(cookie)); }

private:
    CallLog *m_log;
    uint m_cookie = 100;
};

class SessionManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    explicit SessionManager(CallLog *log) : m_log(log) {}
public slots:
    uint Inhibit(const QString &application, uint window, const QString &reason, uint flags)
    {
        m_log->add(QStringLiteral("sm.Inhibit:%1,%2,%3,%4").arg(application).arg(window).arg(reason).arg(flags));
        return ++m_cookie;
    }
    void Uninhibit(uint cookie) { m_log->add(QStringLiteral("sm.Uninhibit:%1").arg(cookie)); }

private:
    CallLog *m_log;
    uint m_cookie = 200;
};

class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(CallLog *log) : m_log(log) {}
public slots:
    uint Notify(const QString &application, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replaces)
        Q_UNUSED(actions)
        Q_UNUSED(timeout)
        m_log->add(QStringLiteral("Notify:%1,%2,%3,%4,%5")
                       .arg(application, icon, summary, body, hints.value(QStringLiteral("desktop-entry")).toString()));
        return ++m_id;
    }

private:
    CallLog *m_log;
    uint m_id = 0;
};

static const QRegularExpression kRelease(QStringLiteral("^(pm.UnInhibit|sm.Uninhibit):"));

// The player's desktop services over a private session bus: suspend held off while playing,
// and download notices.
class TestDesktopBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_log.clear(); }
    void holdsWhilePlaying();
    void releasedAtExit();
    void answerAfterPauseIsReleased();
    void oneNoticePerBook_data();
    void oneNoticePerBook();

private:
    CallLog m_log;
    QThread m_thread;
    std::unique_ptr<PowerManagement> m_power;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<Notifications> m_notifications;
};

void TestDesktopBus::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
    m_power = std::make_unique<PowerManagement>(&m_log);
    m_session = std::make_unique<SessionManager>(&m_log);
    m_notifications = std::make_unique<Notifications>(&m_log);
    m_power->moveToThread(&m_thread);
    m_session->moveToThread(&m_thread);
    m_notifications->moveToThread(&m_thread);
    m_thread.start();
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services"));
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), m_power.get(),
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerObject(QStringLiteral("/org/gnome/SessionManager"), m_session.get(),
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_notifications.get(),
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.PowerManagement")));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(services.registerService(QStringLiteral("org.gnome.SessionManager")));
}

void TestDesktopBus::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("services"));
    m_thread.quit();
    m_thread.wait();
}

// Play holds suspend off with both services, pause and stop release exactly what was held,
// and a second play holds again; status changes that keep the state call nothing.
void TestDesktopBus::holdsWhilePlaying()
{
    NowPlaying now({});
    SleepInhibitor inhibitor(&now);
    emit now.statusChanged(NowPlaying::Playing);
    QTRY_COMPARE(m_log.calls().size(), 2);
    QVERIFY(m_log.calls().contains(QStringLiteral("pm.Inhibit:Aurelo听书,正在播放")));
    QVERIFY(m_log.calls().contains(QStringLiteral("sm.Inhibit:aurelo-player,0,正在播放,4")));
    emit now.statusChanged(NowPlaying::Playing);

    emit now.statusChanged(NowPlaying::Paused);
    QTRY_COMPARE(m_log.calls().size(), 4);
    QVERIFY(m_log.calls().contains(QStringLiteral("pm.UnInhibit:101")));
    QVERIFY(m_log.calls().contains(QStringLiteral("sm.Uninhibit:201")));

    emit now.statusChanged(NowPlaying::Playing);
    QTRY_COMPARE(m_log.calls().size(), 6);
    emit now.statusChanged(NowPlaying::Stopped);
    QTRY_COMPARE(m_log.calls().size(), 8);
    QVERIFY(m_log.calls().contains(QStringLiteral("pm.UnInhibit:102")));
    QVERIFY(m_log.calls().contains(QStringLiteral("sm.Uninhibit:202")));
    emit now.statusChanged(NowPlaying::Stopped);
    QTest::qWait(0);
    QCOMPARE(m_log.calls().size(), 8);
}

// The player ending while a chapter plays gives the hold back before it is gone, also when
// the services' answers to the hold are still on their way.
void TestDesktopBus::releasedAtExit()
{
    auto inhibitor = std::make_unique<SleepInhibitor>(nullptr);
    inhibitor->setHeld(true);
    inhibitor.reset();
    const QStringList calls = m_log.calls(); // no waiting: the release left before the destructor returned
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls.filter(kRelease).size(), 2);
}

// A pause that comes before the services answered still ends with nothing held.
void TestDesktopBus::answerAfterPauseIsReleased()
{
    SleepInhibitor inhibitor(nullptr);
    inhibitor.setHeld(true);
    inhibitor.setHeld(false); // the Inhibit answers are still on their way
    QTRY_COMPARE(m_log.calls().size(), 4);
    QCOMPARE(m_log.calls().filter(kRelease).size(), 2);
}

// Chapters of two books handed over together, ending in any order, some failing: one notice
// per book when its last chapter ends, none for a chapter on its own, nothing for addresses
// that were never handed over or end twice.
void TestDesktopBus::oneNoticePerBook_data()
{
    QTest::addColumn<QStringList>("events"); // q:<url>:<book>  f:<url> (finished)  x:<url> (failed)
    QTest::addColumn<QStringList>("notices");
    const QString a = QStringLiteral("q:http://h/1/%1.mp3:1");
    QTest::newRow("whole book") << QStringList{a.arg(1), a.arg(2), a.arg(3), QStringLiteral("f:http://h/1/2.mp3"),
                                               QStringLiteral("f:http://h/1/1.mp3"), QStringLiteral("f:http://h/1/3.mp3")}
                                << QStringList{QStringLiteral("Notify:Aurelo听书,aurelo-player,下载完成,《星辰传说》3集已下载,aurelo-player")};
    QTest::newRow("one failed")
        << QStringList{a.arg(1), a.arg(2), QStringLiteral("x:http://h/1/1.mp3"), QStringLiteral("x:http://h/1/1.mp3"),
                       QStringLiteral("f:http://h/1/2.mp3"), QStringLiteral("f:http://h/1/2.mp3")}
        << QStringList{QStringLiteral("Notify:Aurelo听书,aurelo-player,下载失败,《星辰传说》1集未能下载（共2集）,aurelo-player")};
    QTest::newRow("two books interleaved")
        << QStringList{a.arg(1), QStringLiteral("q:http://h/2/1.mp3:2"), a.arg(2), QStringLiteral("f:http://h/1/1.mp3"),
                       QStringLiteral("f:http://h/2/1.mp3"), QStringLiteral("f:http://h/9/9.mp3"),
                       QStringLiteral("f:http://h/1/2.mp3")}
        << QStringList{QStringLiteral("Notify:Aurelo听书,aurelo-player,下载完成,《剑影春秋》1集已下载,aurelo-player"),
                       QStringLiteral("Notify:Aurelo听书,aurelo-player,下载完成,《星辰传说》2集已下载,aurelo-player")};
    QTest::newRow("still running") << QStringList{a.arg(1), a.arg(2), QStringLiteral("f:http://h/1/1.mp3")}
                                   << QStringList();
}

void TestDesktopBus::oneNoticePerBook()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, notices);
    const QHash<QString, QString> titles{{QStringLiteral("1"), QStringLiteral("星辰传说")},
                                         {QStringLiteral("2"), QStringLiteral("剑影春秋")}};
    DownloadNotices downloads;
    DesktopNotifier notifier;
    connect(&downloads, &DownloadNotices::notice, &notifier, &DesktopNotifier::notify);
    for (const QString &event : events) {
        const QString url = event.section(QLatin1Char(':'), 1, 2);
        if (event.startsWith(QLatin1String("q:"))) {
            const QString book = event.section(QLatin1Char(':'), 3);
            downloads.queued(url, book, titles.value(book));
        } else if (event.startsWith(QLatin1String("f:"))) {
            downloads.finished(url);
        } else {
            downloads.failed(url);
        }
    }
    QTRY_COMPARE(m_log.calls(), notices);
    // Nothing further on its way: calls from one connection arrive in order, so once a later
    // call is in, every notice sent before it is too.
    SleepInhibitor barrier(nullptr);
    barrier.setHeld(true);
    QTRY_COMPARE(m_log.calls().size(), notices.size() + 2);
    QCOMPARE(m_log.calls().mid(0, notices.size()), notices);
}

QTEST_GUILESS_MAIN(TestDesktopBus)
#include "tst_desktopbus.moc"
