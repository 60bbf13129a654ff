/*
 * Runs the built player binary as real processes, each test using a copy in a fresh temporary
 * folder, and checks its start-up from outside through exit codes, its standard error log and the
 * files it leaves. A plain start must hand over to an Update program beside the player or in the
 * registered folder, and then exit. --help and --version must print and exit without writing
 * anything. A start with an argument opens the window and logs ready, and later starts pass their
 * link to it through a shared memory segment derived from AURELO_INSTANCE_KEY. init gives each
 * test its own key and installation, and cleanup stops the first player and removes any segment it
 * left, so tests never meet each other's instances.
 */
#include "HttpFixture.h"
#include "InstanceChannel.h"
#include "SchemeRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The real player, copied into temporary installation folders: the hand-off to the updater
// on a plain start, and links forwarded from a later start to the running one.
class TestPlayerStartup : public QObject
{
    Q_OBJECT

    QString player() const { return qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/AureloPlayer"); }

    // An installation folder holding a copy of the player.
    static std::unique_ptr<QTemporaryDir> installation(const QString &playerSource)
    {
        // A new empty folder for each call, removed with the pointer; a failed copy returns null,
        // which init turns into a failure.
        auto dir = std::make_unique<QTemporaryDir>();
        if (!QFile::copy(playerSource, dir->filePath(QStringLiteral("AureloPlayer"))))
            return nullptr;
        return dir;
    }

    // A stand-in updater that records its argument count, arguments and working folder.
    static void writeUpdater(const QString &folder)
    {
        const QString path = folder + QStringLiteral("/Update");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" \"$(pwd)\" > \"$(dirname \"$0\")/updater-args.txt\"\n");
        f.close();
        // Without the owner's execute bit the player could not start it;
        // updaterThatCannotRunIsSkipped takes that bit away again on purpose.
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }

    // A started player together with all the standard error read from it so far, where the
    // player's log lines appear.
    struct Running
    {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QByteArray log;
        QByteArray read()
        {
            // New output is appended rather than replaced, so a check can match text read in an
            // earlier poll and counts cover the whole run.
            log += process->readAllStandardError();
            return log;
        }
    };

    // Instance key for the current test; it includes the process id and a round number, so it
    // differs across test functions, data rows and concurrent test runs.
    QString key;
    std::unique_ptr<QTemporaryDir> install;
    Running first;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AURELO_INSTANCE_KEY"), key);
        // Turns on the info level of aurelo.shell, which carries the ready, message: and
        // loadAlbum: lines the tests wait for.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("aurelo.shell.info=true"));
        env.insert(QStringLiteral("AURELO_MESSAGEBOX_ANSWER"), QStringLiteral("no"));
        return env;
    }

    void startFirst(Running &running, const QString &argument)
    {
        running.process->setProcessEnvironment(environment());
        running.process->start(install->filePath(QStringLiteral("AureloPlayer")), {argument});
        QVERIFY(running.process->waitForStarted());
        // ready is logged only by a player that opened its window; the 20 s allow for a slow
        // start.
        QTRY_VERIFY_WITH_TIMEOUT(running.read().contains("aurelo.shell: ready"), 20000);
    }

    // A later start: it must hand over (or not) and exit 0 at once.
    void runSecond(const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(install->filePath(QStringLiteral("AureloPlayer")), arguments);
        // A later start must end by itself within 20 s with exit code 0, whether or not it had
        // something to pass on.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // ready from a later start would mean it opened its own window instead of handing over.
        QVERIFY2(!second.readAllStandardError().contains("ready"), "a second window was opened");
    }

    QByteArray segmentMarker()
    {
        // Attaches read-only to the per-user segment the player uses; with no segment an empty
        // array is returned.
        QSharedMemory peek(InstanceChannel::perUserKey(key));
        if (!peek.attach(QSharedMemory::ReadOnly))
            return {};
        // The first byte is copied under the segment's lock, so a player writing to it cannot
        // change it mid-read.
        peek.lock();
        const QByteArray marker(static_cast<const char *>(peek.constData()), 1);
        peek.unlock();
        return marker;
    }

    void stop(Running &running)
    {
        if (running.process->state() == QProcess::NotRunning)
            return;
        running.process->terminate(); // an orderly end releases the segment and its lock
        // Falls back to kill after 10 s; a killed player can leave its segment behind, which
        // removeLeftovers clears.
        if (!running.process->waitForFinished(10000)) {
            running.process->kill();
            running.process->waitForFinished(10000);
        }
    }

    // A killed player leaves its segment behind; attaching and detaching removes it.
    void removeLeftovers()
    {
        QSharedMemory leftover(InstanceChannel::perUserKey(key));
        if (leftover.attach())
            leftover.detach();
    }

