/*
 * Drives a real MainWindow through its form layout, play bar, panel and list tabs, title bar
 * dragging, tray, exit question, forwarded links, album requests and advertisements. init gives
 * each test a freshly shown window, and cleanup destroys it. Tests that need a differently started
 * window reset it first, because the play lists are shared single objects and only one window may
 * exist at a time. initTestCase turns off the desktop shortcut, selects the silent audio engine
 * and copies the background image to skin/2.png in the working directory, from which windows write
 * skin/curr.png. settle waits until no QPropertyAnimation children are left, so tab slides start
 * from a resting layout.
 */
#include "AureloService.h"
#include "BackgroundStart.h"
#include "CSystemTray.h"
#include "CAdLabel.h"
#include "HttpFixture.h"
#include "LoginDialog.h"
#include "OnlinePanel.h"
#include "SongDetailsWidget.h"
#include "ListLocal.h"
#include "ForumPanel.h"
#include "MainWindow.h"
#include "MainWindowForm.h"
#include "MessageBoxHelper.h"
#include "PlaybackSpeed.h"
#include "SleepTimer.h"
#include "TestAudio.h"
#include "TitleWidget.h"
#include "VLCPlayer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QScopeGuard>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

// Registers PanelTab so it can serve as a QFETCH column type in tabSlide_data.
Q_DECLARE_METATYPE(PanelTab)

