/*
 * Table-driven tests of two address helpers. resolveChapterAddress must put "./" addresses under
 * g_siteBase, return http and https addresses as given, and return an empty string for anything
 * else. normaliseCoverPath must keep site paths and give an empty string for everything else.
 */
#include "BookEntity.h"
#include "Globals.h"

#include <QUrl>
#include <QtTest>

// Addresses and cover paths from the catalogue stay on the site they claim to be on.
class TestAddressRules : public QObject
{
    Q_OBJECT
private slots:
    void chapterAddressKeepsTheHost_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("site relative") << "./book/1.mp3" << g_siteBase + "/book/1.mp3";
        // Only the leading dot is dropped and the rest is appended to g_siteBase, so a following @
        // or // stays part of the path instead of becoming user info or a new host.
        QTest::newRow("at sign after the dot-slash") << "./@evil.example/x.mp3" << g_siteBase + "/@evil.example/x.mp3";
        QTest::newRow("double slash after the dot") << ".//evil.example/x.mp3" << g_siteBase + "//evil.example/x.mp3";
        QTest::newRow("http") << "http://cdn.example/1.mp3" << "http://cdn.example/1.mp3";
        // The scheme is matched without regard to case, and the address comes back unchanged,
        // capitals included.
        QTest::newRow("https, capitals") << "HTTPS://cdn.example/1.mp3" << "HTTPS://cdn.example/1.mp3";
        // A dot not followed by a slash is refused, whatever comes after it.
        QTest::newRow("dot then user part") << ".@evil.example/x.mp3" << "";
        QTest::newRow("two dots") << "..other/x.mp3" << "";
        QTest::newRow("parent folders") << "../../../../etc/passwd" << "";
        QTest::newRow("dot then port") << ".:9/x.mp3" << "";
        QTest::newRow("http-like scheme") << "httpx://evil.example/x.mp3" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("empty") << "" << "";
    }

    void chapterAddressKeepsTheHost()
    {
        QFETCH(QString, address);
        QFETCH(QString, resolved);
        QCOMPARE(resolveChapterAddress(address), resolved);
        // For each relative address that is accepted, QUrl must find the same host as in
        // g_siteBase, which catches a joined text that would read as another authority.
        if (address.startsWith(QLatin1Char('.')) && !resolved.isEmpty())
            QCOMPARE(QUrl(resolved).host(), QUrl(g_siteBase).host());
    }

    void coverPathIsAPathOrNothing_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        // "./" loses only its dot, and a path that already starts with "/" is kept as it is.
        QTest::newRow("dot slash") << "./uploads/a.jpg" << "/uploads/a.jpg";
        QTest::newRow("slash") << "/uploads/a.jpg" << "/uploads/a.jpg";
        // A value starting with neither "./" nor "/" gives an empty path; this includes "."
        // followed by a name, an @, another dot, or nothing at all.
        QTest::newRow("dot then name") << ".uploads/a.jpg" << "";
        QTest::newRow("dot then user part") << ".@evil.example/a.jpg" << "";
        QTest::newRow("two dots") << "..//evil.example/a.jpg" << "";
        QTest::newRow("full address") << "http://evil.example/a.jpg" << "";
        QTest::newRow("lone dot") << "." << "";
    }

    void coverPathIsAPathOrNothing()
    {
        QFETCH(QString, value);
        // QTEST compares the result with the "path" column of the current row.
        QTEST(normaliseCoverPath(value), "path");
    }
};

QTEST_GUILESS_MAIN(TestAddressRules)
#include "tst_addressrules.moc"