private slots:
    void init()
    {
        // Counts init calls over the whole run, so each test function and each data row gets a new
        // key.
        static int round = 0;
        key = QStringLiteral("aurelo-test-player-%1-%2").arg(QCoreApplication::applicationPid()).arg(++round);
        install = installation(player());
        QVERIFY(install);
        // Each test starts with no scheme registration; plainStartHandsOverToUpdater writes its
        // own when a row needs one.
        QFile::remove(SchemeRegistration::settingsFilePath());
    }

    void cleanup()
    {
        stop(first);
        // A fresh Running drops the old process and its log, so the next test reads only its own
        // output.
        first = Running();
        removeLeftovers();
        install.reset();
    }

    // --help and --version print and end at once: no updater, no window, nothing written.
    void informationOnly_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        // Each row only needs its expected text somewhere in standard output.
        QTest::newRow("version") << "--version" << "Aurelo听书 v1.07\n";
        QTest::newRow("help") << "--help" << "aurelo://<专辑ID>/";
        QTest::newRow("short help") << "-h" << "ok ";
    }

    void informationOnly()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        // The updater is put in place, so a start that handed over by mistake would leave
        // updater-args.txt behind.
        writeUpdater(install->path());
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(install->filePath(QStringLiteral("AureloPlayer")), {argument});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(expected));
        QVERIFY(!process.readAllStandardError().contains("ready"));
        QVERIFY(!QFile::exists(install->filePath(QStringLiteral("updater-args.txt"))));
        // Nothing besides the player and the updater appeared in the installation folder.
        QCOMPARE(QDir(install->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({QStringLiteral("AureloPlayer"), QStringLiteral("Update")}));
    }

    void plainStartHandsOverToUpdater_data()
    {
        QTest::addColumn<QString>("registration"); // none, elsewhere, stale
        QTest::newRow("no registration: updater beside the player") << "none";
        QTest::newRow("registered installation folder") << "elsewhere";
        QTest::newRow("registration of a removed player") << "stale";
    }

    void plainStartHandsOverToUpdater()
    {
        QFETCH(QString, registration);
        QTemporaryDir registered;
        // With no usable registration the updater is expected beside the started player.
        QString updaterFolder = install->path();
        if (registration == QLatin1String("elsewhere")) {
            // elsewhere puts a second copy of the player in another folder, and the registration
            // points there, so the updater is expected in that folder.
            QVERIFY(QFile::copy(player(), registered.filePath(QStringLiteral("AureloPlayer"))));
            updaterFolder = registered.path();
        }
        if (registration != QLatin1String("none")) {
            QSettings key(SchemeRegistration::settingsFilePath(), QSettings::IniFormat);
            // stale registers a path in an empty folder with no player in it, and the updater
            // stays beside the started player.
            key.setValue(QStringLiteral("DefaultIcon/."), registered.filePath(QStringLiteral("AureloPlayer")));
        }
        writeUpdater(updaterFolder);

        QProcess plain;
        plain.setProcessEnvironment(environment());
        plain.start(install->filePath(QStringLiteral("AureloPlayer")), {});
        QVERIFY(plain.waitForFinished(20000));
        QCOMPARE(plain.exitStatus(), QProcess::NormalExit);
        QCOMPARE(plain.exitCode(), 0);
        QVERIFY2(!plain.readAllStandardError().contains("ready"), "the player opened its window");

        QFile args(updaterFolder + QStringLiteral("/updater-args.txt"));
        // The updater may still be running after the player exits, so the file is polled for up to
        // 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(args.exists() && args.size() > 0, 10000);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // One argument, v1.07, and the updater's folder as its working folder, compared in
        // canonical form.
        const QString expected = QStringLiteral("1\nv1.07\n%1\n").arg(QDir(updaterFolder).canonicalPath());
        QCOMPARE(QString::fromUtf8(args.readAll()), expected);
    }

    // The catalogue and the advertisements are still asked for at start-up (once the window
    // is on screen).
    void startAsksForCatalogueAndAdvertisements()
    {
        HttpFixture service;
        service.fallback([](const HttpFixture::Request &) {
            HttpFixture::Reply unavailable;
            // Every request gets 503; the test checks only that the requests were made.
            unavailable.status = 503;
            return unavailable;
        });
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("AURELO_SITE_BASE"), service.baseUrl());
        // Points the player's site and catalogue addresses at the local fixture.
        env.insert(QStringLiteral("AURELO_CATALOGUE_URL"), service.baseUrl() + QStringLiteral("/catalogue.asmx"));
        first.process->setProcessEnvironment(env);
        first.process->start(install->filePath(QStringLiteral("AureloPlayer")), {QStringLiteral("ok")});
        QVERIFY(first.process->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.read().contains("aurelo.shell: ready"), 20000);
        // True once a request with this method and target has been recorded.
        const auto asked = [&service](const QByteArray &method, const QByteArray &target) {
            for (const HttpFixture::Request &request : service.requests()) {
                if (request.method == method && request.target == target)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked("POST", "/catalogue.asmx"), 10000);
        // Both requests must come within 10 s after ready: a POST to the catalogue and a GET of
        // the advertisement list.
        QTRY_VERIFY_WITH_TIMEOUT(asked("GET", "/ggpic/ad.txt"), 10000);
    }

    // An updater that is there but cannot be run: the player starts as if there were none.
    void updaterThatCannotRunIsSkipped()
    {
        writeUpdater(install->path());
        QVERIFY(QFile::setPermissions(install->filePath(QStringLiteral("Update")),
                                      QFile::ReadOwner | QFile::WriteOwner));
        first.process->setProcessEnvironment(environment());
        first.process->start(install->filePath(QStringLiteral("AureloPlayer")), QStringList());
        QVERIFY(first.process->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.read().contains("aurelo.shell: ready"), 20000);
    }

    void secondStartForwardsLink_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // empty: nothing is sent
        QTest::addColumn<QString>("album");
        QTest::newRow("link") << QStringList{"aurelo://12345/"} << "aurelo://12345/" << "12345";
        QTest::newRow("several slashes") << QStringList{"aurelo://12/34//5/"} << "aurelo://12/34//5/" << "12345";
        QTest::newRow("ok") << QStringList{"ok"} << QString() << QString();
        QTest::newRow("no argument") << QStringList{} << QString() << QString();
    }

    void secondStartForwardsLink()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(QString, album);
        startFirst(first, QStringLiteral("ok"));
        // A failing QVERIFY inside a helper returns only from the helper, so the test stops here
        // itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!first.read().contains("loadAlbum:")); // "ok" loads nothing

        // The later start hands its arguments to the running player and exits.
        runSecond(arguments);
        if (QTest::currentTestFailed())
            return;
        if (message.isEmpty()) {
            // Nothing waits in the segment; a later link is the first message to arrive.
            QCOMPARE(segmentMarker(), QByteArray("0"));
            runSecond({QStringLiteral("aurelo://999/")});
            if (QTest::currentTestFailed())
                return;
            message = QStringLiteral("aurelo://999/");
            album = QStringLiteral("999");
        }
        const QByteArray line = "aurelo.shell: loadAlbum: " + album.toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(first.read().contains(line), 10000);
        // Exactly one message reached the first player, so a start with ok or with no argument
        // sent none.
        QCOMPARE(first.log.count("aurelo.shell: message:"), 1);
        QVERIFY(first.log.contains("aurelo.shell: message: " + message.toUtf8() + "\n"));
        QCOMPARE(first.log.count("loadAlbum:"), 1);
        // Once delivered, the message no longer waits in the segment.
        QCOMPARE(segmentMarker(), QByteArray("0"));
        // Receiving a link must not end the running player.
        QCOMPARE(first.process->state(), QProcess::Running);
    }

    void linkOnCommandLineLoadsAlbum()
    {
        startFirst(first, QStringLiteral("aurelo://4/2/"));
        if (QTest::currentTestFailed())
            return;
        // The album is asked for once the window is painted and its lists are built.
        QTRY_VERIFY_WITH_TIMEOUT(first.read().contains("aurelo.shell: loadAlbum: 42\n"), 10000);
    }

    void terminationReleasesSegment()
    {
        startFirst(first, QStringLiteral("ok"));
        if (QTest::currentTestFailed())
            return;
        first.process->terminate();
        QVERIFY(first.process->waitForFinished(10000));
        QCOMPARE(first.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process->exitCode(), 0);
        // After an orderly end no segment is left to attach to, so the next player starts as the
        // first one.
        QVERIFY(!QSharedMemory(InstanceChannel::perUserKey(key)).attach());
    }

    void eachUserHasOwnPlayer()
    {
#ifdef Q_OS_UNIX
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Running a player as another user needs root to switch to that user and setpriv to do it.
        if (getuid() != 0 || setpriv.isEmpty())
            QSKIP("starting a player as a second user needs root and setpriv");
        // A second user ("nobody") with an installation and a home of its own.
        QTemporaryDir other;
        const QString otherPlayer = other.filePath(QStringLiteral("AureloPlayer"));
        QVERIFY(QFile::copy(player(), otherPlayer));
        QVERIFY(QDir(other.path()).mkdir(QStringLiteral("home")));
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), other.path()});
        // The second user's folder and home are handed over to that user, so its player can run
        // and write there.
        QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
        QProcessEnvironment env = environment();
        // XDG_ variables are removed and HOME is replaced, so the second player uses folders under
        // its own home instead of this user's.
        for (const QString &name : env.keys()) {
            if (name.startsWith(QLatin1String("XDG_")))
                env.remove(name);
        }
        env.insert(QStringLiteral("HOME"), other.filePath(QStringLiteral("home")));
        const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups"), otherPlayer};

        startFirst(first, QStringLiteral("ok")); // this user's player
        if (QTest::currentTestFailed())
            return;
        Running theirs;
        theirs.process->setProcessEnvironment(env);
        theirs.process->start(setpriv, asNobody + QStringList{QStringLiteral("ok")});
        // Both players are ready at the same time, which only works if each user gets a segment of
        // their own.
        QTRY_VERIFY_WITH_TIMEOUT(theirs.read().contains("aurelo.shell: ready"), 20000);

        QProcess link;
        link.setProcessEnvironment(env);
        link.start(setpriv, asNobody + QStringList{QStringLiteral("aurelo://66/")});
        QVERIFY(link.waitForFinished(20000));
        QCOMPARE(link.exitCode(), 0);
        QVERIFY(!link.readAllStandardError().contains("ready"));
        QTRY_VERIFY_WITH_TIMEOUT(theirs.read().contains("aurelo.shell: loadAlbum: 66\n"), 10000);
        // The other user's link reached only that user's player.
        QVERIFY(!first.read().contains("loadAlbum:"));
        stop(theirs);
#else
        QSKIP("per-user segments are a Unix matter");
#endif
    }

    void segmentOfCrashedPlayerDoesNotBlock()
    {
        Running crashed;
        startFirst(crashed, QStringLiteral("ok"));
        if (QTest::currentTestFailed())
            return;
        crashed.process->kill(); // no clean-up: the segment stays behind
        QVERIFY(crashed.process->waitForFinished(10000));

        startFirst(first, QStringLiteral("ok")); // starts as the running player
        if (QTest::currentTestFailed())
            return;
        // A later start finds the new player, so the leftover segment did not stop it from taking
        // over the channel.
        runSecond({QStringLiteral("aurelo://31/")});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(first.read().contains("aurelo.shell: loadAlbum: 31\n"), 10000);
    }
};

// No application window is needed: the test only drives external processes.
QTEST_GUILESS_MAIN(TestPlayerStartup)
#include "tst_playerstartup.moc"
