/*
 * Drives UpdateWidget inside the test process against an HttpFixture, with a temporary
 * installation folder made the current directory and MessageBoxHelper recording each box and
 * answering Ok. A test serves "version.txt" and optionally an archive, possibly with a chosen
 * fault, waits for the widget's finished signal through run, then checks what the player script
 * recorded, which boxes appeared, which targets were requested, and which files the folder holds.
 * init and cleanup rebuild the folder, server and message-box record for every test and restore
 * the starting directory.
 */
#include "HttpFixture.h"
#include "MessageBoxHelper.h"
#include "UpdateWidget.h"
#include "UpdaterTestKit.h"
#include "ZipUnpacker.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace UpdaterTestKit;

namespace {

// Selects how a served reply misbehaves; the data tables carry it as an int.
enum Fault { None, NotFound, Drop, Stall, Cut };

// None keeps the given body; NotFound replaces it with a 404 and a short body; Cut sends a
// 4000-byte body with cutAfterBytes set to 10; Drop and Stall only set their flags.
HttpFixture::Reply reply(const QByteArray &body, int fault)
{
    HttpFixture::Reply r;
    r.body = body;
    switch (fault) {
    case NotFound: r.status = 404; r.body = "not found"; break;
    case Drop: r.dropAtOnce = true; break;
    case Stall: r.stall = true; break;
    case Cut: r.body = QByteArray(4000, 'x'); r.cutAfterBytes = 10; break;
    default: break;
    }
    return r;
}

// Tag "installed", argument count 1, argument "ok".
const QByteArray kInstalledPlayer = "installed\n1\nok\n";

} // namespace

class TestUpdateWidget : public QObject
{
    Q_OBJECT

    QString m_startDir;
    // Holds "install" and, in the zip-slip test, an "outside" sibling that must stay untouched.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_install; // the installation folder, current directory during each test
    std::unique_ptr<HttpFixture> m_server;
    QString m_prefix; // the update server prefix, "<base>/upd/"

    // Runs the updater's flow until it reports its end; null when it does not end.
    std::unique_ptr<UpdateWidget> run(const QString &version = QStringLiteral("v1.07"), QString prefix = {})
    {
        auto widget = std::make_unique<UpdateWidget>(version, prefix.isNull() ? m_prefix : prefix, 1500);
        QSignalSpy ended(widget.get(), &UpdateWidget::finished);
        if (!ended.wait(20000))
            return nullptr;
        return widget;
    }

    void serve(const QByteArray &file, const HttpFixture::Reply &r)
    {
        // Percent-encodes the name so the route equals the target the widget requests; for example
        // "更新 包.zip" is registered as its escaped UTF-8 bytes with the space as "%20".
        m_server->route("/upd/" + QUrl::toPercentEncoding(QString::fromUtf8(file)), r);
    }

    // Targets in the order the server received them.
    QList<QByteArray> requestedTargets() const
    {
        QList<QByteArray> targets;
        for (const auto &request : m_server->requests())
            targets << request.target;
        return targets;
    }

private Q_SLOTS:
    void initTestCase() { m_startDir = QDir::currentPath(); }

    void init()
    {
        // Returns to the starting folder first, so the new root is never created inside the
        // previous test's folder.
        QDir::setCurrent(m_startDir);
        m_root = std::make_unique<QTemporaryDir>(m_startDir + QStringLiteral("/case-XXXXXX"));
        QVERIFY(QDir().mkpath(m_root->filePath("install")));
        // The widget works relative to the current directory, which is why files such as
        // "version.txt" are later read by bare name.
        QVERIFY(QDir::setCurrent(m_root->filePath("install")));
        m_install = QDir::currentPath();
        QVERIFY(installPlayer(m_install));
        m_server = std::make_unique<HttpFixture>();
        m_prefix = m_server->baseUrl() + QStringLiteral("/upd/");
        MessageBoxHelper::reset();
        // Answering Ok by default means no box waits for input.
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
    }

    void cleanup()
    {
        m_server.reset();
        MessageBoxHelper::reset();
        // Leaves the folder before the root is deleted, because the root contains the current
        // directory.
        QDir::setCurrent(m_startDir);
        m_root.reset();
    }

