#pragma once

#include "BookEntity.h"
#include "BookListItem.h"
#include "SAdInfo.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>

class AureloService;
class CAdLabel;
class CListModel;
class DownSongImageThread;
class FavouriteAlbums;
class PersonalService;
class QLabel;
class QListView;
class QNetworkAccessManager;
class QNetworkReply;

// The account tab. After a login it shows the user's name, e-mail, balance, dates, level and
// head picture, the books the user bought (with covers; a click opens the book's page), and
// hands the user's marked books to the favourites list. One panel per process.
class UserPanel : public QWidget
{
    Q_OBJECT
public:
    static UserPanel *instance(); // created on first use, kept until exit

    explicit UserPanel(QWidget *parent = nullptr);
    ~UserPanel() override;

    // The text of a successful login reply: fills the labels and asks for the head
    // picture and the marked books (whose answer then asks for the bought books).
    void showLogin(const QString &json);
    // The advertisement list: the "personal" entry is shown here.
    void showPersonalAd(QVector<SAdInfo> info);

    const QList<BookListItem> &purchases() const { return purchaseItems; }
    const QMap<int, QPixmap> &covers() const { return indexToPixmap; }
    FavouriteAlbums *favouriteAlbums() const { return favourites.get(); }
    QListView *view() const { return listView; }
    const AureloService *albumRequest() const; // the latest favourite's, while under way

signals:
    void signal_DownLoadImage(QString imagePath);
    void signalJumpToDetailPage(QString id);
    void signalAddFavoriteList(QString key, QString title, BookEntity book);
    void signalClearFavoriteList();

public slots:
    void slotUpdateDerUvo(int d);
    void replyFinished(QNetworkReply *reply);
    void slotGetBuyHistoryFinished(QString json, bool isSuccess);
    void OnDownImageOk(QString path);
    // A cover decoded by the cover worker.
    void OnDownImageReady(QString path, QImage image);
    void OnListViewClicked(const QModelIndex &index);
    void slotGetFavoriteFinished(QString json, bool isSuccess);
    void OnGetAlum(QString res, bool isError, QString errStr);
    void slotGetAlum();

private:
    void setupUi();
    void requestAlbum(const QString &id);

    QLabel *headIconLabel = nullptr;
    QLabel *userNameAndEmailLabel = nullptr;
    QLabel *jifenLabel = nullptr;
    QLabel *regTimeLabel = nullptr;
    QLabel *lastLoginTimeLabel = nullptr;
    QLabel *gradeLabel = nullptr;
    QListView *listView = nullptr;
    CAdLabel *adPersonalLabel = nullptr;

    std::unique_ptr<QNetworkAccessManager> headManager;
    std::unique_ptr<CListModel> model;
    QList<BookListItem> purchaseItems;
    QMap<QString, int> pathToIndex;
    QMap<int, QPixmap> indexToPixmap;
    std::unique_ptr<DownSongImageThread> coverWorker;
    PersonalService *service = nullptr; // the shared one
    QPointer<AureloService> albumClient; // the latest favourite album request
    std::unique_ptr<FavouriteAlbums> favourites;
};
