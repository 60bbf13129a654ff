/*
 * Tests the shared-memory handshake of InstanceChannel by opening two channels on one key inside
 * one process: the first plays the running instance and the second a later start. Each test gets a
 * fresh key built from the process id and a counter, so segments left by earlier rounds or by
 * another run do not collide. segmentBytes attaches a separate read-only QSharedMemory to the same
 * key and copies the leading bytes under the segment lock. That lets the tests check the marker
 * byte directly: "1" after a send, "0" once the message is taken.
 */
#include "InstanceChannel.h"

#include <QCoreApplication>
#include <QSharedMemory>
#include <QTest>
#include <memory>

// The shared segment protocol between a running player and a later start, in one process:
// two channels of the same key behave like the two instances.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

    QString key;
    std::unique_ptr<InstanceChannel> first;
    std::unique_ptr<InstanceChannel> second;

    // Returns an empty array when the segment cannot be attached. It copies at most the segment's
    // size even when n is larger, so a comparison against "0" fails instead of reading past the
    // end.
    QByteArray segmentBytes(int n)
    {
        QSharedMemory peek(key);
        if (!peek.attach(QSharedMemory::ReadOnly))
            return {};
        peek.lock();
        const QByteArray bytes(static_cast<const char *>(peek.constData()), qMin(n, int(peek.size())));
        peek.unlock();
        return bytes;
    }

private slots:
    void init()
    {
        // The static counter makes each test's key unique within the run, and the pid keeps two
        // concurrent runs apart.
        static int round = 0;
        key = QStringLiteral("aurelo-test-channel-%1-%2").arg(QCoreApplication::applicationPid()).arg(++round);
        first = std::make_unique<InstanceChannel>(key);
        second = std::make_unique<InstanceChannel>(key);
    }

    void cleanup()
    {
        // The later channel goes first, before the owner of the segment.
        second.reset();
        first.reset();
    }

    void firstOwnsLaterAttaches()
    {
        QVERIFY(first->isOwner());
        QVERIFY(!first->isRunning());
        QVERIFY(second->isRunning());
        QVERIFY(!second->isOwner());
        QVERIFY(!first->sendMessage(QStringLiteral("x"))); // nobody else to talk to
        QCOMPARE(segmentBytes(1), QByteArray("0"));
        QVERIFY(!first->takeMessage());
    }

    void messageCrosses_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("link") << QStringLiteral("aurelo://12345/");
        QTest::newRow("chinese") << QStringLiteral("aurelo://听书/7/");
        QTest::newRow("empty") << QString();
    }

    void messageCrosses()
    {
        QFETCH(QString, message);
        QVERIFY(second->sendMessage(message));
        QCOMPARE(segmentBytes(1), QByteArray("1"));
        const auto received = first->takeMessage();
        QVERIFY(received);
        QCOMPARE(*received, message);
        // Handled: the marker is back to "0" and the next poll finds nothing.
        QCOMPARE(segmentBytes(1), QByteArray("0"));
        QVERIFY(!first->takeMessage());
    }

    void laterMessageOverwritesShorterWins()
    {
        QVERIFY(second->sendMessage(QStringLiteral("aurelo://1234567890/")));
        QVERIFY(second->sendMessage(QStringLiteral("aurelo://42/")));
        QCOMPARE(first->takeMessage().value_or(QString()), QStringLiteral("aurelo://42/"));
    }

    void overlongMessageIsCut()
    {
        // The text is kCapacity + 100 characters long. The check expects only the first kCapacity
        // - 1 of them back.
        const QString longText(InstanceChannel::kCapacity + 100, QLatin1Char('a'));
        QVERIFY(second->sendMessage(longText));
        QCOMPARE(first->takeMessage().value_or(QString()), longText.left(InstanceChannel::kCapacity - 1));
    }

    void ownerGoneNextStartOwns()
    {
        // With both channels gone, nothing holds the segment, so a new channel on the same key
        // must become its owner again.
        second.reset();
        first.reset();
        InstanceChannel next(key);
        QVERIFY(next.isOwner());
        QVERIFY(!next.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
