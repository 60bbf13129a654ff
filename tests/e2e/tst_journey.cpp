#include "Globals.h"
#include "JourneyDriver.h"
#include "ListFavorite.h"
#include "ListHistory.h"
#include "MainWindow.h"
#include "MainWindowForm.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "ServerHarness.h"
#include "TestAuthority.h"
#include "VLCPlayer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <signal.h>

// A listener's whole journey with the real player's window against the running stand-in
// service. The outer test starts the service and runs the player twice as child processes
// of this program in one installation folder: the first run browses, plays, signs in and
// downloads, and leaves a queue unfinished (the service is paused while it fills); the
// second run is the restart that resumes the history and finishes the queue.

namespace {

const char *kPhase = "AURELO_JOURNEY_PHASE";

bool wasShown(const QString &text)
{
    for (const MessageBoxHelper::Shown &box : MessageBoxHelper::shown())
        if (box.text.contains(text))
            return true;
    return false;
}

// The window of one run of the player, in the current (installation) folder.
std::unique_ptr<MainWindow> openWindow()
{
    g_programDir = QDir::currentPath();
    MainWindow::setCreatesDesktopShortcut(false);
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Yes);
    std::unique_ptr<MainWindow> window(MainWindow::instance());
    window->show();
    return window;
}

} // namespace

// The first run: start, browse, play, sign in, download, and leave a queue behind.
class JourneyFirstRun : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWindow> window;

private slots:
    void initTestCase() { window = openWindow(); }

    void journey()
    {
        JourneyDriver user(window.get());
        QVERIFY2(user.catalogueShown(), qPrintable(user.error()));
        QVERIFY2(user.openCategory(60), qPrintable(user.error()));
        QCOMPARE(user.gridRows(), 60);
        QVERIFY2(user.openBook(0), qPrintable(user.error()));
        QVERIFY2(user.playSelected(2), qPrintable(user.error()));
        QVERIFY(!user.playTitle().isEmpty());
        QVERIFY(user.playLength() > 0);
        QCOMPARE(ListHistory::instance()->tree()->topLevelItemCount(), 1);

        QVERIFY2(user.signIn(QStringLiteral("demo"), QStringLiteral("demo123")), qPrintable(user.error()));
        QVERIFY(wasShown(QStringLiteral("登陆成功!")));
        QVERIFY2(user.showUserTab(), qPrintable(user.error()));
        // The favourites arrive from the marked books.
        QVERIFY2(user.waitFor([] { return ListFavorite::instance()->tree()->topLevelItemCount() > 0; }, 15000,
                              QStringLiteral("the favourites list")),
                 qPrintable(user.error()));

        const int chapters = user.chapterCount();
        QVERIFY2(user.downloadAll(), qPrintable(user.error()));
        QCOMPARE(user.finishedDownloads(), chapters);
        QVERIFY2(user.localListOffers(chapters), qPrintable(user.error()));

        // Previous/next act on the list shown in the switcher: a favourite chapter played,
        // then the history again; with the favourites shown, next moves the favourites on
        // although the history is the list that plays.
        ListFavorite *favourites = ListFavorite::instance();
        ListHistory *history = ListHistory::instance();
        favourites->itemDoubleClicked(favourites->playOrder().value(0), 0);
        QVERIFY(user.waitFor([&] { return favourites->engine()->state() == VLCPlayer::Playing; }, 10000,
                             QStringLiteral("a favourite chapter to play")));
        history->itemDoubleClicked(history->playOrder().value(0), 0);
        QVERIFY(user.waitFor([&] { return history->engine()->state() == VLCPlayer::Playing; }, 10000,
                             QStringLiteral("the history to play again")));
        window->form()->favoriteBtn->click();
        QCOMPARE(window->currentPlayList(), 1);
        window->nextPlay();
        QVERIFY(user.waitFor([&] { return favourites->engine()->state() == VLCPlayer::Playing; }, 10000,
                             QStringLiteral("the favourites' next chapter to play")));
        QCOMPARE(favourites->currentChapterIndex(), 1);
        window->form()->historyBtn->click();

        // The login button while signed in, answered No: the name is repeated, no dialog.
        MessageBoxHelper::presetAnswers({QMessageBox::No});
        window->form()->loginBtn->click();
        QVERIFY(wasShown(QStringLiteral("您已登陆账号demo")));
        QVERIFY(!window->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->window()->isVisible());

        // A link forwarded by a second start: its album starts in the play history.
        window->slot_MessageAvailable(QStringLiteral("aurelo://3/"));
        QVERIFY2(user.waitFor(
                     [&] {
                         QTreeWidget *tree = history->tree();
                         for (int i = 0; i < tree->topLevelItemCount(); ++i)
                             if (tree->topLevelItem(i)->data(0, PlayListBase::AddressRole).toString() == "3")
                                 return history->engine()->state() == VLCPlayer::Playing;
                         return false;
                     },
                     15000, QStringLiteral("album 3 playing in the history")),
                 qPrintable(user.error()));
        // An album whose first chapter has no usable address plays nothing and says so.
        window->slotGetAlbum(QStringLiteral("<NewDataSet><Table><id>9</id><title>坏</title>"
                                            "<path>第一章,ftp://elsewhere/1.mp3</path></Table></NewDataSet>"),
                             false, {});
        QVERIFY(wasShown(QStringLiteral("加载播放，播放路径不正确！")));

        // A second book's whole download, with the service paused once the purchase went
        // through: the queue fills and cannot finish in this run.
        window->form()->btn_tab_online->click();
        QTest::qWait(400);
        QVERIFY2(user.openCategory(60) && user.openBook(1), qPrintable(user.error()));
        MessageBoxHelper::reset();
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Yes);
        auto *downAll = window->findChild<QPushButton *>(QStringLiteral("downAllBtn"));
        QVERIFY(downAll);
        downAll->click();
        QVERIFY2(user.waitFor([] { return wasShown(QStringLiteral("即将开始下载！")); }, 15000,
                              QStringLiteral("the purchase")),
                 qPrintable(user.error()));
        ::kill(qEnvironmentVariableIntValue("AURELO_JOURNEY_SERVER_PID"), SIGSTOP);
        QVERIFY2(user.waitFor([&] { return user.queuedDownloads() >= 2; }, 10000, QStringLiteral("a queue of two")),
                 qPrintable(user.error()));
    }
};

