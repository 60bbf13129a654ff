#include "MainWindow.h"

#include "AureloService.h"
#include "BookEntity.h"
#include "CataloguePayloads.h"
#include "DesktopShortcut.h"
#include "ForumPanel.h"
#include "MainWindowForm.h"
#include "ListFavorite.h"
#include "ListHistory.h"
#include "ListLocal.h"
#include "MessageBoxHelper.h"
#include "ShellLog.h"
#include "Startup.h"
#include "TitleWidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTime>

namespace {

bool &createsDesktopShortcut()
{
    static bool enabled = true;
    return enabled;
}

MainWindow *&theInstance()
{
    static MainWindow *window = nullptr;
    return window;
}

QString clockText(int seconds)
{
    return QTime(0, 0).addMSecs(qint64(seconds) * 1000).toString(QStringLiteral("hh:mm:ss"));
}

// "hh:mm:ss" (or "mm:ss", "ss") in seconds.
int secondsOf(const QString &clock)
{
    int seconds = 0;
    for (const QString &part : clock.split(QLatin1Char(':')))
        seconds = seconds * 60 + part.trimmed().toInt();
    return seconds;
}

QWidget *placeholderPage(const char *name)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

const QRect kPanelRect(0, 0, 700, 630);

} // namespace

MainWindow *MainWindow::instance()
{
    if (!theInstance())
        theInstance() = new MainWindow;
    return theInstance();
}

void MainWindow::setCreatesDesktopShortcut(bool enabled)
{
    createsDesktopShortcut() = enabled;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<MainWindowForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    if (createsDesktopShortcut()) {
        const QString exe = QDir::toNativeSeparators(QApplication::applicationFilePath());
        createShortcut(exe, Startup::directoryOf(exe) + DesktopShortcut::linkFileName(), QStringLiteral("Aurelo听书"));
    }

    connect(ui->widget_titleBar, &TitleWidget::moveTo, this, &MainWindow::moveTo);
    applySkin();

    ui->btn_tab_online->setChecked(true);

    // Content panels, in stack order download, forum, online, user.
    downPanel = placeholderPage("downPanel");
    forumPanel = new ForumPanel;
    onlinePanel = placeholderPage("onlinePanel");
    userPanel = placeholderPage("userPanel");
    for (QWidget *panel : {downPanel, static_cast<QWidget *>(forumPanel), onlinePanel, userPanel})
        ui->panelStackedWidget->addWidget(panel);
    currentTab = TabOnline;
    ui->panelStackedWidget->setCurrentWidget(onlinePanel);

    connect(ui->playProgressSlider, &QSlider::sliderReleased, this, &MainWindow::OnSlierReleased);
    connect(ui->pushButton, &QPushButton::clicked, this, &MainWindow::OnPlayOrPause);

    connect(ui->prevPlayBtn, &QPushButton::clicked, this, &MainWindow::prevPlay);
    connect(ui->nextPlayBtn, &QPushButton::clicked, this, &MainWindow::nextPlay);
    // Play lists, in stack order history, favourites, local. The play bar's requests go to
    // all three; only the list whose engine is in the matching state reacts. Title and
    // position come back from whichever list plays.
    history = ListHistory::instance();
    favorite = ListFavorite::instance();
    local = ListLocal::instance();
    for (PlayListBase *list : {static_cast<PlayListBase *>(history), static_cast<PlayListBase *>(favorite),
                               static_cast<PlayListBase *>(local)}) {
        ui->listStackedWidget->addWidget(list);
        connect(this, &MainWindow::volumeChanged, list, &PlayListBase::volumeChanged);
        connect(this, &MainWindow::signal_playOrPause, list, &PlayListBase::OnPlayOrPause);
        connect(this, &MainWindow::signal_sliderReleased, list, &PlayListBase::OnStoryTimeChange);
        connect(list, &PlayListBase::signal_changeTitle, this, &MainWindow::OnChangeStoryTitle);
        connect(list, &PlayListBase::signal_currentSecond, this, &MainWindow::OnSetCurrentSecond);
    }
    connect(history, &BookPlayList::signal_jumpToDownPage, this, &MainWindow::slotJumpToDetailPage);
    connect(favorite, &BookPlayList::signal_jumpToDownPage, this, &MainWindow::slotJumpToDetailPage);
    ui->listStackedWidget->setCurrentWidget(history);
    ui->historyBtn->setChecked(true);
    currentList = 0;

    ui->soundSlider->setRange(0, 100);
    ui->soundSlider->setValue(50);

    connect(&tray, &CSystemTray::signalQuit, this, &MainWindow::on_btn_close_clicked);
    connect(&tray, &CSystemTray::signalShowMain, this, &MainWindow::showNormal);
    connect(&tray, &CSystemTray::signalCheckUpdate, this, &MainWindow::slotCheckUpdate);
    connect(&tray, &CSystemTray::signalStart, this, &MainWindow::slotStartPlay);
    connect(&tray, &CSystemTray::signalStop, this, &MainWindow::slotStopPlay);

    ListHost::setInstance(this);
}

