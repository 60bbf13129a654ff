#include "MainWindow.h"

#include "AppPaths.h"
#include "AureloService.h"
#include "BackgroundStart.h"
#include "CAdGet.h"
#include "BookEntity.h"
#include "CataloguePayloads.h"
#include "DesktopNotifier.h"
#include "DesktopShortcut.h"
#include "DownloadNotices.h"
#include "DownloadedChapters.h"
#include "DownObject.h"
#include "DownPanel.h"
#include "ExactPalette.h"
#include "ForumPanel.h"
#include "InlineNotice.h"
#include "KeyboardControls.h"
#include "MainWindowForm.h"
#include "ListFavorite.h"
#include "ListHistory.h"
#include "ListLocal.h"
#include "LoginDialog.h"
#include "MessageBoxHelper.h"
#include "MprisService.h"
#include "NowPlaying.h"
#include "OnlinePanel.h"
#include "PersonalService.h"
#include "PauseRewind.h"
#include "PlaybackSpeed.h"
#include "ServicePrompt.h"
#include "ShellLog.h"
#include "SleepInhibitor.h"
#include "SleepTimer.h"
#include "SongDetailsWidget.h"
#include "Startup.h"
#include "TitleWidget.h"
#include "UserPanel.h"
#include "VLCPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>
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

const QRect kPanelRect(0, 0, 700, 630);

// The services' notices and questions as boxes over the window.
class WindowPrompt : public ServicePrompt
{
public:
    explicit WindowPrompt(QWidget *window) : m_window(window) {}
    void inform(const QString &title, const QString &text) override
    {
        MessageBoxHelper::information(m_window, title, text);
    }
    bool confirm(const QString &title, const QString &text) override
    {
        return MessageBoxHelper::information(m_window, title, text, QMessageBox::Yes | QMessageBox::No) !=
               QMessageBox::No;
    }

private:
    QWidget *m_window;
};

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
    // Flags first: changing them on a built window makes every widget again.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->setupUi(this, prepareSkin());

    // The installed package has its menu entry; the launcher belongs to the folder build.
    if (createsDesktopShortcut() && !AppPaths::packaged()) {
        const QString exe = QDir::toNativeSeparators(QApplication::applicationFilePath());
        createShortcut(exe, Startup::directoryOf(exe) + DesktopShortcut::linkFileName(), QStringLiteral("Aurelo听书"));
    }

    connect(ui->widget_titleBar, &TitleWidget::moveTo, this, &MainWindow::moveTo);

    ui->btn_tab_online->setChecked(true);
    // A screen reader toggles a tab or list button without clicking it: switch all the same.
    // (A click toggles first; switching to the tab already shown does nothing.)
    const std::pair<QPushButton *, PanelTab> tabs[] = {{ui->btn_tab_online, TabOnline},
                                                       {ui->btn_tab_download, TabDownload},
                                                       {ui->btn_tab_user, TabUser},
                                                       {ui->btn_tab_forum, TabForum}};
    for (const auto &[button, tab] : tabs) {
        connect(button, &QPushButton::toggled, this, [this, tab = tab](bool checked) {
            if (checked)
                changeToTab(tab);
        });
    }
    QPushButton *listButtons[] = {ui->historyBtn, ui->favoriteBtn, ui->localBtn};
    for (int i = 0; i < 3; ++i) {
        connect(listButtons[i], &QPushButton::toggled, this, [this, i](bool checked) {
            if (checked && history)
                showList(i);
        });
    }

    ListHost::setInstance(this);
    prompt = std::make_unique<WindowPrompt>(this);
    ServicePrompt::install(prompt.get());
    // What the first picture does not show (the panels, the play lists, the login dialog,
    // the listening comforts) is built once the window is on screen.
    BackgroundStart::run(this, [this] { buildContent(); });
}

