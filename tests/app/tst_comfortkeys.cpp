/*
 * Checks that the player's keyboard controls act on the playing chapter only when they should.
 * Each data row builds a window with a push button, a line edit, a read-only text edit and a
 * ListLocal, gives the list to NowPlaying and attaches KeyboardControls to the window. The second
 * of two 60-second files is started and sought to second 30. One key then goes to the focused
 * widget or to a second active window, and the state, chapter index, position range, field text
 * and button clicks are checked.
 */
#include "KeyboardControls.h"
#include "ListLocal.h"
#include "NowPlaying.h"
#include "TestAudio.h"
#include "VLCPlayer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

// The player's keys act on the chapter that plays, only while its window is active and no
// text field has the focus.
class TestComfortKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keys_data();
    void keys();

private:
    // Which widget gets the key: the button and the read-only text leave it to the player, the
    // line edit keeps it for editing, and OtherWindow sends it to a second window so the player's
    // window is not active.
    enum Focus { Button, TextField, ReadOnlyText, OtherWindow };
};

void TestComfortKeys::initTestCase()
{
    // A silent engine plays without an audio device; two files give chapter 1 a previous chapter
    // and no next one.
    TestAudio::useSilentEngine();
    for (int i = 0; i < 2; ++i)
        QVERIFY(TestAudio::makeMp3(QStringLiteral("ZRDownload/%1.mp3").arg(i), 60));
}

void TestComfortKeys::keys_data()
{
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<int>("expectedIndex");
    // A range rather than a value because playback keeps moving between the key and the check: the
    // rows imply a 15-second step, so from 30 right lands at 45 and is accepted up to 48.
    QTest::addColumn<int>("minSecond"); // the position after the key, seconds
    QTest::addColumn<int>("maxSecond");
    QTest::addColumn<QString>("typed"); // what the text field holds afterwards

    const int playing = VLCPlayer::Playing, paused = VLCPlayer::Paused;
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    // Each starts at second 30 of the second file.
    QTest::newRow("space pauses") << int(Button) << int(Qt::Key_Space) << none << paused << 1 << 29 << 32 << "";
    QTest::newRow("right forward") << int(Button) << int(Qt::Key_Right) << none << playing << 1 << 45 << 48 << "";
    QTest::newRow("left back") << int(Button) << int(Qt::Key_Left) << none << playing << 1 << 15 << 18 << "";
    QTest::newRow("ctrl+left previous") << int(Button) << int(Qt::Key_Left) << ctrl << playing << 0 << 0 << 3 << "";
    // There is no chapter after index 1, so ctrl+right leaves chapter and position as they were.
    QTest::newRow("ctrl+right at the last") << int(Button) << int(Qt::Key_Right) << ctrl << playing << 1 << 29 << 33 << "";
    QTest::newRow("read-only text") << int(ReadOnlyText) << int(Qt::Key_Space) << none << paused << 1 << 29 << 32 << "";
    // The line edit takes the space as text, which the typed column checks, and playback goes on.
    QTest::newRow("space types") << int(TextField) << int(Qt::Key_Space) << none << playing << 1 << 29 << 33 << " ";
    QTest::newRow("left edits") << int(TextField) << int(Qt::Key_Left) << none << playing << 1 << 29 << 33 << "";
    QTest::newRow("ctrl+left edits") << int(TextField) << int(Qt::Key_Left) << ctrl << playing << 1 << 29 << 33 << "";
    QTest::newRow("other window") << int(OtherWindow) << int(Qt::Key_Space) << none << playing << 1 << 29 << 33 << "";
}

void TestComfortKeys::keys()
{
    QFETCH(int, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expectedState);
    QFETCH(int, expectedIndex);
    QFETCH(int, minSecond);
    QFETCH(int, maxSecond);
    QFETCH(QString, typed);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("播放"), &window);
    auto *field = new QLineEdit(&window);
    auto *text = new QTextEdit(&window);
    text->setReadOnly(true);
    auto *list = new ListLocal(&window);
    layout->addWidget(button);
    layout->addWidget(field);
    layout->addWidget(text);
    layout->addWidget(list);
    NowPlaying now({list});
    KeyboardControls keys(&window, &now);
    // In Qt the space key clicks a focused push button, so any click means the key reached the
    // button instead of the player.
    QSignalSpy clicks(button, &QPushButton::clicked);

    // Starts the entry at play-order position 1; the waits below make every row begin from second
    // 30 of it.
    list->itemDoubleClicked(list->playOrder().at(1), 0);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);
    list->seekTo(30);
    QTRY_VERIFY_WITH_TIMEOUT(list->engine()->timeSeconds() >= 30, 5000);

    window.show();
    QWidget other;
    QWidget *target = &window;
    if (focus == OtherWindow) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        target = &other;
    } else {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *focused = focus == TextField ? static_cast<QWidget *>(field)
                          : focus == ReadOnlyText ? static_cast<QWidget *>(text) : button;
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        target = focused;
    }
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), expectedState, 8000);
    QCOMPARE(list->currentChapterIndex(), expectedIndex);
    const auto second = [&] { return list->engine()->timeSeconds(); };
    QTRY_VERIFY2_WITH_TIMEOUT(second() >= minSecond && second() <= maxSecond, qPrintable(QString::number(second())), 5000);
    QCOMPARE(field->text(), typed);
    QCOMPARE(clicks.size(), 0); // the key was the player's, not the button's
}

QTEST_MAIN(TestComfortKeys)
#include "tst_comfortkeys.moc"
