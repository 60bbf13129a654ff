/*
 * Exercises ListLocal, the tree list built from files under the ZRDownload folder in the working
 * directory, together with the VLCPlayer engine it drives. initTestCase creates a skin image and
 * two generated MP3s once, init wipes ZRDownload before every test, and each test writes its own
 * files, builds a fresh ListLocal and checks the tree's columns, the play order and the engine's
 * location and state. A RecordingHost created before the list records the stop-all calls and play
 * states the list reports. Playback checks wait on the real engine with timeouts.
 */
#include "ListLocal.h"
#include "RecordingHost.h"
#include "TestAudio.h"
#include "VLCPlayer.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

class TestListLocal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void noFolderLeavesTheListAlone();
    void scanListsPlayableFilesByPath();
    void playsFromDiskAndRebuildKeepsThePlayingFile();
    void rebuildAfterTheLastFileEndedStartsNothing();
    void fileLeadingOutOfTheFolderIsNotOpened();

private:
    // Parent folders are created first so nested paths like a/sub/1.mp3 can be written; a failed
    // open records a failure through QVERIFY, which only returns from this helper.
    static void write(const QString &path, const QByteArray &bytes);
    static QStringList column(const ListLocal &list, int role);

    QByteArray longMp3;
    QByteArray shortMp3;
};

void TestListLocal::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Collects one value per top-level item in tree order: the item's text for DisplayRole, otherwise
// that role's data as a string, so integer roles such as IndexRole come back as "0", "1" and so
// on.
QStringList TestListLocal::column(const ListLocal &list, int role)
{
    QStringList values;
    for (int i = 0; i < list.tree()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list.tree()->topLevelItem(i);
        values << (role == Qt::DisplayRole ? item->text(0) : item->data(0, role).toString());
    }
    return values;
}

// Runs once before all test functions, so the generated audio is shared by every test instead of
// being rebuilt each time.
void TestListLocal::initTestCase()
{
    TestAudio::useSilentEngine();
    QDir().mkpath(QStringLiteral("skin"));
    // The image's pixels are never set; only a successful save to this path is checked.
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(QStringLiteral("skin/curr.png")));
    // Two lengths are needed: the 60-second file is still playing while a test inspects it, and
    // the 3-second one reaches the end within the timeouts.
    QVERIFY(TestAudio::makeMp3(QStringLiteral("long.mp3"), 60));
    QVERIFY(TestAudio::makeMp3(QStringLiteral("short.mp3"), 3));
    longMp3 = TestAudio::readAll(QStringLiteral("long.mp3"));
    shortMp3 = TestAudio::readAll(QStringLiteral("short.mp3"));
}

void TestListLocal::init()
{
    // Runs before each test function, so files from an earlier test never show up in a later list.
    QDir(QStringLiteral("ZRDownload")).removeRecursively();
}

// A list constructed with no folder is empty with its header hidden; after the folder appears and
// is later deleted, updateList keeps the item it already had.
void TestListLocal::noFolderLeavesTheListAlone()
{
    ListLocal list;
    QCOMPARE(list.tree()->topLevelItemCount(), 0);
    QVERIFY(list.tree()->isHeaderHidden());
    write(QStringLiteral("ZRDownload/1.mp3"), shortMp3);
    list.updateList();
    QCOMPARE(column(list, Qt::DisplayRole), QStringList{QStringLiteral("1.mp3")});
    QDir(QStringLiteral("ZRDownload")).removeRecursively();
    list.updateList();
    QCOMPARE(list.tree()->topLevelItemCount(), 1);
}

void TestListLocal::scanListsPlayableFilesByPath()
{
    write(QStringLiteral("ZRDownload/b/2.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/a/2.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/a/sub/1.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/z.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/.hidden/h.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/第一/章.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/a/zero.mp3"), QByteArray());
    write(QStringLiteral("ZRDownload/a/UP.MP3"), shortMp3);
    write(QStringLiteral("ZRDownload/a/Mixed.Mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/a/note.txt"), "x");
    write(QStringLiteral("ZRDownload/a/mp3"), "x");
    write(QStringLiteral("ZRDownload/a/b.mp3.part"), "x");
    QVERIFY(QFile::link(QDir::current().filePath(QStringLiteral("short.mp3")), QStringLiteral("ZRDownload/link.mp3")));

    ListLocal list;
    const QString root = QDir::current().absoluteFilePath(QStringLiteral("ZRDownload"));
    // Only six of the thirteen entries are expected: the zero-byte file, the upper- and mixed-case
    // extensions, the non-MP3 names and the symbolic link are left out, while the file under the
    // hidden folder is kept. Order follows the full path, so /.hidden sorts before /a and the CJK
    // folder comes last.
    const QStringList paths{root + QStringLiteral("/.hidden/h.mp3"), root + QStringLiteral("/a/2.mp3"),
                            root + QStringLiteral("/a/sub/1.mp3"), root + QStringLiteral("/b/2.mp3"),
                            root + QStringLiteral("/z.mp3"), root + QStringLiteral("/第一/章.mp3")};
    QCOMPARE(column(list, PlayListBase::AddressRole), paths);
    QCOMPARE(column(list, Qt::DisplayRole),
             (QStringList{QStringLiteral("h.mp3"), QStringLiteral("2.mp3"), QStringLiteral("1.mp3"),
                          QStringLiteral("2.mp3"), QStringLiteral("z.mp3"), QStringLiteral("章.mp3")}));
    // IndexRole numbers the items 0 to 5 in listed order, and the play order holds the same six
    // items.
    QCOMPARE(column(list, PlayListBase::IndexRole), (QStringList{"0", "1", "2", "3", "4", "5"}));
    QCOMPARE(list.playOrder().size(), 6);
}

