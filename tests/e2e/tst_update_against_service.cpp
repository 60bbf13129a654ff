#include "ServerHarness.h"
#include "UpdaterTestKit.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace UpdaterTestKit;

// A test installation folder (the real Update, a stand-in player) updated from the running
// stand-in service: the version text decides, the served archive is unpacked into the
// folder and removed, and the player is started again with "ok".
class TestUpdateAgainstService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void update_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("updates");
        QTest::newRow("older version") << "v1.06" << true;
        QTest::newRow("same version, other case") << "V1.07" << false;
    }

    void update()
    {
        QFETCH(QString, installed);
        QFETCH(bool, updates);

        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));

        QTemporaryDir install;
        const QString folder = install.path();
        QVERIFY(QFile::copy(qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/Update"),
                            folder + QStringLiteral("/Update")));
        QVERIFY(installPlayer(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/zhost"), server.siteBase().toUtf8() + "/update/"));

        QByteArray log;
        QCOMPARE(runUpdater(folder + QStringLiteral("/Update"), folder, {installed}, &log, 60000), 0);
        QCOMPARE(waitForPlayer(folder), QByteArray("installed\n1\nok\n"));
        QCOMPARE(QFile::exists(folder + QStringLiteral("/update/notes.txt")), updates);
        // Only the installation's own files and what the archive brought remain: the
        // archive and the unpacking folder are gone.
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.removeAll(QStringLiteral("version.txt"));
        QStringList expected{QStringLiteral("AureloPlayer"), QStringLiteral("Update"), QStringLiteral("player-args.txt"),
                             QStringLiteral("zhost")};
        if (updates)
            expected << QStringLiteral("update");
        left.sort();
        expected.sort();
        QVERIFY2(left == expected, qPrintable(left.join(QLatin1Char(' ')) + QStringLiteral("\n") + log));
        QCOMPARE(server.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdateAgainstService)
#include "tst_update_against_service.moc"