    void window()
    {
        UpdateWidget widget(QStringLiteral("v1.07"), m_prefix);
        QVERIFY(widget.windowFlags().testFlag(Qt::SplashScreen));
        QVERIFY(widget.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(widget.size(), QSize(209, 40));
        QCOMPARE(widget.windowTitle(), QStringLiteral("自动更新"));
        auto *label = widget.findChild<QLabel *>(QStringLiteral("label"));
        QVERIFY(label);
        QCOMPARE(label->geometry(), QRect(30, 10, 151, 21));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QCOMPARE(label->text(), QStringLiteral("检查更新..."));
    }

    void sameVersionStartsPlayer_data()
    {
        QTest::addColumn<QByteArray>("versionFile");
        // Neither letter case nor a "\r\n" line end makes the version count as new.
        QTest::newRow("other letter case") << QByteArray("V1.07\npkg.zip");
        QTest::newRow("windows line ends") << QByteArray("v1.07\r\npkg.zip");
    }
    void sameVersionStartsPlayer()
    {
        QFETCH(QByteArray, versionFile);
        serve("version.txt", reply(versionFile, None));
        serve("pkg.zip", reply(zipBytes({{"a.txt", "a"}}), None));
        auto widget = run();
        QVERIFY(widget);
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        // Only the version file is requested; the archive route is never used.
        QCOMPARE(requestedTargets(), QList<QByteArray>{"/upd/version.txt"});
        QCOMPARE(m_server->requests().first().method, QByteArray("GET"));
        QVERIFY(MessageBoxHelper::shown().isEmpty());
        // The downloaded version file stays byte for byte.
        QCOMPARE(readFile("version.txt"), versionFile); // left in place
        QVERIFY(!QFile::exists("a.txt"));
        QCOMPARE(widget->labelText(), QStringLiteral("检查更新..."));
    }

    void olderVersionInstalls_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("plain name") << "pkg.zip";
        QTest::newRow("chinese name with a space") << "更新 包.zip";
        QTest::newRow("back-quote") << "pkg`1.zip";
        QTest::newRow("escape-like text") << "pkg%20v2.zip";
        QTest::newRow("plus, hash and question mark") << "a+b#c?.zip";
    }
    void olderVersionInstalls()
    {
        QFETCH(QString, archive);
        QVERIFY(writeFile("readme.txt", "old"));
        serve("version.txt", reply("v1.06\n" + archive.toUtf8(), None));
        // The archive adds "data/" and overwrites the existing "readme.txt".
        serve(archive.toUtf8(), reply(zipBytes({{"data/", ""}, {"data/a.txt", "alpha"}, {"readme.txt", "new"}}), None));

        auto widget = run();
        QVERIFY(widget);
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        QVERIFY(MessageBoxHelper::shown().isEmpty());
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(widget->archiveName(), archive);
        QCOMPARE(widget->labelText(), QStringLiteral("正在更新 ... ..."));
        const QString t = m_install + "/";
        // Paths are absolute, in archive order, and folder entries keep their trailing slash.
        QCOMPARE(widget->unpackedFiles(), (QStringList{t + "data/", t + "data/a.txt", t + "readme.txt"}));
        const QStringList files = snapshot(m_install).keys();
        QCOMPARE(files, (QStringList{"AureloPlayer", "data", "data/a.txt", "player-args.txt", "readme.txt",
                                     "version.txt"})); // the archive is gone
        QCOMPARE(readFile("data/a.txt"), QByteArray("alpha"));
        QCOMPARE(readFile("readme.txt"), QByteArray("new"));
    }

