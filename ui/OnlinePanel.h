#pragma once

#include "BookListItem.h"
#include "CategoryPager.h"
#include "CategoryTree.h"
#include "PersonalService.h"
#include "RankingLayout.h"
#include "SAdInfo.h"
#include "ServiceFailure.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class CAdLabel;
class CListModel;
class DownSongImageThread;
class InlineNotice;
class MyListView;
class RetryBackoff;
class MyTableWidget;
class QAbstractButton;
class QFrame;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// A popular narrator and the books they read.
struct HotCast
{
    QString userName;
    QStringList bookIds;
};

// The catalogue tab: the category column, the five rankings with the popular narrators,
// the cover grid of a category page, a search result or a narrator's books, and the book
// details page. Every catalogue request goes through a fresh AureloService; covers come
// from the panel's own cover worker.
class OnlinePanel : public QWidget
{
    Q_OBJECT
public:
    enum View { RankingView = 0, BookListView = 1, DetailsView = 2 };
    // A narrator's books are asked for at most this many at a time.
    static constexpr int kNarratorRequestsInFlight = 4;

    explicit OnlinePanel(QWidget *parent = nullptr);
    ~OnlinePanel() override;

    void showMainAd(QVector<SAdInfo> info);
    void clearBookList();
    void requestBookList();
    void setCurrentPage(int page);

    // State the tests and the main window read.
    int currentView() const;
    const QList<BookListItem> &bookList() const { return m_books; }
    const QMap<int, QPixmap> &bookCovers() const { return m_covers; }
    const CategoryPager &pager() const { return m_pager; }
    const QList<CategoryGroup> &categories() const { return m_groups; }
    const QList<HotCast> &hotCasts() const { return m_hotCasts; }
    MyTableWidget *rankingTable() const { return m_table; }
    MyListView *bookListView() const { return m_listView; }
    CListModel *bookListModel() const { return m_model; }
    // The notice over the content area (failures, and the book page while it loads).
    InlineNotice *notice() const { return m_notice; }
    RetryBackoff *retryBackoff() const { return m_backoff; }
    // The requests that failed and wait for their next try, by name ("classes", "ranking:…",
    // "narrators", "page", "search", "album").
    QStringList failedRequests() const { return m_failed.keys(); }

signals:
    void signal_DownLoadImage(QString imagePath);
    void signal_ClearCurrentDownList();
    void signal_changeTitle(QString title, QString position, QString length);
    void signal_currentSecond(int second);
    void signal_storyTimeChange(int second);
    void signal_playOrPause(bool isPlay);
    void signalNeedLogin();

public slots:
    void onGetCatEnd(QString res, bool isError, QString errStr);
    void OnGetRankingList(QString res, bool isError, QString errStr);
    void OnGetSongList(QString res, bool isError, QString errStr);
    void OnGetAlum(QString res, bool isError, QString errStr);
    void slot_getHotCastSong(QString res, bool isError, QString errStr);
    void slotSearchFinished(QString json, bool isSuccess);
    void slot_getHotCastFinished(QString json, bool isSuccess);
    void OnEditSytleChange(int oldPos, int newPos);
    void OnStartSearch();
    void OnShowSongList();
    void OnListViewClicked(const QModelIndex &index);
    void OnReturnRankingList();
    void OnChangeOrderType();
    void OnChangeCurrentShowPageIndex();
    void OnDownImageOk(QString imagePath);
    // A cover decoded by the cover worker.
    void OnDownImageReady(QString imagePath, QImage image);
    void OnReturnSongList();
    void OnRankingCellClick(const QModelIndex &index);
    void slot_JumpToDownPage(QString id);
    void slot_showHotCast();
    // Asks again for everything that failed (the notice's "重试", or the back-off).
    void retryFailed();
    void slotServiceFailed(PersonalService::RequestKind kind, ServiceFailure failure);

private:
    void buildForm();
    void startRequests();
    void startClassList();
    void startRanking(int which);
    void startAlbum(const QString &id);
    // A request failed: remember how to ask again, show the notice where it belongs, arm
    // the back-off. A success forgets the failure; the notice goes once nothing is missing.
    void reportFailure(const QString &key, View view, const ServiceFailure &failure, std::function<void()> retry);
    void reportSuccess(const QString &key);
    void updateNotice();
    static ServiceFailure failureOf(QObject *client);
    void showBookListView(bool withPaging);
    void showPanelView(View view);
    void addBook(const QString &id, const QString &title, const QString &score, const QString &image);
    void openBook(const QString &id);
    void issueListRequest(const CategoryPager::Request &request);
    void requestNarratorAlbums();
    void dropNarratorRequests();

    // Widgets (children).
    QWidget *m_widget = nullptr;
    QVBoxLayout *m_catLayout = nullptr;
    QWidget *m_catColumn = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QFrame *m_frame = nullptr;
    QFrame *m_frame2 = nullptr;
    QPushButton *m_returnRanking = nullptr;
    QPushButton *m_newest = nullptr;
    QPushButton *m_hottest = nullptr;
    QPushButton *m_commonHot = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_last = nullptr;
    QLineEdit *m_pageEdit = nullptr;
    CAdLabel *m_adMainLabel = nullptr;
    MyTableWidget *m_table = nullptr;
    MyListView *m_listView = nullptr;
    QWidget *m_detailsArea = nullptr;
    CListModel *m_model = nullptr;
    std::unique_ptr<DownSongImageThread> m_coverWorker;
    PersonalService *m_hotCastService = nullptr; // child
    QPointer<QObject> m_albumRequest;             // the album the details page waits for, until it answers

    // Category column and paging.
    QList<CategoryGroup> m_groups;
    QHash<QAbstractButton *, SubCategory> m_radioCategories;
    CategoryPager m_pager;
    QHash<QObject *, CategoryPager::Request> m_listRequests; // by catalogue client, until answered

    // The book list shared with the model.
    QList<BookListItem> m_books;
    QMap<QString, int> m_pathToIndex;
    QMap<int, QPixmap> m_covers;
    QPixmap m_placeholder;
    QString m_detailsCoverPath; // the cover the details page waits for

    // Rankings and narrators.
    RankingLayout m_ranking;
    QHash<QObject *, QString> m_rankingNames;        // by catalogue client
    QHash<QPair<int, int>, QString> m_titleCellIds;  // (row, column) -> book id
    QList<HotCast> m_hotCasts;
    QStringList m_hotCastNames;
    QStringList m_castQueue;           // a narrator's book ids still to ask for
    QSet<QObject *> m_castRequests;    // their requests under way
    bool m_searchPromptCleared = false;

    // Failures and their retries.
    struct Failed
    {
        View view = RankingView;
        ServiceFailure failure;
        std::function<void()> retry;
    };
    InlineNotice *m_notice = nullptr;  // child
    RetryBackoff *m_backoff = nullptr; // child
    QMap<QString, Failed> m_failed;
    QMap<QString, Failed> m_retrying; // asked again, answer pending
    QString m_searchKeyword;
    bool m_searchPending = false;
    QString m_albumId;
};
