/*
 * Runs the built Update program as a child process in a fresh installation folder that holds the
 * player script, a "zhost" file with the HTTP fixture's address prefix, and a served
 * "/upd/version.txt". Each test adjusts that setup, calls runUpdate, then checks the exit code,
 * what the player script recorded, how many requests the server saw, and the "messagebox:" lines
 * the program printed to standard error. init builds a new folder and server for every test, and
 * cleanup tears down the server before removing the folder.
 */
#include "HttpFixture.h"
#include "UpdaterTestKit.h"

#include <QTemporaryDir>
#include <QTest>

using namespace UpdaterTestKit;

// Runs the real Update program in a test installation folder, with every message box
// answered at once and written to standard error.
class TestUpdateProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_install;
    std::unique_ptr<HttpFixture> m_server;
    // Filled by runUpdater only when the process ends in time; after a timeout it still holds the
    // previous run's output.
    QByteArray m_stderr;

    // Takes the program from the folder named by AURELO_TEST_BIN_DIR and allows 30 s; returns -1
    // on a crash or timeout.
    int runUpdate(const QStringList &arguments)
    {
        return runUpdater(qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/Update"),
                          m_install->path(), arguments, &m_stderr, 30000);
    }

    QString path(const QString &name) const { return m_install->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_install = std::make_unique<QTemporaryDir>(QDir::currentPath() + QStringLiteral("/install-XXXXXX"));
        QVERIFY(installPlayer(m_install->path()));
        m_server = std::make_unique<HttpFixture>();
        // The prefix ends in "/upd/" with no line feed; the program appends file names to it,
        // giving "<base>/upd/version.txt".
        QVERIFY(writeFile(path("zhost"), (m_server->baseUrl() + QStringLiteral("/upd/")).toUtf8()));
        HttpFixture::Reply version;
        // The first line is the server version and the second is the archive name; "v1.07" equals
        // the argument most tests pass, so no archive is fetched.
        version.body = "v1.07\npkg.zip";
        m_server->route("/upd/version.txt", version);
    }

    void cleanup()
    {
        m_server.reset();
        m_install.reset();
    }

    void withoutArgumentDoesNothing()
    {
        QCOMPARE(runUpdate({}), 0);
        QTest::qWait(300); // a player would have been started before the exit
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!QFile::exists(path("player-args.txt")));
        QVERIFY(m_stderr.isEmpty());
    }

    void unusableServerPrefixFile_data()
    {
        QTest::addColumn<int>("form"); // 0 missing, 1 empty, 2 a folder (exists, does not open)
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << 0 << "messagebox: [错误] zhost文件不存在或文件为空";
        QTest::newRow("empty") << 1 << "messagebox: [错误] zhost文件不存在或文件为空";
        QTest::newRow("does not open") << 2 << "messagebox: [错误] 打开zhost文件失败";
    }
    void unusableServerPrefixFile()
    {
        QFETCH(int, form);
        QFETCH(QString, message);
        // Removes the file init wrote; form 2 then creates a folder named "zhost", so the path
        // exists but cannot be read as a file.
        QVERIFY(QFile::remove(path("zhost")));
        if (form == 1)
            QVERIFY(writeFile(path("zhost"), ""));
        if (form == 2)
            QVERIFY(writeFile(path("zhost/inside"), "x"));
        QCOMPARE(runUpdate({"v1.07"}), 0);
        QVERIFY2(QString::fromUtf8(m_stderr).contains(message), m_stderr.constData());
        QTest::qWait(300);
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!QFile::exists(path("player-args.txt")));
    }

    // A whole update: the archive brings a new player, which is the one started afterwards.
    void updatesAndStartsTheNewPlayer()
    {
        HttpFixture::Reply version;
        // "v1.08" differs from the "v1.07" argument, so the archive is downloaded and unpacked.
        version.body = "v1.08\nAurelo1.08.zip";
        m_server->route("/upd/version.txt", version);
        HttpFixture::Reply archive;
        archive.contentType = "application/zip";
        // The archive replaces the player with a script tagged "updated", so the recorded tag
        // shows which player was started.
        archive.body = zipBytes({{"AureloPlayer", playerScript("updated"), kExecutable},
                                 {"skin/", ""},
                                 {"skin/2.png", "png"}});
        m_server->route("/upd/Aurelo1.08.zip", archive);

        QCOMPARE(runUpdate({"v1.07"}), 0);
        // The recorded lines are the tag, the argument count 1, and the single argument "ok".
        QCOMPARE(waitForPlayer(m_install->path()), QByteArray("updated\n1\nok\n"));
        QVERIFY2(!m_stderr.contains("messagebox:"), m_stderr.constData());
        QCOMPARE(readFile(path("skin/2.png")), QByteArray("png"));
        QVERIFY(!QFile::exists(path("Aurelo1.08.zip")));
        QCOMPARE(m_server->requestCount(), 2);
    }

    // Every byte of "zhost" is part of the prefix, a final line feed too: the addresses carry it.
    void prefixKeepsItsLineFeed()
    {
        // The trailing line feed becomes "%0A" in the request target; no route matches it, so an
        // error box is printed, yet the installed player still starts.
        QVERIFY(writeFile(path("zhost"), (m_server->baseUrl() + QStringLiteral("/upd/\n")).toUtf8()));
        QCOMPARE(runUpdate({"v1.07"}), 0);
        QCOMPARE(waitForPlayer(m_install->path()), QByteArray("installed\n1\nok\n"));
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->requests().first().target, QByteArray("/upd/%0Aversion.txt"));
        QVERIFY(m_stderr.contains("messagebox: [错误]"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateProgram)
#include "tst_updateprogram.moc"