// The restart: the history resumes, the unfinished queue is restored and finishes.
class JourneyRestart : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWindow> window;

private slots:
    void initTestCase() { window = openWindow(); }

    void restart()
    {
        JourneyDriver user(window.get());
        const int finished = qEnvironmentVariableIntValue("AURELO_JOURNEY_FINISHED");
        QVERIFY(finished > 0);
        QCOMPARE(user.finishedDownloads(), finished); // the finished list is there at once
        QVERIFY2(user.waitFor([] { return ListHistory::instance()->tree()->topLevelItemCount() >= 1; }, 5000,
                              QStringLiteral("the play history to be read")),
                 qPrintable(user.error()));
        QVERIFY2(user.waitFor([&] { return user.playTitle() != QStringLiteral("未播放") && user.playLength() > 0; },
                              15000, QStringLiteral("the history to resume")),
                 qPrintable(user.error()));
        QVERIFY2(user.waitFor([&] { return user.queuedDownloads() > 0 || user.finishedDownloads() > finished; },
                              10000, QStringLiteral("the queue to be restored")),
                 qPrintable(user.error()));
        QVERIFY2(user.waitFor([&] { return user.queuedDownloads() == 0; }, 60000, QStringLiteral("the queue to finish")),
                 qPrintable(user.error()));
        QVERIFY(user.finishedDownloads() > finished);
        QVERIFY2(user.localListOffers(user.finishedDownloads()), qPrintable(user.error()));
    }
};

// The journey over encrypted connections: every party on https, the stand-in's certificate
// from an authority made for the test and named by AURELO_CA_FILE.
class JourneyTls : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWindow> window;

private slots:
    void initTestCase() { window = openWindow(); }

    void journey()
    {
        JourneyDriver user(window.get());
        QVERIFY2(user.catalogueShown(), qPrintable(user.error()));
        QVERIFY2(user.openCategory(60), qPrintable(user.error()));
        QVERIFY2(user.openBook(0), qPrintable(user.error()));
        QVERIFY2(user.playSelected(2), qPrintable(user.error()));
        QVERIFY(user.playLength() > 0);
        QVERIFY2(user.signIn(QStringLiteral("demo"), QStringLiteral("demo123")), qPrintable(user.error()));
        QVERIFY(wasShown(QStringLiteral("登陆成功!")));
        const int chapters = user.chapterCount();
        QVERIFY2(user.downloadAll(), qPrintable(user.error()));
        QCOMPARE(user.finishedDownloads(), chapters);
    }
};