void MainWindow::buildContent()
{
    // Content panels, in stack order download, forum, online, user.
    downPanel = new DownPanel;
    forumPanel = new ForumPanel;
    onlinePanel = new OnlinePanel;
    userPanel = UserPanel::instance();
    for (QWidget *panel : std::initializer_list<QWidget *>{downPanel, forumPanel, onlinePanel, userPanel})
        ui->panelStackedWidget->addWidget(panel);
    currentTab = TabOnline;
    ui->panelStackedWidget->setCurrentWidget(onlinePanel);

    // The play bar talks to the lists through the catalogue panel and the book page, which
    // pass play/pause and seek on to all three lists; only the list whose engine is in the
    // matching state reacts. Title and position come back the same way.
    connect(onlinePanel, &OnlinePanel::signal_changeTitle, this, &MainWindow::OnChangeStoryTitle);
    connect(onlinePanel, &OnlinePanel::signal_currentSecond, this, &MainWindow::OnSetCurrentSecond);
    connect(this, &MainWindow::signal_sliderReleased, onlinePanel, &OnlinePanel::signal_storyTimeChange);
    connect(this, &MainWindow::signal_playOrPause, onlinePanel, &OnlinePanel::signal_playOrPause);
    connect(ui->playProgressSlider, &QSlider::sliderReleased, this, &MainWindow::OnSlierReleased);
    connect(ui->pushButton, &QPushButton::clicked, this, &MainWindow::OnPlayOrPause);
    connect(ui->prevPlayBtn, &QPushButton::clicked, this, &MainWindow::prevPlay);
    connect(ui->nextPlayBtn, &QPushButton::clicked, this, &MainWindow::nextPlay);

    // Play lists, in stack order history, favourites, local.
    history = ListHistory::instance();
    favorite = ListFavorite::instance();
    local = ListLocal::instance();
    // A downloaded chapter plays from its file wherever it is started.
    BookPlayList::setLocalCopyLookup(&DownloadedChapters::fileFor);
    const std::pair<PlayListBase *, QString> lists[] = {
        {history, QStringLiteral("播放历史")}, {favorite, QStringLiteral("我的收藏")}, {local, QStringLiteral("本地列表")}};
    for (const auto &[list, name] : lists) {
        list->tree()->setAccessibleName(name);
        ui->listStackedWidget->addWidget(list);
        connect(this, &MainWindow::volumeChanged, list, &PlayListBase::volumeChanged);
        connect(list, &PlayListBase::signal_playbackFailed, this, &MainWindow::OnPlaybackFailed);
    }
    ui->listStackedWidget->setCurrentWidget(history);
    ui->historyBtn->setChecked(true);
    currentList = 0;

    ui->soundSlider->setRange(0, 100);
    ui->soundSlider->setValue(50);

    // Login: the dialog hands the account to login(), the web API's answer comes back to
    // loginFinished(), which fills the user panel.
    personalService = PersonalService::instance();
    connect(personalService, &PersonalService::loginFinished, this, &MainWindow::loginFinished);
    connect(personalService, &PersonalService::signalRequestFailed, this, &MainWindow::slotServiceFailed);
    loginDialog = new LoginDialog(this);
    connect(loginDialog, &LoginDialog::signalSiteLogin, this, &MainWindow::login);
    loginDialog->hide();

    // Jumps to a book's page from the lists and the user panel; the catalogue panel's pages
    // ask for a login through the dialog. The jumps also bring the catalogue tab forward, so
    // that the page opened is the one on screen.
    connect(history, &BookPlayList::signal_jumpToDownPage, this, &MainWindow::slotJumpToDetailPage);
    connect(userPanel, &UserPanel::signalJumpToDetailPage, this, &MainWindow::slotJumpToDetailPage);
    connect(onlinePanel, &OnlinePanel::signalNeedLogin, loginDialog, &QWidget::show);
    connect(userPanel, &UserPanel::signalAddFavoriteList, favorite, &ListFavorite::slotAddFavoriteList);
    connect(favorite, &BookPlayList::signal_jumpToDownPage, this, &MainWindow::slotJumpToDetailPage);
    connect(userPanel, &UserPanel::signalClearFavoriteList, favorite, &ListFavorite::slotClearList);

    // The advertisements are fetched once; the one result feeds the three panels.
    BackgroundStart::run(this, [this] {
        adGetter = std::make_unique<CAdGet>();
        connect(adGetter.get(), &CAdGet::sig_getAdFinish, this, &MainWindow::slot_getAdFinished);
    });

    connect(&tray, &CSystemTray::signalQuit, this, &MainWindow::on_btn_close_clicked);
    connect(&tray, &CSystemTray::signalShowMain, this, &MainWindow::showNormal);
    connect(&tray, &CSystemTray::signalCheckUpdate, this, &MainWindow::slotCheckUpdate);
    connect(&tray, &CSystemTray::signalStart, this, &MainWindow::slotStartPlay);
    connect(&tray, &CSystemTray::signalStop, this, &MainWindow::slotStopPlay);

    setUpListeningComforts();
    qCInfo(lcShell) << "content built";
}