MainWindow::~MainWindow()
{
    if (ListHost::instance() == this)
        ListHost::setInstance(nullptr);
    if (theInstance() == this)
        theInstance() = nullptr;
}

// The background: "skin/2.png" at 90 % opacity, saved as "skin/curr.png" for the styles.
void MainWindow::applySkin()
{
    const QPixmap source(QStringLiteral("skin/2.png"));
    if (!source.isNull()) {
        QPixmap skin(source.size());
        skin.fill(Qt::transparent);
        QPainter painter(&skin);
        painter.setOpacity(0.9);
        painter.drawPixmap(0, 0, source);
        painter.end();
        skin.save(QStringLiteral("skin/curr.png"));
    }
    // Without a skin the form keeps its plain dark background (a missing image would only
    // produce a warning at every repaint).
    if (!QFileInfo::exists(QStringLiteral("skin/curr.png")))
        return;
    ui->widget_bg->setStyleSheet(QStringLiteral("background-image: url(./skin/curr.png);"));
    ui->widget_main->setStyleSheet(QStringLiteral("background-image: url(./skin/curr.png);color:#ffffff;"));
    setStyleSheet(QStringLiteral("QScrollBar:{background-image: url(skin/curr.png)}"));
}

QWidget *MainWindow::panelFor(PanelTab tab) const
{
    switch (tab) {
    case TabOnline: return onlinePanel;
    case TabDownload: return downPanel;
    case TabUser: return userPanel;
    case TabForum: return forumPanel;
    }
    return nullptr;
}

void MainWindow::moveTo(QPoint p)
{
    move(frameGeometry().topLeft() + p);
}

void MainWindow::changeToTab(PanelTab tab)
{
    if (tab == currentTab)
        return;
    QPushButton *buttons[] = {ui->btn_tab_online, ui->btn_tab_download, ui->btn_tab_user, ui->btn_tab_forum};
    buttons[tab]->setChecked(true); // the others uncheck: one bar, exclusive buttons
    slide(panelFor(currentTab), panelFor(tab), tab < currentTab);
    currentTab = tab;
}

