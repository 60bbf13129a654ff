/*
 * Checks ZipUnpacker::unpack against archives built by the test kit, each case in a fresh
 * temporary folder holding an install folder and the archive beside it. Most cases take a snapshot
 * of the folder tree before unpacking and compare it afterwards, so any stray or leftover file
 * fails the case. Each case checks the returned status and, for failures, the reported path. The
 * cases cover folder entries, entries that leave the install folder, undoing earlier placements,
 * files that are not archives, name encodings, stored permission modes, memory use while copying,
 * and the unpacked-size limit.
 */
#include "UpdaterTestKit.h"
#include "ZipUnpacker.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace UpdaterTestKit;

class TestZipUnpacker : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_install; // the folder unpacked into
    QString m_archive; // beside it, so the installation snapshot stays clean

private Q_SLOTS:
    // Qt Test calls init before every test function, so each case gets its own root; replacing
    // m_root destroys the previous QTemporaryDir, which removes its folder.
    void init()
    {
        // QTemporaryDir replaces the XXXXXX with random characters, so runs of the same case never
        // share a folder.
        m_root = std::make_unique<QTemporaryDir>(QDir::currentPath() + QStringLiteral("/case-XXXXXX"));
        QVERIFY(m_root->isValid());
        m_install = m_root->filePath(QStringLiteral("install"));
        m_archive = m_root->filePath(QStringLiteral("pkg.zip"));
        // The install folder must exist before unpack is called, as an installation would.
        QVERIFY(QDir().mkpath(m_install));
    }

    void unpacksFoldersAndReplacesFiles()
    {
        QVERIFY(writeFile(m_install + "/readme.txt", "old"));
        QVERIFY(writeFile(m_install + "/keep.txt", "untouched"));
        // "deep/er/b.txt" has no folder entries of its own, so unpack must create "deep" and
        // "deep/er" itself; "empty/" must become a folder even though nothing goes into it.
        QVERIFY(writeZip(m_archive, {{"data/", ""},
                                     {"data/a.txt", "alpha"},
                                     {"deep/er/b.txt", "beta"}, // no folder entries before it
                                     {"readme.txt", "new"},
                                     {"empty/", ""}}));
        QStringList unpacked;
        const auto result = ZipUnpacker::unpack(m_archive, m_install, &unpacked);
        QCOMPARE(result.status, ZipUnpacker::Status::Ok);

        // "<dir>" is how snapshot marks a folder; keep.txt is not in the archive, so it must
        // survive with its old content, while readme.txt is replaced.
        const QMap<QString, QByteArray> expected{{"data", "<dir>"},        {"data/a.txt", "alpha"},
                                                 {"deep", "<dir>"},        {"deep/er", "<dir>"},
                                                 {"deep/er/b.txt", "beta"}, {"readme.txt", "new"},
                                                 {"keep.txt", "untouched"}, {"empty", "<dir>"}};
        QCOMPARE(snapshot(m_install), expected); // nothing staged is left behind
        const QString t = m_install + "/";
        // The list holds absolute paths in archive order, with folder entries keeping their
        // trailing slash; the implied folders "deep" and "deep/er" are not listed.
        QCOMPARE(unpacked, (QStringList{t + "data/", t + "data/a.txt", t + "deep/er/b.txt", t + "readme.txt",
                                        t + "empty/"}));
    }

    void unsafeEntryWritesNothing_data()
    {
        QTest::addColumn<QString>("badName");
        QTest::newRow("parent") << "../outside.txt";
        QTest::newRow("climbs back out") << "data/../../outside.txt";
        QTest::newRow("backslash") << "..\\outside.txt";
        // "<root>" is replaced by the temporary root's path before use, which turns this row into
        // an absolute entry name.
        QTest::newRow("absolute") << "<root>/outside.txt";
    }
    void unsafeEntryWritesNothing()
    {
        QFETCH(QString, badName);
        badName.replace("<root>", m_root->path());
        QVERIFY(writeFile(m_install + "/readme.txt", "old"));
        // Taken before the archive is written, so it shows that outside.txt did not exist
        // beforehand.
        const auto before = snapshot(m_root->path());
        // Good entries come first: even they must not be written.
        QVERIFY(writeZip(m_archive, {{"data/", ""}, {"readme.txt", "new"}, {badName, "evil"}, {"z.txt", "z"}}));
        const auto withArchive = snapshot(m_root->path());

        const auto result = ZipUnpacker::unpack(m_archive, m_install);
        QCOMPARE(result.status, ZipUnpacker::Status::UnsafeEntry);
        // The path is the install folder joined with the entry name as stored, not normalised: for
        // "../outside.txt" it is "<install>/../outside.txt".
        QCOMPARE(result.path, m_install + "/" + badName);
        // Comparing the whole root, not just the install folder, also catches a file written
        // beside it; "readme.txt" must still read "old".
        QCOMPARE(snapshot(m_root->path()), withArchive);
        QVERIFY(!before.contains("outside.txt"));
    }

    // A file that cannot be moved into place (here a folder stands where the archive has a
    // file) undoes everything placed before it.
    void failedPlacementRestoresInstallation()
    {
        QVERIFY(writeFile(m_install + "/a.txt", "old a"));
        // A folder named b.txt, with a file inside, stands where the archive later puts a file.
        QVERIFY(writeFile(m_install + "/b.txt/inner.txt", "inner"));
        const auto before = snapshot(m_install);
        // "c/d.txt" creates a new folder, which must be removed again when b.txt fails.
        QVERIFY(writeZip(m_archive, {{"a.txt", "new a"}, {"c/d.txt", "d"}, {"b.txt", "file now"}}));

        const auto result = ZipUnpacker::unpack(m_archive, m_install);
        QCOMPARE(result.status, ZipUnpacker::Status::WriteFailed);
        QCOMPARE(result.path, m_install + "/b.txt");
        QCOMPARE(snapshot(m_install), before);
    }

    void notAnArchive_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("<html>404</html>");
        QTest::newRow("empty") << QByteArray();
        // Only the first 60 bytes of a valid archive, which cuts off its end.
        QTest::newRow("truncated zip") << zipBytes({{"a.txt", QByteArray(4000, 'x')}}).left(60);
    }
    void notAnArchive()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(m_archive, content));
        const auto before = snapshot(m_install);
        // A file that is not a readable archive and a file that does not exist both give
        // OpenFailed, and neither changes the install folder.
        QCOMPARE(ZipUnpacker::unpack(m_archive, m_install).status, ZipUnpacker::Status::OpenFailed);
        QCOMPARE(ZipUnpacker::unpack(m_root->filePath("missing.zip"), m_install).status,
                 ZipUnpacker::Status::OpenFailed);
        QCOMPARE(snapshot(m_install), before);
    }

    void chineseNames_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("utf8Flag");
        QTest::newRow("GBK, as made on Chinese Windows") << QByteArray("GBK") << false;
        QTest::newRow("UTF-8 without flag") << QByteArray("UTF-8") << false;
        // An empty codec becomes a null pointer, so the names are written as UTF-8 with the UTF-8
        // flag set.
        QTest::newRow("UTF-8 flagged") << QByteArray() << true;
    }
    void chineseNames()
    {
        QFETCH(QByteArray, codec);
        QFETCH(bool, utf8Flag);
        QVERIFY(writeZip(m_archive, {{"皮肤/", ""}, {"皮肤/说明.txt", "text"}},
                         codec.isEmpty() ? nullptr : codec.constData(), utf8Flag));
        QCOMPARE(ZipUnpacker::unpack(m_archive, m_install).status, ZipUnpacker::Status::Ok);
        // Reading the file back by its Chinese path shows that each encoding was decoded to the
        // same name.
        QCOMPARE(readFile(m_install + "/皮肤/说明.txt"), QByteArray("text"));
    }

    // The player program itself comes in the archive: it must stay runnable.
    void executablesStayExecutable()
    {
        QVERIFY(writeFile(m_install + "/AureloPlayer", "old", kExecutable));
        QVERIFY(writeZip(m_archive, {{"AureloPlayer", "new"}, // no mode stored: keeps the old one
                                     {"Update", "upd", kExecutable | QFile::ReadGroup | QFile::ExeGroup},
                                     {"notes.txt", "n"}}));
        QCOMPARE(ZipUnpacker::unpack(m_archive, m_install).status, ZipUnpacker::Status::Ok);
        QCOMPARE(readFile(m_install + "/AureloPlayer"), QByteArray("new"));
        QVERIFY(QFileInfo(m_install + "/AureloPlayer").isExecutable());
        QVERIFY(QFileInfo(m_install + "/Update").isExecutable());
        // The group-execute bit stored in the archive is kept.
        QVERIFY(QFileInfo(m_install + "/Update").permissions() & QFile::ExeGroup);
        // notes.txt has no stored mode and no earlier file to take one from, so it is not made
        // executable.
        QVERIFY(!(QFileInfo(m_install + "/notes.txt").permissions() & QFile::ExeOwner));
    }

    // Stored modes never make a file writable by group or others, and the two programs
    // stay runnable whatever mode the archive stores for them.
    void storedModes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode"); // stored permission bits
        QTest::addColumn<bool>("executable");
        const auto all = int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                             QFile::ExeOther);
        const auto plain = int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // All bits stored: the execute bits are kept, the group and others write bits are dropped.
        QTest::newRow("world-writable file") << "notes.txt" << all << true;
        QTest::newRow("world-writable player") << "AureloPlayer" << all << true;
        // The two program files must come out executable even when their stored mode has no
        // execute bit.
        QTest::newRow("player without executable bit") << "AureloPlayer" << plain << true;
        QTest::newRow("updater without executable bit") << "Update" << int(QFile::ReadOwner) << true;
        QTest::newRow("plain file") << "notes.txt" << plain << false;
    }

    void storedModes()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(bool, executable);
        QVERIFY(writeZip(m_archive, {{name, "x", QFile::Permissions(mode)}}));
        QCOMPARE(ZipUnpacker::unpack(m_archive, m_install).status, ZipUnpacker::Status::Ok);
        const QFileInfo info(m_install + "/" + name);
        QVERIFY(!(info.permissions() & (QFile::WriteGroup | QFile::WriteOther)));
        QCOMPARE(info.isExecutable(), executable);
    }

    // Entries are copied in chunks: a large entry does not have to fit in memory, and an
    // archive stating an absurd unpacked size is refused before anything is written.
    void largeEntriesAreStreamed()
    {
        // ru_maxrss is the process's peak resident size, in kilobytes on Linux; since a peak never
        // falls, the difference before and after unpacking bounds what unpack added.
        const auto peakKb = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return usage.ru_maxrss;
        };
        {
            // Written a megabyte at a time, so that the test itself never holds the entry.
            QuaZip zip(m_archive);
            QVERIFY(zip.open(QuaZip::mdCreate));
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("big.bin"))));
            const QByteArray megabyte(1 << 20, 'z');
            // 160 writes of 1 MiB give a 160 MiB entry.
            for (int i = 0; i < 160; ++i)
                QCOMPARE(file.write(megabyte), qint64(megabyte.size()));
            file.close();
            zip.close();
        }
        const long before = peakKb();
        QCOMPARE(ZipUnpacker::unpack(m_archive, m_install).status, ZipUnpacker::Status::Ok);
        QCOMPARE(QFileInfo(m_install + "/big.bin").size(), qint64(160 << 20));
        // Growth must stay under 64 MiB, well below the 160 MiB entry, which shows that the entry
        // was copied in pieces.
        QVERIFY2(peakKb() - before < 64 * 1024, qPrintable(QString::number(peakKb() - before)));
    }

    void absurdSizeIsRefused()
    {
        QVERIFY(writeFile(m_install + "/a.txt", "old a"));
        const auto before = snapshot(m_install);
        // 3 MiB of zero bytes compress to little, but the archive states their full unpacked size.
        QVERIFY(writeZip(m_archive, {{"a.txt", "new a"}, {"big.bin", QByteArray(3 << 20, '\0')}}));
        const quint64 bound = ZipUnpacker::maxUnpackedBytes();
        // A 2 MiB limit against 3 MiB plus five bytes of stated content.
        ZipUnpacker::setMaxUnpackedBytes(2 << 20);
        const auto result = ZipUnpacker::unpack(m_archive, m_install);
        // Restored before the checks, because a failing QCOMPARE returns at once and would
        // otherwise leave the lowered limit in place for later cases.
        ZipUnpacker::setMaxUnpackedBytes(bound);
        QCOMPARE(result.status, ZipUnpacker::Status::TooLarge);
        // a.txt is not replaced even though its own entry fits, so the whole archive is refused
        // before anything is written.
        QCOMPARE(snapshot(m_install), before);
    }
};

// Generates a main that runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestZipUnpacker)
#include "tst_zipunpacker.moc"
