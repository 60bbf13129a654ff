#pragma once

#include "CSystemTray.h"
#include "ListHost.h"
#include "PanelTab.h"
#include "PersonalService.h"
#include "SAdInfo.h"
#include "ServiceFailure.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <memory>

class AureloService;
class DownPanel;
class ForumPanel;
class ListFavorite;
class ListHistory;
class ListLocal;
class LoginDialog;
class MainWindowForm;
class NowPlaying;
class PlaybackSpeed;
class SleepTimer;
class DownloadNotices;
class OnlinePanel;
class PersonalService;
class PlayListBase;
class UserPanel;
class CAdGet;
class InlineNotice;
class ServicePrompt;

// The player's one top-level window: frameless, with its own title bar, the list switcher
// (history, favourites, local files), the tab bar over the content panels with a sliding
// switch, the play bar and the tray icon.
class MainWindow : public QMainWindow, public ListHost
{
    Q_OBJECT
public:
    static MainWindow *instance(); // created on first use

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens an album by id (from an "aurelo://" link).
    void loadAlbum(QString id);
    QString requestedAlbum() const { return albumId; }
    const AureloService *albumRequest() const { return albumClient; }

    void stopAllLists() override;
    void setPlayState(bool playing) override;

    void createShortcut(QString target, QString linkPath, QString description);

    MainWindowForm *form() const { return ui.get(); }
    CSystemTray &systemTray() { return tray; }
    PanelTab currentPanel() const { return currentTab; }
    int currentPlayList() const { return currentList; }
    int storyLength() const { return totalSeconds; }
    QWidget *panelFor(PanelTab tab) const;
    NowPlaying *playing() const { return nowPlaying; }
    PlaybackSpeed *speed() const { return playbackSpeed; }
    SleepTimer *sleep() const { return sleepTimer; }
    LoginDialog *loginBox() const { return loginDialog; }
    // Tells the listener that a linked album could not be fetched (null until one failed).
    InlineNotice *albumNotice() const { return albumFailure; }

    // Whether constructing a window writes the desktop shortcut (tests turn it off).
    static void setCreatesDesktopShortcut(bool enabled);

signals:
    void signal_sliderReleased(int);
    void signal_playOrPause(bool);
    void volumeChanged(int);

public slots:
    void moveTo(QPoint p);
    void changeToTab(PanelTab tab);
    void OnChangeStoryTitle(QString title, QString position, QString length);
    void OnSetCurrentSecond(int second);
    void OnSlierReleased();
    void OnPlayOrPause();
    void on_btn_min_clicked();
    void on_btn_close_clicked();
    void on_btn_tab_online_clicked();
    void on_btn_tab_download_clicked();
    void on_btn_tab_user_clicked();
    void on_btn_tab_forum_clicked();
    void on_historyBtn_clicked();
    void on_favoriteBtn_clicked();
    void on_localBtn_clicked();
    void prevPlay();
    void nextPlay();
    void on_soundSlider_sliderMoved(int position);
    void on_loginBtn_clicked() override;
    void login(QString username, QString password);
    void loginFinished(QString json);
    void slotCheckUpdate();
    void slotStartPlay();
    void slotStopPlay();
    void slotJumpToDetailPage(QString id);
    void slotDownSong(QString url, QString id, QString title, bool isNewUrl) override;
    void slotDownSong(QString url, QString id, QString title);
    void slot_MessageAvailable(QString msg);
    void slotGetAlbum(QString res, bool isError, QString errStr);
    void slot_getAdFinished(QVector<SAdInfo> info);
    // A list's chapter stopped short: the play label says why.
    void OnPlaybackFailed(int failure);
    void slotServiceFailed(PersonalService::RequestKind kind, ServiceFailure failure);

private:
    bool prepareSkin(); // whether skin/curr.png is there to be shown
    // The panels, the play lists and what joins them; held back until the first paint.
    void buildContent();
    void slide(QWidget *from, QWidget *to, bool backward);
    void showList(int index);
    PlayListBase *listAt(int index) const;
    // Speed, sleep timer, keys and the desktop's media controls, on the list that plays.
    void setUpListeningComforts();

    std::unique_ptr<MainWindowForm> ui;
    // The three play lists, shown in the list stack (which owns them).
    ListHistory *history = nullptr;
    ListFavorite *favorite = nullptr;
    ListLocal *local = nullptr;
    int currentList = 0;
    // The content panels (null until buildContent() has run).
    DownPanel *downPanel = nullptr;
    ForumPanel *forumPanel = nullptr;
    OnlinePanel *onlinePanel = nullptr;
    UserPanel *userPanel = nullptr;
    PanelTab currentTab = TabOnline;
    int totalSeconds = 0;
    CSystemTray tray;
    bool playToggle = false; // what the next play-button click asks for
    QString albumId;
    AureloService *albumClient = nullptr; // the latest album request, until it answers
    PersonalService *personalService = nullptr; // the shared web API client
    static constexpr int kAbandonedWaitMs = 1000; // closing waits this long for an album request
    LoginDialog *loginDialog = nullptr;         // child, hidden until a login is needed
    std::unique_ptr<CAdGet> adGetter;           // fetches the advertisements once, at start
    NowPlaying *nowPlaying = nullptr;
    PlaybackSpeed *playbackSpeed = nullptr;
    SleepTimer *sleepTimer = nullptr;
    DownloadNotices *downloadNotices = nullptr; // one desktop notice per downloaded book
    InlineNotice *albumFailure = nullptr; // child, made when a linked album fails
    std::unique_ptr<ServicePrompt> prompt; // the services' questions, as boxes over this window
};
