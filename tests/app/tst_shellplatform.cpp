/*
 * Exercises the desktop integration: registering the link scheme in an INI settings file plus a
 * desktop entry, icon and default-handler list, writing a launcher beside the player and copying
 * it to the desktop, and the text helpers for quoting, merging and reading start-up arguments.
 * Registration is run by creating and destroying a RegOperator in its own block, and its results
 * are then read back from disk. init deletes the three registration files before every test so
 * each registration starts from nothing. The icon and the launchers are not deleted there, so
 * later tests may find them already present.
 */
#include "DesktopShortcut.h"
#include "RegOperator.h"
#include "SchemeRegistration.h"
#include "Startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Scheme registration, desktop shortcut and the start-up text rules, in temporary HOME and
// XDG folders.
class TestShellPlatform : public QObject
{
    Q_OBJECT

    static QString readAll(const QString &path)
    {
        // Gives an empty string when the file cannot be opened, so a missing file makes the later
        // startsWith or contains checks fail instead of stopping the test with an error.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Makes the parent folders first. A failed QVERIFY here returns only from this helper, so the
    // caller goes on running, but the failure is still recorded.
    static void writeFile(const QString &path, const QByteArray &contents)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

private slots:
    // Runs before each test function and before each data row, so the registration tests never see
    // settings left by an earlier row.
    void init()
    {
        QFile::remove(SchemeRegistration::settingsFilePath());
        QFile::remove(SchemeRegistration::desktopEntryPath());
        QFile::remove(SchemeRegistration::mimeAppsListPath());
    }

    // The three starting states are nothing registered, a registration naming an executable that
    // exists (kept as is), and one naming a path whose folder was never made (taken over by this
    // test binary).
    void registrationWritesKeysAndHandler_data()
    {
        QTest::addColumn<QString>("registeredBefore"); // "", "existing" or "missing"
        QTest::newRow("first registration") << QString();
        QTest::newRow("existing registration kept") << QStringLiteral("existing");
        QTest::newRow("moved installation re-registered") << QStringLiteral("missing");
    }

    void registrationWritesKeysAndHandler()
    {
        QFETCH(QString, registeredBefore);
        QTemporaryDir elsewhere;
        // The "existing" row needs a registered executable that really exists on disk, so a small
        // shell script is written in a temporary folder.
        const QString existing = elsewhere.filePath(QStringLiteral("AureloPlayer"));
        writeFile(existing, "#!/bin/sh\n");
        // Unless an existing registration is kept, every key must name this running test binary,
        // with native separators.
        const QString self = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        QString expected = self;
        if (!registeredBefore.isEmpty()) {
            const QString before = registeredBefore == QLatin1String("existing") ? existing
                                                                                 : elsewhere.filePath("gone/AureloPlayer");
            // The earlier registration is seeded under DefaultIcon, the key that
            // registeredExecutable later reads back.
            SchemeRegistration::openKey()->setValue(QStringLiteral("DefaultIcon/."), before);
            if (registeredBefore == QLatin1String("existing"))
                expected = before;
        }

        { RegOperator reg; }

        // The settings file is reopened after the RegOperator block, so the checks see what
        // reached the disk and not a cached object.
        QSettings key(SchemeRegistration::settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(key.value(".").toString(), QStringLiteral("URL:aurelo Protocol"));
        QCOMPARE(key.value("URL Protocol").toString(), expected);
        QCOMPARE(key.value("DefaultIcon/.").toString(), expected);
        QCOMPARE(key.value("shell/.").toString(), QStringLiteral("open"));
        QCOMPARE(key.value("shell/open/.").toString(), QStringLiteral("open"));
        // The command is the quoted executable followed by a literal %1, for example "/opt/x/P"
        // %1. arg with two arguments fills %1 and %2 in a single pass, so the %1 it inserts is not
        // replaced again.
        QCOMPARE(key.value("shell/open/command/.").toString(), QStringLiteral("\"%1\" %2").arg(expected, "%1"));
        QCOMPARE(SchemeRegistration::registeredExecutable(), expected);

        const QString entry = readAll(SchemeRegistration::desktopEntryPath());
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // Exec ends in the %u field code for the link. On failure, QVERIFY2 prints the whole
        // entry.
        QVERIFY2(entry.contains(QStringLiteral("\nExec=\"%1\" %u\n").arg(expected)), qPrintable(entry));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/aurelo;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=aurelo-player\n")));
        // The icon must be a decodable image of exactly 96x96, the size its folder names.
        const QImage icon(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/icons/hicolor/96x96/apps/aurelo-player.png"));
        QCOMPARE(icon.size(), QSize(96, 96));
        // When xdg-mime is on PATH, setting the default is left to that tool and its result is not
        // checked. Only without it must the list file hold the default line.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
            QVERIFY(readAll(SchemeRegistration::mimeAppsListPath())
                        .contains(QStringLiteral("[Default Applications]\nx-scheme-handler/aurelo=aurelo-player.desktop\n")));
        }
    }

    // A usual start finds everything registered as it would write it: no file is replaced
    // (their times stay where the test set them back), and the handler is not made default
    // again.
    void secondStartWritesNothing()
    {
        // Without xdg-mime, so that the file times tell what the player itself wrote (a
        // desktop's xdg-mime, started by the first registration, may write a while later).
        const QByteArray path = qgetenv("PATH");
        // A PATH with no real folder hides xdg-mime. The scope guard restores the old PATH however
        // the test returns, including after a failed QVERIFY.
        qputenv("PATH", "/nonexistent");
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
        QTemporaryDir install;
        const QString target = install.filePath(QStringLiteral("AureloPlayer"));
        const QString link = install.filePath(DesktopShortcut::linkFileName());
        { RegOperator first; }
        // The launcher is created once here, so the second create below meets a file with the same
        // content.
        QVERIFY(DesktopShortcut::create(target, link, QStringLiteral("Aurelo听书")));
        // The default line is written in exactly the form the merge produces, so the second start
        // finds it already there.
        writeFile(SchemeRegistration::mimeAppsListPath(),
                  "[Default Applications]\nx-scheme-handler/aurelo=aurelo-player.desktop\n");

        const QString icon = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/icons/hicolor/96x96/apps/aurelo-player.png");
        const QStringList files{SchemeRegistration::settingsFilePath(), SchemeRegistration::desktopEntryPath(),
                                SchemeRegistration::mimeAppsListPath(), icon, link};
        // Every file's time is set three days back. A rewrite by the second start would move it to
        // now, far outside the two-second tolerance checked below.
        const QDateTime past = QDateTime::currentDateTime().addDays(-3);
        // setFileTime needs an open file, so each one is opened read-write. Opening without
        // writing leaves the time as set.
        for (const QString &path : files) {
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadWrite) && f.setFileTime(past, QFileDevice::FileModificationTime),
                     qPrintable(path));
        }

        { RegOperator second; }
        // Same target, path and name as the first create, so nothing about the launcher differs.
        QVERIFY(DesktopShortcut::create(target, link, QStringLiteral("Aurelo听书")));

        // secsTo gives a signed difference. qAbs with a two-second bound allows for file systems
        // that store coarse times.
        for (const QString &path : files)
            QVERIFY2(qAbs(QFileInfo(path).lastModified().secsTo(past)) < 2, qPrintable(path));
        // The launcher must stay executable for its owner even though it was not rewritten.
        QVERIFY(QFileInfo(link).permissions() & QFile::ExeOwner);

        // A changed value is still written.
        SchemeRegistration::openKey()->setValue(QStringLiteral("shell/."), QStringLiteral("edit"));
        { RegOperator third; }
        // shell/. was changed to edit, and the third run puts open back. The skip therefore
        // compares each value rather than only checking that the file exists.
        QCOMPARE(SchemeRegistration::openKey()->value(QStringLiteral("shell/.")).toString(), QStringLiteral("open"));
    }