void MainWindow::setUpListeningComforts()
{
    const QList<PlayListBase *> lists{history, favorite, local};
    nowPlaying = new NowPlaying(lists, this);
    playbackSpeed = new PlaybackSpeed(lists, this);
    playbackSpeed->followBooks(nowPlaying);
    sleepTimer = new SleepTimer(nowPlaying, this);
    connect(this, &MainWindow::volumeChanged, nowPlaying, &NowPlaying::noteVolume);
    connect(nowPlaying, &NowPlaying::volumeRequested, ui->soundSlider, &QSlider::setValue);
    new KeyboardControls(this, nowPlaying, this);
    new SleepInhibitor(nowPlaying, this);
    downloadNotices = new DownloadNotices(this);
    connect(downloadNotices, &DownloadNotices::notice, new DesktopNotifier(this), &DesktopNotifier::notify);
    new MprisService(this, nowPlaying, playbackSpeed, [this](const QString &link) { slot_MessageAvailable(link); },
                     this);
    // The speed from the play button's right click and from the tray; the sleep timer from the tray.
    QMenu *speedMenu = playbackSpeed->createMenu(this);
    // The volume boost and going back a little after a pause, from the same menu.
    speedMenu->addSeparator();
    speedMenu->addMenu(playbackSpeed->createBoostMenu(speedMenu));
    QAction *rewind = speedMenu->addAction(QStringLiteral("暂停后回退"));
    rewind->setCheckable(true);
    rewind->setChecked(PauseRewind::isEnabled());
    connect(rewind, &QAction::toggled, this, [](bool on) { PauseRewind::setEnabled(on); });
    ui->pushButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->pushButton, &QWidget::customContextMenuRequested, speedMenu,
            [this, speedMenu](QPoint pos) { speedMenu->popup(ui->pushButton->mapToGlobal(pos)); });
    tray.addSubmenu(playbackSpeed->createMenu(tray.contextMenu()));
    tray.addSubmenu(sleepTimer->createMenu(tray.contextMenu()));
}

MainWindow::~MainWindow()
{
    // An album request still under way is given up and released with the window. A call
    // still connecting or sending does not look at being given up: after a second it is
    // left to end by itself (its time-outs bound it), and it then deletes itself.
    if (albumClient) {
        disconnect(albumClient, nullptr, this, nullptr);
        albumClient->abandon();
        if (albumClient->wait(kAbandonedWaitMs))
            delete albumClient;
    }
    if (ListHost::instance() == this)
        ListHost::setInstance(nullptr);
    if (ServicePrompt::current() == prompt.get())
        ServicePrompt::install(nullptr);
    if (theInstance() == this)
        theInstance() = nullptr;
}