void TestListLocal::playsFromDiskAndRebuildKeepsThePlayingFile()
{
    write(QStringLiteral("ZRDownload/a/2.mp3"), shortMp3);
    write(QStringLiteral("ZRDownload/b/1.mp3"), longMp3);
    write(QStringLiteral("ZRDownload/c/1.mp3"), shortMp3);
    RecordingHost host;
    ListLocal list;
    QSignalSpy titles(&list, &PlayListBase::signal_changeTitle);
    // The order is a/2, b/1, c/1, so index 1 is the long file b/1.mp3; double-clicking it while
    // item 0 is selected must play it without moving the selection, and the expected first title
    // is "1".
    QTreeWidgetItem *playing = list.playOrder()[1];
    list.tree()->setCurrentItem(list.playOrder()[0]);
    list.itemDoubleClicked(playing, 0);
    // Starting playback reports exactly one stop-all and one play state of true to the host.
    QCOMPARE(host.stopAllCount, 1);
    QCOMPARE(host.playStates, QList<bool>{true});
    QCOMPARE(list.engine()->location(), playing->data(0, PlayListBase::AddressRole).toString());
    QCOMPARE(list.tree()->currentItem(), list.playOrder()[0]); // selection stays
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty(), 8000);
    QCOMPARE(titles.first().first().toString(), QStringLiteral("1"));

    // A download arrives before the playing file and another one disappears meanwhile.
    write(QStringLiteral("ZRDownload/a/1.mp3"), shortMp3);
    QVERIFY(QFile::remove(QStringLiteral("ZRDownload/c/1.mp3")));
    // After the rebuild the order is a/1, a/2, b/1, c/1, with the deleted c/1 still listed, so the
    // playing b/1 moves from index 1 to 2 and the next item becomes index 3.
    list.updateList();
    QCOMPARE(list.playOrder().size(), 4); // the removed file stays listed
    QCOMPARE(list.currentChapterIndex(), 2);
    QCOMPARE(list.playOrder()[2]->data(0, PlayListBase::AddressRole).toString(), list.engine()->location());
    QCOMPARE(list.nextChapterItem(), list.playOrder()[3]);

    // Previous and next follow the rebuilt order.
    list.previousChapter();
    QVERIFY(list.engine()->location().endsWith(QStringLiteral("/a/2.mp3")));
    QCOMPARE(list.currentChapterIndex(), 1);
    list.nextChapter();
    QVERIFY(list.engine()->location().endsWith(QStringLiteral("/b/1.mp3")));
    QCOMPARE(list.nextChapterItem(), list.playOrder()[3]);
}

// The 3-second file plays to Ended, then a second file arrives; the rebuild must make it reachable
// as the next item yet, 1.5 seconds later, the engine still holds the old location in Ended.
void TestListLocal::rebuildAfterTheLastFileEndedStartsNothing()
{
    write(QStringLiteral("ZRDownload/a.mp3"), shortMp3);
    RecordingHost host;
    ListLocal list;
    list.itemDoubleClicked(list.playOrder()[0], 0);
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Ended), 10000);
    const QString played = list.engine()->location();
    // A download finishes after the list ran out.
    write(QStringLiteral("ZRDownload/b.mp3"), shortMp3);
    list.updateList();
    QCOMPARE(list.nextChapterItem(), list.playOrder()[1]); // next still reaches it
    QTest::qWait(1500);
    QCOMPARE(list.engine()->location(), played);
    QCOMPARE(list.engine()->state(), int(VLCPlayer::Ended));
}

// The listed file is replaced by a link to long.mp3 outside ZRDownload; double-clicking it must
// leave the engine with no location and state 0, and the host receives a single play state of
// false.
void TestListLocal::fileLeadingOutOfTheFolderIsNotOpened()
{
    write(QStringLiteral("ZRDownload/a.mp3"), shortMp3);
    RecordingHost host;
    ListLocal list;
    const QString listed = list.playOrder()[0]->data(0, PlayListBase::AddressRole).toString();
    // The listed file is swapped for a link to a file outside the folder.
    QVERIFY(QFile::remove(listed));
    QVERIFY(QFile::link(QDir::current().absoluteFilePath(QStringLiteral("long.mp3")), listed));
    list.itemDoubleClicked(list.playOrder()[0], 0);
    QTest::qWait(1000);
    QVERIFY(list.engine()->location().isEmpty());
    QCOMPARE(list.engine()->state(), 0);
    QCOMPARE(host.playStates, QList<bool>{false});
}

QTEST_MAIN(TestListLocal)
#include "tst_listlocal.moc"