    // Row by row: with no file the result is just the group and our line; another group alone gets
    // our group appended after a blank line; an existing default group gets our line first, others
    // kept after it; an old value for our key is replaced and a missing final newline added; the
    // same key in another group is left alone.
    void defaultHandlerMerge_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString ours = QStringLiteral("x-scheme-handler/aurelo=aurelo-player.desktop");
        QTest::newRow("no file") << QString() << "[Default Applications]\n" + ours + "\n";
        QTest::newRow("other group only")
            << QStringLiteral("[Added Associations]\ntext/plain=a.desktop\n")
            << "[Added Associations]\ntext/plain=a.desktop\n\n[Default Applications]\n" + ours + "\n";
        QTest::newRow("group with others")
            << QStringLiteral("[Default Applications]\ntext/html=b.desktop\n[Added Associations]\nx=y\n")
            << "[Default Applications]\n" + ours + "\ntext/html=b.desktop\n[Added Associations]\nx=y\n";
        QTest::newRow("other handler replaced")
            << QStringLiteral("[Default Applications]\nx-scheme-handler/aurelo=old.desktop\ntext/html=b.desktop")
            << "[Default Applications]\n" + ours + "\ntext/html=b.desktop\n";
        QTest::newRow("same key in another group untouched")
            << QStringLiteral("[Added Associations]\nx-scheme-handler/aurelo=old.desktop\n")
            << "[Added Associations]\nx-scheme-handler/aurelo=old.desktop\n\n[Default Applications]\n" + ours + "\n";
    }

    void defaultHandlerMerge()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // withDefaultHandler works on text only: earlier file contents, key and desktop-file name
        // in, new contents out. This lets the merge rules be tested without touching the disk.
        QCOMPARE(SchemeRegistration::withDefaultHandler(before, QStringLiteral("x-scheme-handler/aurelo"),
                                                        QStringLiteral("aurelo-player.desktop")),
                 after);
    }

    void execArgumentQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/opt/aurelo/AureloPlayer" << "\"/opt/aurelo/AureloPlayer\"";
        QTest::newRow("space") << "/opt/my books/AureloPlayer" << "\"/opt/my books/AureloPlayer\"";
        // Read as C++ literals: a double quote, dollar or backquote gains two backslashes, one
        // backslash becomes four, and % becomes %%, all inside surrounding double quotes.
        QTest::newRow("reserved") << "/a\"b$c`d/P" << "\"/a\\\\\"b\\\\$c\\\\`d/P\"";
        QTest::newRow("backslash and percent") << "/a\\b%c/P" << "\"/a\\\\\\\\b%%c/P\"";
    }

    void execArgumentQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QCOMPARE(SchemeRegistration::quotedExecArgument(path), quoted);
    }

    void startupTextRules_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<QString>("albumId");
        QTest::newRow("link") << "aurelo://12345/" << true << "12345";
        // carriesLink is true only for the two link rows. The id is what follows the scheme with
        // every slash removed, so 12/34//5/ gives 12345. Plain text such as ok comes back
        // unchanged, and an empty argument gives an empty id.
        QTest::newRow("several slashes") << "aurelo://12/34//5/" << true << "12345";
        QTest::newRow("ok") << "ok" << false << "ok";
        QTest::newRow("nothing") << QString() << false << QString();
    }

    void startupTextRules()
    {
        QFETCH(QString, argument);
        QFETCH(bool, isLink);
        QFETCH(QString, albumId);
        QCOMPARE(Startup::carriesLink(argument), isLink);
        QCOMPARE(Startup::albumIdFromLink(argument), albumId);
    }

    void directoryOfExecutable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("directory");
        QTest::newRow("unix") << "/opt/aurelo/AureloPlayer" << "/opt/aurelo/";
        // Only the last segment is cut, and the trailing slash is kept. A folder that shares the
        // file's name is not mistaken for it: /opt/AureloPlayer/AureloPlayer gives
        // /opt/AureloPlayer/.
        QTest::newRow("folder named like the file") << "/opt/AureloPlayer/AureloPlayer" << "/opt/AureloPlayer/";
    }

    void directoryOfExecutable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, directory);
        QCOMPARE(Startup::directoryOf(executable), directory);
    }

    void shortcutOnDesktopNeverOverwritten()
    {
        QTemporaryDir install;
        const QString desktop = DesktopShortcut::desktopFolder();
        QVERIFY(desktop.startsWith(QDir::homePath())); // the runner's temporary desktop
        // The test starts with no desktop folder at all.
        QDir(desktop).removeRecursively();
        const QString target = install.filePath(QStringLiteral("AureloPlayer"));
        const QString link = install.filePath(DesktopShortcut::linkFileName());
        const QString onDesktop = desktop + QLatin1Char('/') + DesktopShortcut::linkFileName();

        // No desktop folder: the launcher is still written beside the player.
        QVERIFY(DesktopShortcut::create(target, link, QStringLiteral("Aurelo听书")));
        // copyToDesktop reports false rather than creating the missing folder, as the next check
        // confirms.
        QVERIFY(!DesktopShortcut::copyToDesktop(link));
        QVERIFY(!QFileInfo::exists(desktop));
        const QString launcher = readAll(link);
        QVERIFY(launcher.contains(QStringLiteral("\nName=Aurelo听书\n")));
        // Unlike the scheme handler's entry, the launcher's Exec carries no %u, so it starts the
        // player without a link.
        QVERIFY(launcher.contains(QStringLiteral("\nExec=\"%1\"\n").arg(target)));
        QVERIFY(QFileInfo(link).isExecutable());

        QVERIFY(QDir().mkpath(desktop));
        // Once the folder exists, the copy succeeds and matches the launcher byte for byte.
        QVERIFY(DesktopShortcut::copyToDesktop(link));
        QCOMPARE(readAll(onDesktop), launcher);

        // A copy the user has changed is never replaced: copyToDesktop reports false and the
        // content stays, even after create has run again.
        writeFile(onDesktop, "changed by the user");
        QVERIFY(DesktopShortcut::create(target, link, QStringLiteral("Aurelo听书")));
        QVERIFY(!DesktopShortcut::copyToDesktop(link));
        QCOMPARE(readAll(onDesktop), QStringLiteral("changed by the user"));

        // After the user deletes the copy, the next call writes it again.
        QVERIFY(QFile::remove(onDesktop));
        QVERIFY(DesktopShortcut::copyToDesktop(link));
        QCOMPARE(readAll(onDesktop), launcher);
    }
};

// A GUI-less application suffices: the tests use only files, settings and QImage loading.
QTEST_GUILESS_MAIN(TestShellPlatform)
#include "tst_shellplatform.moc"