// The new panel slides in from the right (from the left when going backward) while the
// old one slides out the other way; each animation takes 200 ms.
void MainWindow::slide(QWidget *from, QWidget *to, bool backward)
{
    const int shift = backward ? kPanelRect.width() : -kPanelRect.width();
    to->setGeometry(610, 0, 700, 630);
    to->show();

    auto *enter = new QPropertyAnimation(to, "geometry", this);
    enter->setDuration(200);
    enter->setStartValue(kPanelRect.translated(-shift, 0));
    enter->setEndValue(kPanelRect);
    connect(enter, &QPropertyAnimation::finished, this, [this, to] {
        to->show();
        // The stack follows the tab once the slide is over (and lays the page out to its size).
        if (panelFor(currentTab) == to)
            ui->panelStackedWidget->setCurrentWidget(to);
    });

    auto *leave = new QPropertyAnimation(from, "geometry", this);
    leave->setDuration(200);
    leave->setStartValue(kPanelRect);
    leave->setEndValue(kPanelRect.translated(shift, 0));
    connect(leave, &QPropertyAnimation::finished, from, &QWidget::hide);

    enter->start(QAbstractAnimation::DeleteWhenStopped);
    leave->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::OnChangeStoryTitle(QString title, QString position, QString length)
{
    ui->label_play_title->setText(title);
    ui->label_2->setText(position);
    totalSeconds = length.toInt();
    ui->label_3->setText(clockText(totalSeconds));
    ui->playProgressSlider->setRange(0, totalSeconds);
    // While the listener holds the handle, the release must seek where it was let go.
    if (!ui->playProgressSlider->isSliderDown())
        ui->playProgressSlider->setValue(secondsOf(position));
}

void MainWindow::OnSetCurrentSecond(int second)
{
    if (!ui->playProgressSlider->isSliderDown())
        ui->playProgressSlider->setValue(second);
    ui->label_play_state->setText(QStringLiteral("正在播放..."));
    ui->label_2->setText(clockText(second));
    ui->playProgressSlider->repaint();
}

void MainWindow::OnSlierReleased()
{
    emit signal_sliderReleased(ui->playProgressSlider->value());
}

void MainWindow::OnPlayOrPause()
{
    emit signal_playOrPause(playToggle);
    setPlayState(playToggle);
    playToggle = !playToggle;
}

void MainWindow::setPlayState(bool playing)
{
    ui->pushButton->setStyleSheet(MainWindowForm::playButtonStyle(playing));
    ui->label_play_state->setText(playing ? QStringLiteral("正在播放...") : QStringLiteral("暂停"));
}

void MainWindow::slotStartPlay()
{
    setPlayState(true);
    emit signal_playOrPause(true);
}

void MainWindow::slotStopPlay()
{
    setPlayState(false);
    emit signal_playOrPause(false);
}

void MainWindow::on_btn_min_clicked()
{
    // Hidden, the window comes back through the tray icon; where the desktop has no tray
    // it is minimised instead, so that the task bar still reaches it.
    if (CSystemTray::isAvailable())
        hide();
    else
        showMinimized();
}

void MainWindow::on_btn_close_clicked()
{
    if (MessageBoxHelper::question(this, QStringLiteral("提示"), QStringLiteral("确定退出吗？"),
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    tray.hide();
    QApplication::quit();
}

void MainWindow::on_btn_tab_online_clicked() { changeToTab(TabOnline); }
void MainWindow::on_btn_tab_download_clicked() { changeToTab(TabDownload); }
void MainWindow::on_btn_tab_user_clicked() { changeToTab(TabUser); }
void MainWindow::on_btn_tab_forum_clicked() { changeToTab(TabForum); }

void MainWindow::showList(int index)
{
    QPushButton *buttons[] = {ui->historyBtn, ui->favoriteBtn, ui->localBtn};
    buttons[index]->setChecked(true); // the others uncheck: one bar, exclusive buttons
    ui->listStackedWidget->setCurrentIndex(index);
    currentList = index;
}

void MainWindow::on_historyBtn_clicked() { showList(0); }
void MainWindow::on_favoriteBtn_clicked() { showList(1); }
void MainWindow::on_localBtn_clicked() { showList(2); }

PlayListBase *MainWindow::listAt(int index) const
{
    switch (index) {
    case 0: return history;
    case 1: return favorite;
    case 2: return local;
    }
    return nullptr;
}

// Previous and next act on the list shown in the switcher, whichever list plays.
void MainWindow::prevPlay()
{
    if (PlayListBase *list = listAt(currentList))
        list->previousChapter();
}

void MainWindow::nextPlay()
{
    if (PlayListBase *list = listAt(currentList))
        list->nextChapter();
}

void MainWindow::on_soundSlider_sliderMoved(int position)
{
    emit volumeChanged(position);
}

void MainWindow::on_loginBtn_clicked()
{
    // Opens the login dialog once the account services are in place.
}

void MainWindow::slotCheckUpdate()
{
    // Updates are checked only at start-up, by the updater.
}

void MainWindow::slotJumpToDetailPage(QString id)
{
    Q_UNUSED(id) // the online panel shows the book's page once it is in place
    if (currentTab != TabOnline)
        changeToTab(TabOnline);
}

void MainWindow::slotDownSong(QString url, QString id, QString title, bool isNewUrl)
{
    // The single entry for queueing chapter downloads, filled once the download panel is in place.
    Q_UNUSED(url)
    Q_UNUSED(id)
    Q_UNUSED(title)
    Q_UNUSED(isNewUrl)
}

void MainWindow::slotDownSong(QString url, QString id, QString title)
{
    slotDownSong(url, id, title, true);
}

void MainWindow::stopAllLists()
{
    // Called by a list before it starts a chapter, so that only one list plays.
    history->stopVideo();
    local->stopVideo();
    favorite->stopVideo();
}

void MainWindow::slot_MessageAvailable(QString msg)
{
    qCInfo(lcShell).noquote() << "message:" << msg;
    loadAlbum(Startup::albumIdFromLink(msg));
}

// Fetches the album and starts its first chapter in the play history.
void MainWindow::loadAlbum(QString id)
{
    qCInfo(lcShell).noquote() << "loadAlbum:" << id;
    albumId = id;
    // An earlier request still under way is left to finish (it deletes itself); only the
    // latest one is answered.
    if (albumClient)
        disconnect(albumClient, nullptr, this, nullptr);
    albumClient = new AureloService;
    connect(albumClient, &AureloService::ended_GetAlbum, this, &MainWindow::slotGetAlbum);
    connect(albumClient, &QObject::destroyed, this, [this, client = albumClient] {
        if (albumClient == client)
            albumClient = nullptr;
    });
    albumClient->start_GetAlbum(id);
}

void MainWindow::slotGetAlbum(QString res, bool isError, QString errStr)
{
    Q_UNUSED(errStr)
    BookEntity book;
    if (isError || !readAlbum(res, &book))
        return;
    const QString first = firstChapterAddress(book);
    if (first.startsWith(QLatin1String("http")))
        history->OnAddPlayList(book.title, QString(), book);
    else if (first.startsWith(QLatin1Char('.')))
        history->OnAddPlayList(book.title, QStringLiteral("/"), book);
    else
        MessageBoxHelper::information(this, QStringLiteral("错误"), QStringLiteral("加载播放，播放路径不正确！"));
}

void MainWindow::createShortcut(QString target, QString linkPath, QString description)
{
    if (DesktopShortcut::create(target, linkPath, description))
        DesktopShortcut::copyToDesktop(linkPath);
}