    void failuresStillStartPlayer_data()
    {
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<int>("versionFault");
        QTest::addColumn<int>("archiveFault");
        QTest::addColumn<QByteArray>("archiveBody");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // %1 is the server prefix
        QTest::addColumn<bool>("archiveRequested");

        const QByteArray update = "v1.06\npkg.zip";
        const QByteArray zip = zipBytes({{"a.txt", "a"}});
        // Both texts end with the full address; %1 is filled with the prefix at comparison time.
        const QString versionFailed = QStringLiteral("获取新版本信息失败！%1version.txt");
        const QString archiveFailed = QStringLiteral("下载文件失败！%1pkg.zip");
        QTest::newRow("version file not found") << update << int(NotFound) << int(None) << zip << "错误" << versionFailed << false;
        QTest::newRow("version connection dropped") << update << int(Drop) << int(None) << zip << "错误" << versionFailed << false;
        QTest::newRow("version server stalls") << update << int(Stall) << int(None) << zip << "错误" << versionFailed << false;
        // An empty version file gets its own message and no archive request.
        QTest::newRow("empty version file") << QByteArray() << int(None) << int(None) << zip << "错误" << "文件为空！" << false;
        QTest::newRow("archive not found") << update << int(None) << int(NotFound) << zip << "错误" << archiveFailed << true;
        QTest::newRow("archive cut short") << update << int(None) << int(Cut) << zip << "错误" << archiveFailed << true;
        QTest::newRow("archive server stalls") << update << int(None) << int(Stall) << zip << "错误" << archiveFailed << true;
        // A body that does not open as a ZIP is reported under a different title from the download
        // failures.
        QTest::newRow("not a zip") << update << int(None) << int(None) << QByteArray("<html>oops</html>") << "提示"
                                   << "打开更新包出错！" << true;
        // Names that fail the plain-name check, the name "version.txt", and an empty name are
        // refused before any archive request and are reported with the download-failed text.
        QTest::newRow("archive name climbs out") << QByteArray("v1.06\n../pkg.zip") << int(None) << int(None) << zip
                                                 << "错误" << "下载文件失败！%1../pkg.zip" << false;
        QTest::newRow("archive name in a folder") << QByteArray("v1.06\nsub/pkg.zip") << int(None) << int(None) << zip
                                                  << "错误" << "下载文件失败！%1sub/pkg.zip" << false;
        QTest::newRow("archive name backslash") << QByteArray("v1.06\n..\\pkg.zip") << int(None) << int(None) << zip
                                                << "错误" << "下载文件失败！%1..\\pkg.zip" << false;
        QTest::newRow("archive name is the version file") << QByteArray("v1.06\nversion.txt") << int(None)
                                                          << int(None) << zip << "错误" << "下载文件失败！%1version.txt"
                                                          << false;
        QTest::newRow("no archive name") << QByteArray("v1.06\n") << int(None) << int(None) << zip << "错误"
                                         << "下载文件失败！%1" << false;
    }
    void failuresStillStartPlayer()
    {
        QFETCH(QByteArray, versionFile);
        QFETCH(int, versionFault);
        QFETCH(int, archiveFault);
        QFETCH(QByteArray, archiveBody);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, archiveRequested);
        serve("version.txt", reply(versionFile, versionFault));
        serve("pkg.zip", reply(archiveBody, archiveFault));
        // The served archive also holds "a.txt", so this file proves that nothing was unpacked.
        QVERIFY(writeFile("a.txt", "installed a"));

