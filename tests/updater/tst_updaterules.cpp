/*
 * Table-driven checks of UpdateRules' pure functions, with no network or files involved: the
 * version comparison, the archive-name and entry-name checks, the mapping from a download address
 * back to a local file name, and the round trip from fileAddress to localFileName. Each slot
 * fetches one row and compares a single call's result with the expected value.
 */
#include "UpdateRules.h"

#include <QTest>
#include <QUrl>

class TestUpdateRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionRule_data()
    {
        QTest::addColumn<QString>("serverLine");
        QTest::addColumn<bool>("isNew");
        // The rows show that letter case and one final line feed are ignored, while any other
        // difference counts as new, including an older version, a trailing blank, or an empty
        // line.
        QTest::newRow("same") << "v1.07\n" << false;
        QTest::newRow("other letter case") << "V1.07\n" << false;
        QTest::newRow("no line feed") << "v1.07" << false;
        QTest::newRow("older counts") << "v1.06\n" << true;
        QTest::newRow("newer") << "v1.08\n" << true;
        QTest::newRow("trailing blank") << "v1.07 \n" << true;
        QTest::newRow("empty line") << "\n" << true;
    }
    void versionRule()
    {
        QFETCH(QString, serverLine);
        QFETCH(bool, isNew);
        QCOMPARE(UpdateRules::isNewVersion(serverLine, QStringLiteral("v1.07")), isNew);
    }

    void archiveNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // A plain name is a single component; a trailing line feed is accepted, but empty names,
        // "." and "..", either separator, a leading "/", and a drive prefix are refused.
        QTest::newRow("zip") << "Aurelo1.08.zip" << true;
        QTest::newRow("chinese") << "更新包.zip" << true;
        QTest::newRow("line feed kept") << "pkg.zip\n" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent folder") << "../pkg.zip" << false;
        QTest::newRow("sub folder") << "sub/pkg.zip" << false;
        QTest::newRow("backslash parent") << "..\\pkg.zip" << false;
        QTest::newRow("absolute") << "/tmp/pkg.zip" << false;
        QTest::newRow("drive") << "C:pkg.zip" << false;
    }
    void archiveNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(UpdateRules::isPlainFileName(name), plain);
    }

    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        // Backslash counts as a separator; "./" is accepted, and ".." inside a component ("a..b")
        // is harmless.
        QTest::newRow("file") << "a.txt" << true;
        QTest::newRow("folder") << "data/" << true;
        QTest::newRow("nested") << "data/sub/a.txt" << true;
        QTest::newRow("backslash nested") << "data\\a.txt" << true;
        QTest::newRow("dots inside a name") << "data/a..b.txt" << true;
        QTest::newRow("current folder") << "./a.txt" << true;
        // Every row with a whole ".." component is refused, even "data/..", which only returns to
        // the root.
        QTest::newRow("parent") << "../a.txt" << false;
        QTest::newRow("climbs back out") << "data/../../a.txt" << false;
        QTest::newRow("ends in parent") << "data/.." << false;
        QTest::newRow("backslash parent") << "..\\a.txt" << false;
        QTest::newRow("mixed separators") << "data\\..\\../a.txt" << false;
        QTest::newRow("absolute") << "/etc/a.txt" << false;
        QTest::newRow("absolute backslash") << "\\windows\\a.txt" << false;
        // A drive prefix is refused with or without a following separator, in either letter case.
        QTest::newRow("drive") << "C:/a.txt" << false;
        QTest::newRow("drive relative") << "c:a.txt" << false;
        QTest::newRow("empty") << "" << false;
    }
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(UpdateRules::isSafeEntryName(name), safe);
    }

    void localFileName_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("version file") << "http://127.0.0.1:8080/update/" << "http://127.0.0.1:8080/update/version.txt"
                                      << "version.txt";
        // The prefix is matched ignoring case: "HTTP" and "Update" still match "http" and
        // "update".
        QTest::newRow("letter case ignored") << "HTTP://127.0.0.1:8080/Update/"
                                             << "http://127.0.0.1:8080/update/pkg.zip" << "pkg.zip";
        // Non-ASCII characters and the space are decoded back, so the stored name equals the
        // served name.
        QTest::newRow("non-ascii name") << "http://127.0.0.1/u/" << "http://127.0.0.1/u/更新 包.zip" << "更新 包.zip";
        // A line feed carried by the archive name is escaped in the address, so the stored
        // name no longer matches the archive name.
        QTest::newRow("line feed escaped") << "http://127.0.0.1/u/" << "http://127.0.0.1/u/pkg.zip\n"
                                           << "pkg.zip%0A";
    }
    void localFileName()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(UpdateRules::localFileName(QUrl(address), prefix), name);
    }

    // Any plain file name is fetched under an address that maps back to the same name.
    void namesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        // Each name holds characters that URLs treat specially: back quote, percent, space, plus,
        // hash, question mark, semicolon, equals, ampersand, brackets, braces, bar and caret.
        for (const char *name : {"pkg.zip", "pkg`1.zip", "pkg%20v2.zip", "100%.zip", "更新 包.zip", "a+b#c?.zip",
                                 "x;y=z&w.zip", "[1]{2}|^.zip"})
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(name);
        // A line end is no part of a plain name: the stored name differs, nothing is installed.
        QTest::newRow("line feed") << "pkg.zip\n" << "pkg.zip%0A";
    }
    void namesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        const QString prefix = QStringLiteral("http://127.0.0.1:8080/Upd/");
        // Builds the download address from the prefix and the archive name.
        const QUrl address = UpdateRules::fileAddress(prefix, name);
        QVERIFY(address.isValid());
        // The fully encoded address must begin with the prefix byte for byte, so "Upd" keeps its
        // capital letter.
        QVERIFY(address.toString(QUrl::FullyEncoded).startsWith(prefix));
        // Mapping the address back must give the name itself for each plain name, and "pkg.zip%0A"
        // for the line-feed row.
        QCOMPARE(UpdateRules::localFileName(address, prefix), stored);
    }
};

QTEST_GUILESS_MAIN(TestUpdateRules)
#include "tst_updaterules.moc"