// The background: "skin/2.png" at 90 % opacity, saved as "skin/curr.png" for the styles,
// which the form sets as it builds the window (styles set on a finished form would polish
// every widget twice). The image is made again only when the source changed since it was
// made (its size and time are kept in the image): encoding it takes longer than the rest of
// the start-up.
bool MainWindow::prepareSkin()
{
    const QString current = QStringLiteral("skin/curr.png");
    const QFileInfo source(AppPaths::skinSource());
    const QString stamp = QString::number(source.size()) + QLatin1Char(':') +
                          QString::number(source.lastModified().toMSecsSinceEpoch());
    const QString stampKey = QStringLiteral("aurelo-skin-source");
    const QImage background = source.exists() && QImageReader(current).text(stampKey) != stamp
                                  ? QImage(source.filePath())
                                  : QImage();
    if (!background.isNull()) {
        QImage skin(background.size(), QImage::Format_ARGB32_Premultiplied);
        skin.fill(Qt::transparent);
        QPainter painter(&skin);
        painter.setOpacity(0.9);
        painter.drawImage(0, 0, background);
        painter.end();
        // Kept indexed when the background allows it: the skin is decoded at every start.
        QImage indexed = ExactPalette::indexed(skin);
        QImage &saved = indexed.isNull() ? skin : indexed;
        saved.setText(stampKey, stamp);
        // Whole or not at all: a torn file would carry the stamp and never be made again.
        QSaveFile file(current);
        if (file.open(QIODevice::WriteOnly) && saved.save(&file, "PNG"))
            file.commit();
    }
    // Without a skin the form keeps its plain dark background (a missing image would only
    // produce a warning at every repaint).
    return QFileInfo::exists(current);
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
    if (tab == currentTab || !onlinePanel) // the panels come just after the first paint
        return;
    const PanelTab previous = currentTab;
    currentTab = tab; // first: checking the button below comes back here through its toggle
    QPushButton *buttons[] = {ui->btn_tab_online, ui->btn_tab_download, ui->btn_tab_user, ui->btn_tab_forum};
    buttons[tab]->setChecked(true); // the others uncheck: one bar, exclusive buttons
    slide(panelFor(previous), panelFor(tab), tab < previous);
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

void MainWindow::OnPlaybackFailed(int failure)
{
    const auto *list = qobject_cast<PlayListBase *>(sender());
    qCWarning(lcShell).noquote() << (failure == PlayListBase::ConnectionLost ? "stream broke off:" : "cannot play:")
                                 << (list ? list->engine()->location() : QString());
    ui->pushButton->setStyleSheet(MainWindowForm::playButtonStyle(false));
    ui->label_play_state->setText(failure == PlayListBase::ConnectionLost ? QStringLiteral("网络中断")
                                                                        : QStringLiteral("无法播放"));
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
    if (!personalService) // the account parts come just after the first paint
        return;
    if (!personalService->loggedIn()) {
        loginDialog->show();
        return;
    }
    const QString signedIn = QStringLiteral("您已登陆账号") + personalService->userName();
    if (MessageBoxHelper::question(this, QStringLiteral("提示"), signedIn + QStringLiteral(", 是否切换登陆账号？")) ==
        QMessageBox::Yes)
        loginDialog->show();
    else
        MessageBoxHelper::information(this, QStringLiteral("提示"), signedIn);
}

void MainWindow::login(QString username, QString password)
{
    personalService->login(username, password);
}

void MainWindow::loginFinished(QString json)
{
    QJsonObject reply;
    if (!parseJsonObject(json, &reply) || !jsonStatus(reply)) {
        MessageBoxHelper::information(this, QStringLiteral("提示"), QStringLiteral("登陆失败!"));
        // The dialog comes back with the answer, for another try.
        loginDialog->showFailure(QStringLiteral("登陆失败!"));
        return;
    }
    loginDialog->clearFailure();
    MessageBoxHelper::information(this, QStringLiteral("提示"), QStringLiteral("登陆成功!"));
    ui->loginBtn->setText(QStringLiteral("已登陆"));
    UserPanel::instance()->showLogin(json);
}

void MainWindow::slotServiceFailed(PersonalService::RequestKind kind, ServiceFailure failure)
{
    // A sign-in that never reached the site: the dialog says so (no box; the site's answer
    // to a wrong password is the one with a box).
    if (kind == PersonalService::Login)
        loginDialog->showFailure(failure.title() + QStringLiteral("：") + failure.reason());
}

void MainWindow::slotCheckUpdate()
{
    // Updates are checked only at start-up, by the updater.
}

void MainWindow::slotJumpToDetailPage(QString id)
{
    onlinePanel->slot_JumpToDownPage(id);
    if (currentTab != TabOnline)
        changeToTab(TabOnline);
}

// The single entry for queueing a chapter download: a downloader with its progress bar
// and speed button becomes a row of the download panel and starts when nothing else runs.
void MainWindow::slotDownSong(QString url, QString id, QString title, bool isNewUrl)
{
    auto *object = new DownObject;
    auto *progressBar = new QProgressBar;
    auto *speedButton = new QPushButton;
    if (!downPanel->addToQueue(object, url, id, title, progressBar, speedButton)) {
        delete object;
        delete progressBar;
        delete speedButton;
        return;
    }
    object->setup(url, id, title, progressBar, speedButton, isNewUrl);
    connect(object, &DownObject::signalDownFinished, downPanel, &DownPanel::slotDownFinished);
    if (downloadNotices) {
        downloadNotices->queued(url, id, title);
        connect(object, &DownObject::signalDownFinished, downloadNotices,
                [notices = downloadNotices](const QString &finishedUrl) { notices->finished(finishedUrl); });
        connect(object, &DownObject::signalDownFailed, downloadNotices,
                [notices = downloadNotices](const QString &failedUrl) { notices->failed(failedUrl); });
    }
    if (DownObject::runningCount() < 1)
        object->start();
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
    // A link forwarded before the play lists exist waits for them.
    BackgroundStart::run(this, [this, id = Startup::albumIdFromLink(msg)] { loadAlbum(id); });
}

// Fetches the album and starts its first chapter in the play history.
void MainWindow::loadAlbum(QString id)
{
    qCInfo(lcShell).noquote() << "loadAlbum:" << id;
    albumId = id;
    // Only the latest request is answered: an earlier one still under way is given up, and
    // it releases itself once its thread has ended.
    if (albumClient) {
        disconnect(albumClient, nullptr, this, nullptr);
        albumClient->abandon();
    }
    albumClient = new AureloService;
    connect(albumClient, &AureloService::ended_GetAlbum, this, &MainWindow::slotGetAlbum);
    connect(albumClient, &QObject::destroyed, this, [this, client = albumClient] {
        if (albumClient == client)
            albumClient = nullptr;
    });
    if (!albumClient->start_GetAlbum(id)) {
        delete albumClient; // refused (an empty id): nothing runs, nothing is left behind
        albumClient = nullptr;
    }
}

void MainWindow::slotGetAlbum(QString res, bool isError, QString errStr)
{
    Q_UNUSED(errStr)
    BookEntity book;
    if (isError || !readAlbum(res, &book)) {
        const auto *client = qobject_cast<AureloService *>(sender());
        ServiceFailure failure = client ? client->failure() : ServiceFailure();
        if (!failure.isFailure())
            failure = ServiceFailure::badAnswer(QStringLiteral("unexpected document"));
        qCWarning(lcShell).noquote() << "album" << albumId << "failed:" << failure.reason();
        // Said once, over the panels, without a box; "重试" asks again.
        if (!albumFailure) {
            albumFailure = new InlineNotice(ui->widget_main);
            albumFailure->setObjectName(QStringLiteral("albumNotice"));
            albumFailure->setGeometry(290, 250, 500, 160);
            albumFailure->setClosable(true);
            connect(albumFailure, &InlineNotice::retryRequested, this, [this] {
                albumFailure->hide();
                loadAlbum(albumId);
            });
        }
        albumFailure->showFailure(QStringLiteral("无法加载专辑 ") + albumId, failure.reason());
        return;
    }
    if (albumFailure)
        albumFailure->hide();
    const QString first = firstChapterAddress(book);
    if (playableChapterAddress(first).isEmpty())
        MessageBoxHelper::information(this, QStringLiteral("错误"), QStringLiteral("加载播放，播放路径不正确！"));
    else if (first.startsWith(QLatin1Char('.')))
        history->OnAddPlayList(book.title, QStringLiteral("/"), book);
    else
        history->OnAddPlayList(book.title, QString(), book);
}

void MainWindow::slot_getAdFinished(QVector<SAdInfo> info)
{
    userPanel->showPersonalAd(info);
    SongDetailsWidget::instance()->showMidAd(info);
    onlinePanel->showMainAd(info);
}

void MainWindow::createShortcut(QString target, QString linkPath, QString description)
{
    if (DesktopShortcut::create(target, linkPath, description))
        DesktopShortcut::copyToDesktop(linkPath);
}