        QVERIFY(run());
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        const auto shown = MessageBoxHelper::shown();
        // Each row shows exactly one box, of the Information kind.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, MessageBoxHelper::Kind::Information);
        QCOMPARE(shown[0].title, title);
        QCOMPARE(shown[0].text, text.arg(m_prefix));
        QVERIFY(requestedTargets().contains("/upd/version.txt"));
        QCOMPARE(requestedTargets().contains("/upd/pkg.zip"), archiveRequested);
        QCOMPARE(readFile("a.txt"), QByteArray("installed a"));
        // Only these four files may remain: the archive is gone and no entry was written.
        for (const QString &file : snapshot(m_install).keys())
            QVERIFY2(QStringList({"AureloPlayer", "a.txt", "player-args.txt", "version.txt"}).contains(file),
                     qPrintable(file));
    }

    // An archive that would unpack to an absurd size: a clear message, nothing installed,
    // the player started.
    void absurdArchiveIsRefused()
    {
        const quint64 bound = ZipUnpacker::maxUnpackedBytes();
        // Lowers the global limit to 1 MiB (1 << 20 = 1048576 bytes), while "big.bin" is 2 MiB of
        // zeros (2 << 20), so the archive's unpacked size exceeds it.
        ZipUnpacker::setMaxUnpackedBytes(1 << 20);
        QVERIFY(writeFile("a.txt", "installed a"));
        serve("version.txt", reply("v1.06\npkg.zip", None));
        serve("pkg.zip", reply(zipBytes({{"a.txt", "new"}, {"big.bin", QByteArray(2 << 20, '\0')}}), None));
        const bool ended = bool(run());
        // Restored before QVERIFY, because a failing check returns at once and would leave the
        // lowered limit in place for later tests.
        ZipUnpacker::setMaxUnpackedBytes(bound);
        QVERIFY(ended);
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        const auto shown = MessageBoxHelper::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("提示"));
        QCOMPARE(shown[0].text, QStringLiteral("更新包解压后过大，未安装更新"));
        // "a.txt" precedes "big.bin" in the archive yet stays unchanged, so the size is refused
        // before any entry is written.
        QCOMPARE(readFile("a.txt"), QByteArray("installed a"));
        QVERIFY(!QFile::exists("big.bin"));
    }

    void unreachableServer()
    {
        QTcpServer probe;
        // Takes a free local port and closes it, so the prefix points at a port where nothing
        // listens.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString prefix = QStringLiteral("http://127.0.0.1:%1/upd/").arg(probe.serverPort());
        probe.close();
        QVERIFY(run(QStringLiteral("v1.07"), prefix));
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        QCOMPARE(MessageBoxHelper::shown().size(), 1);
        QCOMPARE(MessageBoxHelper::shown()[0].text, "获取新版本信息失败！" + prefix + "version.txt");
    }

    void zipSlipWritesNothing_data()
    {
        QTest::addColumn<QString>("badName");
        QTest::newRow("parent") << "../outside/evil.txt";
        QTest::newRow("backslash") << "..\\outside\\evil.txt";
        QTest::newRow("absolute") << "<root>/outside/evil.txt";
    }
    void zipSlipWritesNothing()
    {
        QFETCH(QString, badName);
        // The "absolute" row becomes an absolute path into the test root.
        badName.replace("<root>", m_root->path());
        QVERIFY(QDir().mkpath(m_root->filePath("outside")));
        QVERIFY(writeFile("readme.txt", "old"));
        serve("version.txt", reply("v1.06\npkg.zip", None));
        // Valid entries come before the bad one, yet the comparison below expects "readme.txt"
        // still to read "old".
        serve("pkg.zip", reply(zipBytes({{"readme.txt", "new"}, {"data/", ""}, {badName, "evil"}}), None));
        auto before = snapshot(m_root->path());

        QVERIFY(run());
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        const auto shown = MessageBoxHelper::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("提示"));
        // The message names the installation path, a slash, and the entry name exactly as stored.
        QCOMPARE(shown[0].text, "解压文件出错" + m_install + "/" + badName);
        auto after = snapshot(m_root->path());
        // remove must find both files, and these two are the only differences allowed against the
        // earlier snapshot.
        QVERIFY(after.remove("install/version.txt"));
        QVERIFY(after.remove("install/player-args.txt"));
        QCOMPARE(after, before); // nothing outside, installation unchanged, archive deleted
    }

    void downloadThatCannotBeStored()
    {
        // A folder named "version.txt" blocks storing the download, and the message names the
        // local file.
        QVERIFY(writeFile("version.txt/in-the-way", "x"));
        serve("version.txt", reply("v1.06\npkg.zip", None));
        QVERIFY(run());
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        QCOMPARE(MessageBoxHelper::shown().size(), 1);
        QCOMPARE(MessageBoxHelper::shown()[0].text, QStringLiteral("打开文件失败！version.txt"));
    }

    // The archive name is taken as stored, line feed included; the address escapes it, so the
    // download is stored under another name and nothing is installed.
    void archiveNameWithLineEndIsNotInstalled()
    {
        serve("version.txt", reply("v1.06\npkg.zip\nignored", None));
        // Registered directly with the escaped target, because serve would escape the "%" again.
        m_server->route("/upd/pkg.zip%0A", reply(zipBytes({{"a.txt", "a"}}), None));
        QVERIFY(run());
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        // The download stored as "pkg.zip%0A" is neither unpacked nor reported.
        QVERIFY(MessageBoxHelper::shown().isEmpty());
        QCOMPARE(requestedTargets(), (QList<QByteArray>{"/upd/version.txt", "/upd/pkg.zip%0A"}));
        QVERIFY(QFile::exists("pkg.zip%0A"));
        QVERIFY(!QFile::exists("a.txt"));
    }

    void emptyVersionStartsPlayerAtOnce()
    {
        // A null version string makes no request and starts the player straight away.
        QVERIFY(run(QString()));
        QCOMPARE(waitForPlayer(m_install), kInstalledPlayer);
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(MessageBoxHelper::shown().isEmpty());
    }

    void missingPlayerIsReported()
    {
        // With the player removed, nothing can record a start, so only the box is checked.
        QVERIFY(QFile::remove("AureloPlayer"));
        serve("version.txt", reply("v1.07\npkg.zip", None));
        QVERIFY(run());
        QCOMPARE(MessageBoxHelper::shown().size(), 1);
        QCOMPARE(MessageBoxHelper::shown()[0].title, QStringLiteral("提示"));
        QCOMPARE(MessageBoxHelper::shown()[0].text, QStringLiteral("主程序不存在AureloPlayer"));
    }
};

QTEST_MAIN(TestUpdateWidget)
#include "tst_updatewidget.moc"