// The main window's form, play bar, tab and list switching, title bar, tray and exit.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Points into the current window's form. It must be reassigned whenever the window is rebuilt,
    // as init and playBarDrivesTheLists do.
    MainWindowForm *ui = nullptr;

    // settle treats an empty list as the end of every slide, so finished slide animations must
    // leave the window's children.
    QList<QPropertyAnimation *> animations() const { return window->findChildren<QPropertyAnimation *>(); }

    void settle()
    {
        // QTRY_VERIFY spins the event loop while polling, so running animations advance and finish
        // during the wait.
        QTRY_VERIFY(animations().isEmpty());
    }

    // Maps the global point into target coordinates and sends the event synchronously, bypassing
    // the queue. Each press, move and release therefore reaches the title bar in order before the
    // next line runs.
    void mouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint global)
    {
        QMouseEvent event(type, target->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

private slots:
    void initTestCase()
    {
        // Set before any window exists, so no test writes a shortcut to the desktop.
        MainWindow::setCreatesDesktopShortcut(false);
        TestAudio::useSilentEngine();
        // The window builds its skin from skin/2.png in the current directory.
        QVERIFY(QDir().mkpath(QStringLiteral("skin")));
        // AURELO_TEST_BIN_DIR must name the directory holding skin/2.png. QFile::copy refuses to
        // overwrite, so a skin/2.png already present in the working directory makes this check
        // fail.
        QVERIFY(QFile::copy(qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/skin/2.png"),
                            QStringLiteral("skin/2.png")));
    }

    void init()
    {
        // Clears the message box record, so exitQuestion counts only the boxes its own test
        // showed.
        MessageBoxHelper::reset();
        // std::nullopt drops any tray availability forced by an earlier test.
        CSystemTray::setAvailabilityForTesting(std::nullopt);
        window = std::make_unique<MainWindow>();
        ui = window->form();
        window->show();
        // Waits until the window is mapped, so geometry, visibility and mouse clicks behave as on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        CSystemTray::setAvailabilityForTesting(std::nullopt);
    }

    void formWidgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // The text defaults to empty. Labels and buttons are still compared, so a row without text
        // asserts that the widget shows none.
        auto row = [](const char *name, const char *parent, QRect g, const QString &text = QString()) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << g << text;
        };
        row("widget_bg", "centralwidget", {0, 0, 911, 700});
        row("widget_main", "widget_bg", {0, 0, 891, 700});
        row("widget_titleBar", "widget_main", {0, 0, 1201, 30});
        row("label_title", "widget_titleBar", {10, 5, 121, 20}, QStringLiteral("Aurelo听书v1.07"));
        row("loginBtn", "widget_titleBar", {744, 6, 51, 23}, QStringLiteral("登陆"));
        row("widget_media_ctrl", "widget_main", {0, 580, 191, 121});
        row("nextPlayBtn", "widget_media_ctrl", {80, 90, 31, 21});
        row("prevPlayBtn", "widget_media_ctrl", {10, 90, 31, 21});
        row("pushButton", "widget_media_ctrl", {40, 85, 41, 31});
        row("pushButton_4", "widget_media_ctrl", {120, 92, 20, 20});
        row("soundSlider", "widget_media_ctrl", {130, 92, 51, 20});
        row("label_play_state", "widget_media_ctrl", {40, 28, 81, 20}, QStringLiteral("停止"));
        row("label_3", "widget_media_ctrl", {120, 70, 61, 15}, QStringLiteral("00:00"));
        row("label_play_title", "widget_media_ctrl", {10, 6, 171, 20}, QStringLiteral("未播放"));
        row("playProgressSlider", "widget_media_ctrl", {8, 47, 171, 18});
        row("label_2", "widget_media_ctrl", {10, 65, 61, 15}, QStringLiteral("00:00"));
        row("widget_tab_list", "widget_main", {10, 30, 181, 21});
        row("historyBtn", "widget_tab_list", {0, 0, 51, 21}, QStringLiteral("播放历史"));
        row("favoriteBtn", "widget_tab_list", {60, 0, 51, 21}, QStringLiteral("我的收藏"));
        row("localBtn", "widget_tab_list", {120, 0, 51, 21}, QStringLiteral("本地列表"));
        row("widget_tab_list_2", "widget_main", {210, 30, 451, 30});
        row("btn_tab_online", "widget_tab_list_2", {10, 0, 100, 30}, QStringLiteral("在线资源"));
        row("btn_tab_download", "widget_tab_list_2", {110, 0, 100, 30}, QStringLiteral("下载管理"));
        row("btn_tab_user", "widget_tab_list_2", {210, 0, 100, 30}, QStringLiteral("个人中心"));
        row("btn_tab_forum", "widget_tab_list_2", {310, 0, 100, 30}, QStringLiteral("交流讨论"));
        row("listStackedWidget", "widget_main", {10, 50, 181, 521});
        row("panelStackedWidget", "widget_main", {190, 70, 701, 621});
        row("btn_close", "widget_main", {860, 10, 25, 15});
        row("btn_min_2", "widget_main", {800, 5, 25, 25});
        row("btn_min", "widget_main", {830, 9, 25, 15});
    }

    void formWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // Widgets are found by object name anywhere under the window, then placed by their direct
        // parent's name.
        auto *w = window->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(w->geometry(), geometry);
        // Only labels and push buttons get a text check. Sliders and containers are judged by
        // name, parent and geometry alone.
        if (auto *label = qobject_cast<QLabel *>(w))
            QCOMPARE(label->text(), text);
        if (auto *button = qobject_cast<QPushButton *>(w))
            QCOMPARE(button->text(), text);
    }

    void windowAtStart()
    {
        QCOMPARE(window->size(), QSize(900, 704));
        QCOMPARE(window->windowTitle(), QStringLiteral("Aurelo听书"));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
        // Online is the starting tab, and history the starting list, index 0.
        QVERIFY(ui->btn_tab_online->isChecked());
        QVERIFY(!ui->btn_tab_download->isChecked() && !ui->btn_tab_user->isChecked() && !ui->btn_tab_forum->isChecked());
        QVERIFY(ui->historyBtn->isChecked() && !ui->favoriteBtn->isChecked() && !ui->localBtn->isChecked());
        QCOMPARE(window->currentPlayList(), 0);
        QCOMPARE(window->currentPanel(), TabOnline);
        QCOMPARE(ui->soundSlider->minimum(), 0);
        QCOMPARE(ui->soundSlider->maximum(), 100);
        QCOMPARE(ui->soundSlider->value(), 50);
        QVERIFY(ui->pushButton->styleSheet().contains(QStringLiteral(":/main/image/Media-Play-128.png")));

        // Panel stack order: download, forum, online, user; the online panel shows.
        QStackedWidget *panels = ui->panelStackedWidget;
        QCOMPARE(panels->count(), 4);
        // The stack order differs from the tab button order (online, download, user, forum), so a
        // stack index cannot be taken from a PanelTab value.
        const QList<QWidget *> order{window->panelFor(TabDownload), window->panelFor(TabForum),
                                     window->panelFor(TabOnline), window->panelFor(TabUser)};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(panels->widget(i), order[i]);
        QCOMPARE(panels->currentWidget(), window->panelFor(TabOnline));
        QCOMPARE(ui->listStackedWidget->count(), 3);

        auto *forum = qobject_cast<ForumPanel *>(window->panelFor(TabForum));
        QVERIFY(forum);
        auto *inner = forum->findChild<QWidget *>(QStringLiteral("widget"));
        QVERIFY(inner);
        QCOMPARE(inner->styleSheet(), QStringLiteral("background-color: rgb(0, 85, 0);"));

        // The window itself is the single ListHost that the play lists reach.
        QCOMPARE(ListHost::instance(), static_cast<ListHost *>(window.get()));
    }

    // Started by the player, the window is painted before its panels and play lists exist:
    // what the listener does meanwhile must neither crash nor be lost.
    void contentFollowsFirstPaint()
    {
        window.reset(); // one window at a time: the play lists are shared single objects
        // With the background start held back, the constructor stops after the first paint.
        // Panels, the playing list and the tray icon stay null until release.
        BackgroundStart::holdBack();
        MainWindow early;
        early.show();
        QVERIFY(QTest::qWaitForWindowExposed(&early));
        QCOMPARE(early.panelFor(TabOnline), nullptr);
        QCOMPARE(early.playing(), nullptr);
        QCOMPARE(early.systemTray().icon(), nullptr);

        early.form()->btn_tab_download->click(); // no panel to slide in yet
        early.form()->loginBtn->click();         // no account service yet
        // A link forwarded before the lists exist must be kept, not applied: the panel stays
        // online and no album is requested yet.
        early.slot_MessageAvailable(QStringLiteral("aurelo://5/"));
        QCOMPARE(early.currentPanel(), TabOnline);
        QVERIFY(early.requestedAlbum().isEmpty());

        BackgroundStart::release();
        // release lets the deferred construction run from the event loop, which QTRY_VERIFY spins
        // until the online panel exists.
        QTRY_VERIFY(early.panelFor(TabOnline) != nullptr);
        QVERIFY(!BackgroundStart::heldBack());
        QCOMPARE(early.form()->panelStackedWidget->currentWidget(), early.panelFor(TabOnline));
        QVERIFY(early.playing() != nullptr);
        QVERIFY(early.systemTray().icon() != nullptr);
        QCOMPARE(early.requestedAlbum(), QStringLiteral("5")); // the link waited for the lists
    }

    void skinBuiltFromBackground()
    {
        // The window made in init wrote skin/curr.png from skin/2.png, at the same size.
        const QImage source(QStringLiteral("skin/2.png"));
        const QImage skin(QStringLiteral("skin/curr.png"));
        QVERIFY(!source.isNull());
        QCOMPARE(skin.size(), source.size());
        // The centre pixel is sampled. 0.9 × 255 = 229.5, so rounding either way stays within 2 of
        // 230.
        const int alpha = qAlpha(skin.pixel(source.width() / 2, source.height() / 2));
        QVERIFY2(qAbs(alpha - 230) <= 2, qPrintable(QString::number(alpha))); // 90 % of opaque
        QCOMPARE(ui->widget_bg->styleSheet(), QStringLiteral("background-image: url(./skin/curr.png);"));
        QCOMPARE(ui->widget_main->styleSheet(), QStringLiteral("background-image: url(./skin/curr.png);color:#ffffff;"));
    }

    // The skin is made again only when its source changed; a usual start leaves it alone.
    void skinRemadeOnlyWhenSourceChanges()
    {
        window.reset();
        // Three days back is far enough that a rewrite during the next construction differs from
        // it by far more than a minute.
        const QDateTime past = QDateTime::currentDateTime().addDays(-3);
        const auto setBack = [&past](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadWrite) && f.setFileTime(past, QFileDevice::FileModificationTime);
        };
        QVERIFY(setBack(QStringLiteral("skin/curr.png")));
        window = std::make_unique<MainWindow>();
        // The source is unchanged, so the new window leaves curr.png alone and its time stays
        // within 2 seconds of the set-back time.
        QVERIFY(qAbs(QFileInfo(QStringLiteral("skin/curr.png")).lastModified().secsTo(past)) < 2);

        // A new background (here: the old one a shade darker) gives a new skin.
        window.reset();
        // Filling with one colour and saving makes 2.png newer and different. The rebuilt skin
        // then has blue 30 at every pixel, checked at (5, 5).
        QImage darker = QImage(QStringLiteral("skin/2.png")).convertToFormat(QImage::Format_RGB32);
        darker.fill(QColor(10, 20, 30));
        QVERIFY(darker.save(QStringLiteral("skin/2.png")));
        window = std::make_unique<MainWindow>();
        const QImage skin(QStringLiteral("skin/curr.png"));
        // A distance of more than 60 seconds from the set-back time shows that curr.png was
        // written again.
        QVERIFY(qAbs(QFileInfo(QStringLiteral("skin/curr.png")).lastModified().secsTo(past)) > 60);
        QCOMPARE(QColor(skin.pixel(5, 5)).blue(), 30);
    }

    void missingSkinKeepsPlainBackground()
    {
        window.reset(); // one window at a time: the play lists are shared single objects
        // The working directory moves to an empty temporary directory, so there is no skin/2.png
        // for the window to load.
        QTemporaryDir empty;
        const QString home = QDir::currentPath();
        QVERIFY(QDir::setCurrent(empty.path()));
        // Any "Could not create pixmap" warning raised from here on fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Could not create pixmap")));
        MainWindow bare;
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        // repaint paints synchronously, so any pixmap warning is raised while failOnWarning is
        // still active.
        bare.repaint();
        // The working directory goes back before the style sheet check, so later tests run in the
        // original directory.
        QVERIFY(QDir::setCurrent(home));
        QVERIFY(!bare.form()->widget_main->styleSheet().contains(QStringLiteral("skin")));
    }

    void storyTitleAndPosition_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("length");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("lengthText");
        // value is the position in seconds. 00:01:05 gives 65, 01:02:03 gives 3600 + 120 + 3 =
        // 3723, and the two-part 01:05 is read as minutes and seconds, also 65. lengthText is the
        // length in seconds as hh:mm:ss: 300 becomes 00:05:00 and 7200 becomes 02:00:00.
        QTest::newRow("one minute in") << "00:01:05" << "300" << 65 << "00:05:00";
        QTest::newRow("hours") << "01:02:03" << "7200" << 3723 << "02:00:00";
        QTest::newRow("short position") << "01:05" << "90" << 65 << "00:01:30";
    }

    void storyTitleAndPosition()
    {
        QFETCH(QString, position);
        QFETCH(QString, length);
        QFETCH(int, value);
        QFETCH(QString, lengthText);
        window->OnChangeStoryTitle(QStringLiteral("第一章"), position, length);
        QCOMPARE(ui->label_play_title->text(), QStringLiteral("第一章"));
        // The position label shows the text exactly as passed, short form included, while the
        // length label is reformatted.
        QCOMPARE(ui->label_2->text(), position);
        QCOMPARE(ui->label_3->text(), lengthText);
        QCOMPARE(window->storyLength(), length.toInt());
        QCOMPARE(ui->playProgressSlider->minimum(), 0);
        QCOMPARE(ui->playProgressSlider->maximum(), length.toInt());
        QCOMPARE(ui->playProgressSlider->value(), value);
    }

    // Titles come from the service: shown as plain text.
    void storyTitleIsPlainText()
    {
        const QString title = QStringLiteral("<b>第一章</b><img src=\"file:///etc/hostname\">");
        window->OnChangeStoryTitle(title, QStringLiteral("00:00:01"), QStringLiteral("60"));
        QCOMPARE(ui->label_play_title->text(), title);
        // PlainText format keeps markup and image references in the title from being rendered.
        QCOMPARE(ui->label_play_title->textFormat(), Qt::PlainText);
    }

    void currentSecondAndSeek()
    {
        window->OnChangeStoryTitle(QStringLiteral("t"), QStringLiteral("00:00:00"), QStringLiteral("7200"));
        // 3725 s = 1 h 2 min 5 s, so the label reads 01:02:05. A position update also sets the
        // state label to the playing text.
        window->OnSetCurrentSecond(3725);
        QCOMPARE(ui->playProgressSlider->value(), 3725);
        QCOMPARE(ui->label_2->text(), QStringLiteral("01:02:05"));
        QCOMPARE(ui->label_play_state->text(), QStringLiteral("正在播放..."));

        QSignalSpy seek(window.get(), &MainWindow::signal_sliderReleased);
        // Releasing the slider emits its current value as the seek target in seconds.
        emit ui->playProgressSlider->sliderReleased();
        QCOMPARE(seek.size(), 1);
        QCOMPARE(seek.at(0).at(0).toInt(), 3725);

        // Position updates leave a held handle alone; letting go seeks where it was let go.
        ui->playProgressSlider->setSliderDown(true);
        // While the handle is held, the position updates below must not move it off 100, though
        // the time label still follows the title call.
        ui->playProgressSlider->setValue(100);
        window->OnSetCurrentSecond(3726);
        window->OnChangeStoryTitle(QStringLiteral("t"), QStringLiteral("01:02:06"), QStringLiteral("7200"));
        QCOMPARE(ui->label_2->text(), QStringLiteral("01:02:06"));
        // setSliderDown(false) emits sliderReleased, which gives the second seek with the held
        // value 100.
        ui->playProgressSlider->setSliderDown(false);
        QCOMPARE(seek.size(), 2);
        QCOMPARE(seek.at(1).at(0).toInt(), 100);

        QSignalSpy volume(window.get(), &MainWindow::volumeChanged);
        // A moved volume slider is forwarded as volumeChanged with the same value, in the 0–100
        // range checked at start.
        emit ui->soundSlider->sliderMoved(80);
        QCOMPARE(volume.size(), 1);
        QCOMPARE(volume.at(0).at(0).toInt(), 80);
    }

    void playPauseToggle()
    {
        QSignalSpy spy(window.get(), &MainWindow::signal_playOrPause);
        // Checks the last emitted flag, the state label and the play button icon together, so the
        // three cannot drift apart.
        auto expectState = [&](bool playing) {
            QCOMPARE(spy.last().at(0).toBool(), playing);
            QCOMPARE(ui->label_play_state->text(), playing ? QStringLiteral("正在播放...") : QStringLiteral("暂停"));
            QVERIFY(ui->pushButton->styleSheet().contains(playing ? QStringLiteral(":/main/image/Media-Pause-128.png")
                                                                  : QStringLiteral(":/main/image/Media-Play-128.png")));
        };
        QTest::mouseClick(ui->pushButton, Qt::LeftButton);
        expectState(false); // the first click asks the playing list to pause
        QTest::mouseClick(ui->pushButton, Qt::LeftButton);
        expectState(true);
        // Tray commands show their state but leave the toggle alone.
        window->slotStopPlay();
        expectState(false);
        window->slotStartPlay();
        expectState(true);
        QTest::mouseClick(ui->pushButton, Qt::LeftButton);
        expectState(false);
        // Five emissions: three clicks plus the two tray commands, each of which also emits
        // signal_playOrPause.
        QCOMPARE(spy.size(), 5);
    }

    void tabSlide_data()
    {
        QTest::addColumn<PanelTab>("from");
        QTest::addColumn<PanelTab>("to");
        QTest::addColumn<int>("enterX"); // where the new panel starts; 0 = nothing happens
        // Moving right in the order online, download, user, forum brings the new panel in from
        // +700; moving left brings it in from −700.
        QTest::newRow("online to download") << TabOnline << TabDownload << 700;
        QTest::newRow("user to download") << TabUser << TabDownload << -700;
        QTest::newRow("forum to online") << TabForum << TabOnline << -700;
        QTest::newRow("online to forum") << TabOnline << TabForum << 700;
        QTest::newRow("same tab") << TabUser << TabUser << 0;
    }

    void tabSlide()
    {
        QFETCH(PanelTab, from);
        QFETCH(PanelTab, to);
        QFETCH(int, enterX);
        window->changeToTab(from);
        settle();
        // Indexed by PanelTab, so the enum values must follow the order online, download, user,
        // forum.
        QPushButton *buttons[] = {ui->btn_tab_online, ui->btn_tab_download, ui->btn_tab_user, ui->btn_tab_forum};
        QWidget *oldPanel = window->panelFor(from);
        QWidget *newPanel = window->panelFor(to);
        const QRect oldBefore = oldPanel->geometry();

        // A slide is started by emitting the click: a real click spins the event loop, which
        // could already move the animation past its start. Clicking the checked tab is real.
        if (enterX == 0)
            QTest::mouseClick(buttons[to], Qt::LeftButton);
        else
            emit buttons[to]->clicked();
        QCOMPARE(window->currentPanel(), to);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(buttons[i]->isChecked(), i == int(to));

        // Same tab: no animation starts, and the old panel keeps its place and stays shown.
        if (enterX == 0) {
            QVERIFY(animations().isEmpty());
            QCOMPARE(oldPanel->geometry(), oldBefore);
            QVERIFY(oldPanel->isVisible());
            return;
        }
        // One animation per panel. At the start the new panel sits at enterX and the old one still
        // at 0, both 700 × 630.
        QCOMPARE(animations().size(), 2);
        QCOMPARE(newPanel->geometry(), QRect(enterX, 0, 700, 630));
        QCOMPARE(oldPanel->geometry(), QRect(0, 0, 700, 630));
        QVERIFY(newPanel->isVisible());
        settle();
        // After the slide the stack's current page is the new panel, and the old one ends up
        // hidden.
        QCOMPARE(ui->panelStackedWidget->currentWidget(), newPanel);
        // The stack lays its page out on its next layout request.
        QTRY_COMPARE(newPanel->geometry(), ui->panelStackedWidget->rect());
        QVERIFY(newPanel->isVisible());
        QVERIFY(!oldPanel->isVisible());
    }

    void listSwitch_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::newRow("favourites") << "favoriteBtn" << 1;
        QTest::newRow("local") << "localBtn" << 2;
        QTest::newRow("history again") << "historyBtn" << 0;
    }

    void listSwitch()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        // The history row first switches to the local list, so the history click is a real change
        // and not a click on the current list.
        if (index == 0)
            QTest::mouseClick(ui->localBtn, Qt::LeftButton);
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(window->currentPlayList(), index);
        QCOMPARE(ui->listStackedWidget->currentIndex(), index);
        const QList<QPushButton *> buttons{ui->historyBtn, ui->favoriteBtn, ui->localBtn};
        // Exactly one list button is checked, and it matches the stack index.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(buttons[i]->isChecked(), i == index);
    }

    void exitQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("quits");
        QTest::newRow("no stays") << int(QMessageBox::No) << false;
        QTest::newRow("yes quits") << int(QMessageBox::Yes) << true;
    }

    void exitQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, quits);
        // Supplies the single answer the exit question gets, so no box waits for a person.
        MessageBoxHelper::presetAnswers({QMessageBox::StandardButton(answer)});
        QVERIFY(window->systemTray().icon()->isVisible());

        // Quitting ends the application's event loop at once; without a quit the loop runs
        // on until the guard, which starts only after the click.
        QTimer guard;
        guard.setSingleShot(true);
        // Exit code 1 from the guard marks a window that stayed. A quit ends the loop with 0
        // first.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        // The click is queued until exec runs, because the quit it may cause has to end a running
        // loop.
        QTimer::singleShot(0, ui->btn_close, [this, &guard] {
            QTest::mouseClick(ui->btn_close, Qt::LeftButton);
            guard.start(300);
        });
        // 0 means the window quit the application; 1 means the guard fired 300 ms after the click.
        const bool quit = QCoreApplication::exec() == 0;

        const auto shown = MessageBoxHelper::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, MessageBoxHelper::Kind::Question);
        QCOMPARE(shown[0].title, QStringLiteral("提示"));
        QCOMPARE(shown[0].text, QStringLiteral("确定退出吗？"));
        QCOMPARE(quit, quits);
        // Quitting hides the tray icon; answering no leaves it shown.
        QCOMPARE(window->systemTray().icon()->isVisible(), !quits);
    }

    void minimiseAndTray_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("with tray") << true;
        QTest::newRow("without tray") << false;
    }

    void minimiseAndTray()
    {
        QFETCH(bool, trayAvailable);
        // Forces the tray to be reported as present or absent, whatever the desktop offers.
        CSystemTray::setAvailabilityForTesting(trayAvailable);
        QTest::mouseClick(ui->btn_min, Qt::LeftButton);
        if (trayAvailable) {
            QVERIFY(window->isHidden());
        } else {
            // No tray to come back through: minimised, still on the task bar.
            QVERIFY(window->isVisible());
            QVERIFY(window->windowState() & Qt::WindowMinimized);
        }
        CSystemTray &tray = window->systemTray();
        tray.slotTrayActivated(QSystemTrayIcon::Trigger); // a single click does nothing
        // With a tray the window stays hidden. Without one it stays shown, still minimised.
        QCOMPARE(window->isHidden(), trayAvailable);
        // A double click restores the window in both cases and clears the minimised state.
        tray.slotTrayActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        QVERIFY(!(window->windowState() & Qt::WindowMinimized));
    }

    void trayMenu()
    {
        CSystemTray &tray = window->systemTray();
        QStringList texts;
        for (QAction *action : tray.contextMenu()->actions())
            texts << action->text();
        // The indexes used below follow this order: 0 shows the window, 1 plays, 2 pauses, 3 opens
        // the speed submenu, 4 opens the sleep submenu.
        QCOMPARE(texts, (QStringList{"显示主界面", "播放", "暂停", "播放速度", "定时停止", "退出"}));
        QCOMPARE(tray.icon()->contextMenu(), tray.contextMenu());
        QVERIFY(!tray.icon()->icon().isNull());
        QCOMPARE(tray.checkUpdate()->text(), QStringLiteral("检查更新"));

        QSignalSpy play(window.get(), &MainWindow::signal_playOrPause);
        // Play, then pause: the two emitted flags are true and then false, and the state label
        // ends on the paused text.
        tray.contextMenu()->actions().at(1)->trigger();
        tray.contextMenu()->actions().at(2)->trigger();
        QCOMPARE(play.size(), 2);
        QCOMPARE(play.at(0).at(0).toBool(), true);
        QCOMPARE(play.at(1).at(0).toBool(), false);
        QCOMPARE(ui->label_play_state->text(), QStringLiteral("暂停"));

        window->hide();
        tray.contextMenu()->actions().at(0)->trigger();
        QVERIFY(window->isVisible());

        // The speed chosen in the tray is every list's, and the play button's menu shows it.
        tray.contextMenu()->actions().at(3)->menu()->actions().at(3)->trigger();
        // Entry 3 of the speed submenu sets the rate to 1.5.
        QCOMPARE(window->speed()->rate(), 1.5);
        // Every play list in the list stack is checked, so the rate must reach each engine, not
        // only the playing one.
        for (QWidget *page : ui->listStackedWidget->findChildren<PlayListBase *>())
            QCOMPARE(static_cast<PlayListBase *>(page)->engine()->rate(), 1.5f);
        QMenu *speedMenu = nullptr;
        // The zero-delay timer fires once an event loop runs with the menu open, whether that is
        // the menu's own loop or QTRY_VERIFY's. It captures the active popup and closes it.
        QTimer::singleShot(0, this, [&] {
            speedMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (speedMenu)
                speedMenu->close();
        });
        emit ui->pushButton->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(speedMenu);
        QCOMPARE(speedMenu->title(), QStringLiteral("播放速度"));
        QVERIFY(speedMenu->actions().at(3)->isChecked());
        window->speed()->setRate(1.0); // the next window starts at normal speed again

        // Entry 0 of the sleep submenu switches the sleep timer to countdown mode.
        tray.contextMenu()->actions().at(4)->menu()->actions().at(0)->trigger();
        QCOMPARE(window->sleep()->mode(), SleepTimer::Countdown);
    }

    void titleBarDrag_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("releaseFirst");
        QTest::addColumn<QPoint>("moved");
        // Only a left-button press followed by moves drags the window: it follows the 30, 20
        // offset, with one moveTo per move. A right-button drag, or moves after the release, leave
        // it in place.
        QTest::newRow("left drag") << int(Qt::LeftButton) << false << QPoint(30, 20);
        QTest::newRow("right drag") << int(Qt::RightButton) << false << QPoint(0, 0);
        QTest::newRow("move after release") << int(Qt::LeftButton) << true << QPoint(0, 0);
    }

    void titleBarDrag()
    {
        QFETCH(int, button);
        QFETCH(bool, releaseFirst);
        QFETCH(QPoint, moved);
        TitleWidget *bar = ui->widget_titleBar;
        const auto b = Qt::MouseButton(button);
        window->move(100, 100);
        const QPoint before = window->pos();
        // (300, 10) lies inside the 1201-wide bar, clear of the title label and the login button.
        const QPoint start = bar->mapToGlobal(QPoint(300, 10));
        QSignalSpy spy(bar, &TitleWidget::moveTo);
        mouse(bar, QEvent::MouseButtonPress, b, b, start);
        if (releaseFirst)
            mouse(bar, QEvent::MouseButtonRelease, b, Qt::NoButton, start);
        // The moves carry the button as held even after a release, so the bar must go by its own
        // press state and not by the buttons in the event.
        const Qt::MouseButtons held(b);
        mouse(bar, QEvent::MouseMove, Qt::NoButton, held, start + QPoint(10, 5));
        mouse(bar, QEvent::MouseMove, Qt::NoButton, held, start + QPoint(30, 20));
        mouse(bar, QEvent::MouseButtonRelease, b, Qt::NoButton, start + QPoint(30, 20));
        QCOMPARE(window->pos() - before, moved);
        // Two moves give two moveTo signals when dragging, and none otherwise.
        QCOMPARE(spy.size(), moved.isNull() ? 0 : 2);
    }

    void forwardedLinkLoadsAlbum_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("album");
        // The album id is the text after the scheme with every slash removed: 12/34/5/ gives
        // 12345.
        QTest::newRow("link") << "aurelo://12345/" << "12345";
        QTest::newRow("several slashes") << "aurelo://12/34/5/" << "12345";
    }

    void forwardedLinkLoadsAlbum()
    {
        QFETCH(QString, message);
        QFETCH(QString, album);
        window->slot_MessageAvailable(message);
        QCOMPARE(window->requestedAlbum(), album);
    }

    // A refused album request (no id) leaves nothing behind; one still waiting for its answer
    // is given up and released with the window.
    void albumRequestReleased_data()
    {
        QTest::addColumn<QString>("album");
        QTest::addColumn<bool>("neverAccepted"); // the service's queue of connections is full
        QTest::newRow("empty id") << QString() << false;
        QTest::newRow("answer never comes") << QStringLiteral("12345") << false;
        QTest::newRow("connection never accepted") << QStringLiteral("12345") << true;
    }

    void albumRequestReleased()
    {
        QFETCH(QString, album);
        QFETCH(bool, neverAccepted);
        HttpFixture service;
        service.fallback([](const HttpFixture::Request &) {
            HttpFixture::Reply reply;
            reply.stall = true;
            return reply;
        });
        // A loopback listener that never accepts, its queue filled by one waiting client:
        // a further connection attempt hangs until the connect time-out.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        // A backlog of 0 with one client connected fills the queue. Port 0 lets the system pick
        // the port, which getsockname reads back.
        QVERIFY(::listen(listener, 0) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        QVERIFY(::connect(waiting, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        // Closes both sockets and restores the 15000 and 30000 time-outs on every exit from the
        // test, including a failed check.
        const auto closeSockets = qScopeGuard([&] {
            ::close(waiting);
            ::close(listener);
            AureloService::setTimeouts(15000, 30000);
        });
        // neverAccepted aims the request at the listener that never accepts. Otherwise it goes to
        // the fixture, which stalls every reply.
        const QString endpoint = neverAccepted ? QStringLiteral("http://127.0.0.1:%1/x").arg(ntohs(address.sin_port))
                                               : service.baseUrl() + QStringLiteral("/AureloServiceAndroid.asmx");
        AureloService::setDefaultEndpoint(endpoint);
        // The short 4000 ms time-outs let the abandoned request end within the 10 s wait below.
        AureloService::setTimeouts(4000, 4000);
        window->loadAlbum(album);
        // The default goes back to empty right after loadAlbum, so windows made later do not reach
        // this test's endpoint.
        AureloService::setDefaultEndpoint(QString());
        const QPointer<const AureloService> request = window->albumRequest();
        // An empty id creates no request, so the pointer is null. Any id keeps a request alive
        // until it ends.
        QCOMPARE(request.isNull(), album.isEmpty());
        if (!album.isEmpty() && !neverAccepted)
            QTRY_COMPARE(service.requestCount(), 1);
        if (neverAccepted)
            QTest::qWait(300); // connecting
        QElapsedTimer timer;
        timer.start();
        // Destroying the window must not wait for the pending request: it must take under 1.5 s,
        // well below the 4 s time-out.
        window.reset();
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // A call left connecting ends at its time-out and releases itself.
        QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 10000);
    }

    // The advertisement list reaches the strips of the catalogue panel, the book page and
    // the account panel, each taking its own position's picture and link.
    void advertisementsReachTheThreePanels()
    {
        // One entry per position, each with a saved 16 × 8 green picture file and a link of its
        // own.
        QVector<SAdInfo> info;
        for (const char *position : {"main", "mid", "personal"}) {
            QImage picture(16, 8, QImage::Format_RGB32);
            picture.fill(Qt::green);
            const QString file = QDir::current().filePath(QLatin1String(position) + QStringLiteral(".png"));
            QVERIFY(picture.save(file));
            info.append({QLatin1String(position), QString(), file,
                         QStringLiteral("http://ad.example/") + QLatin1String(position), QImage()});
        }
        window->slot_getAdFinished(info);
        for (const char *name : {"adMainLabel", "adMidLabel", "adPersonalLabel"}) {
            auto *label = window->findChild<CAdLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            QVERIFY2(!label->pixmap().isNull(), name);
            // Each label's pixmap is scaled to that label's own size.
            QCOMPARE(label->pixmap().size(), label->size());
        }
        // link takes a position name and returns the link stored for that position.
        QCOMPARE(window->findChild<CAdLabel *>(QStringLiteral("adMainLabel"))->link(QStringLiteral("main")),
                 QStringLiteral("http://ad.example/main"));
        QCOMPARE(window->findChild<CAdLabel *>(QStringLiteral("adMidLabel"))->link(QStringLiteral("mid")),
                 QStringLiteral("http://ad.example/mid"));
        QCOMPARE(window->findChild<CAdLabel *>(QStringLiteral("adPersonalLabel"))->link(QStringLiteral("personal")),
                 QStringLiteral("http://ad.example/personal"));
    }

    // A catalogue action that needs a signed-in user shows the login dialog.
    void needLoginShowsTheDialog()
    {
        auto *dialog = window->findChild<LoginDialog *>();
        QVERIFY(dialog);
        // The dialog already exists, hidden, before anything asks for a login.
        QVERIFY(!dialog->isVisible());
        auto *online = qobject_cast<OnlinePanel *>(window->panelFor(TabOnline));
        QVERIFY(online);
        emit online->signalNeedLogin();
        QTRY_VERIFY(dialog->isVisible());
        // Hidden again, so the second signal has to show it anew.
        dialog->hide();
        emit SongDetailsWidget::instance()->signalNotLogin(); // the book page's comment or present
        QTRY_VERIFY(dialog->isVisible());
    }

    void detailPageJumpSlidesBackToOnline()
    {
        // The user tab lies to the right of online in the tab order, so the jump slides online in
        // from −700.
        window->changeToTab(TabUser);
        settle();
        window->slotJumpToDetailPage(QStringLiteral("7"));
        QCOMPARE(window->currentPanel(), TabOnline);
        QVERIFY(ui->btn_tab_online->isChecked());
        QCOMPARE(window->panelFor(TabOnline)->geometry(), QRect(-700, 0, 700, 630));
        settle();
        // Already on the online tab, a second jump starts no slide.
        window->slotJumpToDetailPage(QStringLiteral("8"));
        QVERIFY(animations().isEmpty());
    }

    // The play bar drives the real lists: a local file started from the list reaches the
    // bar with its title, the play button pauses it, next moves to the following file.
    void playBarDrivesTheLists()
    {
        window.reset(); // one window at a time: the play lists are shared single objects
        // Two 4-second files under ZRDownload/书 form the local list that the new window loads.
        QVERIFY(TestAudio::makeMp3(QStringLiteral("ZRDownload/书/第一章.mp3"), 4));
        QVERIFY(TestAudio::makeMp3(QStringLiteral("ZRDownload/书/第二章.mp3"), 4));
        window = std::make_unique<MainWindow>();
        ui = window->form();
        ListLocal *local = ListLocal::instance();
        // The local list is the third page of the list stack, matching localBtn's index 2.
        QCOMPARE(ui->listStackedWidget->indexOf(local), 2);

        QTest::mouseClick(ui->localBtn, Qt::LeftButton);
        QCOMPARE(ui->listStackedWidget->currentWidget(), local);
        QCOMPARE(local->tree()->topLevelItemCount(), 2);
        // Double-clicking the first row starts it. The 5 s time-outs give the audio engine time to
        // start.
        local->itemDoubleClicked(local->tree()->topLevelItem(0), 0);
        QTRY_COMPARE_WITH_TIMEOUT(local->engine()->state(), int(VLCPlayer::Playing), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ui->label_play_title->text().contains(QStringLiteral("第一章")), 5000);

        QTest::mouseClick(ui->pushButton, Qt::LeftButton); // first click asks for a pause
        QTRY_COMPARE_WITH_TIMEOUT(local->engine()->state(), int(VLCPlayer::Paused), 5000);
        QCOMPARE(ui->label_play_state->text(), QStringLiteral("暂停"));

        QTest::mouseClick(ui->nextPlayBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ui->label_play_title->text().contains(QStringLiteral("第二章")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(local->engine()->state(), int(VLCPlayer::Playing), 5000);

        // Stopping every list leaves the engine not playing, so nothing plays on after the test.
        window->stopAllLists();
        QTRY_VERIFY_WITH_TIMEOUT(local->engine()->state() != int(VLCPlayer::Playing), 5000);
    }

    void hostClearedWithWindow()
    {
        window.reset();
        // Destroying the window clears the ListHost registration that windowAtStart checks.
        QCOMPARE(ListHost::instance(), nullptr);
    }
};

// QTEST_MAIN builds a QApplication, which the windows, tray icon and popup menus here need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