// Runs both runs against one stand-in service in one installation folder.
class TestJourney : public QObject
{
    Q_OBJECT

    // Runs this program as one run of the player; returns its exit code.
    int runPlayer(const QString &phase, const QProcessEnvironment &env, const QString &folder, QByteArray *log)
    {
        QProcess player;
        QProcessEnvironment phaseEnv = env;
        phaseEnv.insert(QString::fromLatin1(kPhase), phase);
        player.setProcessEnvironment(phaseEnv);
        player.setWorkingDirectory(folder);
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(QCoreApplication::applicationFilePath(), {});
        if (!player.waitForFinished(240000))
            player.kill();
        player.waitForFinished();
        *log = player.readAll();
        return player.exitStatus() == QProcess::NormalExit ? player.exitCode() : -1;
    }

private slots:
    void journey()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QTemporaryDir install;
        QVERIFY(QDir(install.path()).mkpath(QStringLiteral("skin")));
        QVERIFY(QFile::copy(qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/skin/2.png"),
                            install.path() + QStringLiteral("/skin/2.png")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AURELO_SITE_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_ACCOUNT_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_CATALOGUE_URL"), server.soapEndpoint());
        env.insert(QStringLiteral("AURELO_VLC_ARGS"), QStringLiteral("--aout=adummy --quiet"));
        env.insert(QStringLiteral("AURELO_JOURNEY_SERVER_PID"), QString::number(server.processId()));

        QByteArray log;
        const int first = runPlayer(QStringLiteral("first"), env, install.path(), &log);
        ::kill(server.processId(), SIGCONT);
        QVERIFY2(first == 0, log.constData());

        // What the first run left: finished records and queue records.
        QFile finished(install.path() + QStringLiteral("/ZRRecord/downloaded.dat"));
        QVERIFY(finished.open(QIODevice::ReadOnly));
        const auto lines = [](QFile &file) { return file.readAll().trimmed().split('\n').size(); };
        const int finishedLines = lines(finished);
        QFile queue(install.path() + QStringLiteral("/ZRRecord/downloading.dat"));
        QVERIFY(queue.open(QIODevice::ReadOnly));
        QVERIFY2(lines(queue) >= 2, "the first run left no unfinished queue");

        env.insert(QStringLiteral("AURELO_JOURNEY_FINISHED"), QString::number(finishedLines));
        const int second = runPlayer(QStringLiteral("restart"), env, install.path(), &log);
        QVERIFY2(second == 0, log.constData());
        QCOMPARE(server.stop(), 0);
    }

    void journeyOverTls()
    {
        TestAuthority authority;
        QVERIFY2(authority.make(), qPrintable(authority.error()));
        const TestAuthority::Pair pair = authority.server(TestAuthority::Good);
        QVERIFY2(!pair.cert.isEmpty(), qPrintable(authority.error()));
        ServerProcess server;
        QVERIFY2(server.startTls(pair.cert, pair.key), qPrintable(server.errorText()));
        QVERIFY(server.siteBase().startsWith(QLatin1String("https://")));
        QTemporaryDir install;
        QVERIFY(QDir(install.path()).mkpath(QStringLiteral("skin")));
        QVERIFY(QFile::copy(qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/skin/2.png"),
                            install.path() + QStringLiteral("/skin/2.png")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AURELO_SITE_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_ACCOUNT_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_CATALOGUE_URL"), server.soapEndpoint());
        env.insert(QStringLiteral("AURELO_CA_FILE"), authority.authorityFile());
        env.insert(QStringLiteral("AURELO_VLC_ARGS"), QStringLiteral("--aout=adummy --quiet"));
        QByteArray log;
        QVERIFY2(runPlayer(QStringLiteral("tls"), env, install.path(), &log) == 0, log.constData());
        QCOMPARE(server.stop(), 0);
    }
};

int main(int argc, char *argv[])
{
    const QByteArray phase = qgetenv(kPhase);
    if (phase.isEmpty()) {
        QCoreApplication app(argc, argv);
        TestJourney test;
        return QTest::qExec(&test, argc, argv);
    }
    QApplication app(argc, argv);
    if (phase == "first") {
        JourneyFirstRun run;
        return QTest::qExec(&run, {argv[0]});
    }
    if (phase == "tls") {
        JourneyTls run;
        return QTest::qExec(&run, {argv[0]});
    }
    JourneyRestart run;
    return QTest::qExec(&run, {argv[0]});
}

#include "tst_journey.moc"
