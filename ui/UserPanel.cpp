/*
 * The account tab's code: it builds its labels, an icon-mode list of bought books and an
 * advertisement label at fixed places, then fills them from a chain of answers. showLogin fills
 * the labels from the login reply, fetches the head picture through the panel's own network
 * manager and asks the shared service for the marked books. That answer hands their ids to
 * FavouriteAlbums and asks for the buy history, and each slot disconnects itself so it takes only
 * one answer per request. Bought books go into containers the list model reads, and their covers
 * replace placeholders as the cover worker delivers them.
 */
#include "UserPanel.h"

#include "BackgroundStart.h"
#include "AccountSummary.h"
#include "AureloService.h"
#include "CAdLabel.h"
#include "CListModel.h"
#include "CataloguePayloads.h"
#include "DownImageHttp.h"
#include "DownSongImageThread.h"
#include "FavouriteAlbums.h"
#include "PersonalService.h"
#include "PictureDecoder.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include "NetworkTrust.h"
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The same size is used for the placeholder, the list's icons and every decoded cover, so all
// cells match; the 130x170 grid leaves 20 pixels under each icon for the title.
const QSize kCoverSize(130, 150);

QPixmap placeholderCover()
{
    return QPixmap(QStringLiteral(":/main/image/logo_96x.png")).scaled(kCoverSize, Qt::IgnoreAspectRatio);
}

QLabel *label(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText); // the values are the account site's words, never markup
    return l;
}

// A column of labels at a fixed place, in a vertical layout without margins.
QWidget *column(QWidget *parent, const char *name, const char *layoutName, const QRect &geometry,
                const QList<QLabel *> &labels)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    auto *layout = new QVBoxLayout(widget);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    // The labels were created on the panel and are moved into the column before the layout stacks
    // them, top to bottom in list order.
    for (QLabel *l : labels) {
        l->setParent(widget);
        layout->addWidget(l);
    }
    return widget;
}

} // namespace

UserPanel *UserPanel::instance()
{
    // The window whose stack shows it owns it; should that window go, the next caller
    // gets a fresh one instead of a dangling one.
    static QPointer<UserPanel> panel;
    if (!panel)
        panel = new UserPanel;
    return panel;
}

UserPanel::UserPanel(QWidget *parent)
    : QWidget(parent)
    , headManager(std::make_unique<QNetworkAccessManager>())
    , model(std::make_unique<CListModel>())
    , service(PersonalService::instance())
    , favourites(std::make_unique<FavouriteAlbums>())
{
    setupUi();

    // The model gets addresses of the panel's own containers, so it reads whatever the slots below
    // put into them.
    model->attach(&purchaseItems, &pathToIndex, &indexToPixmap);
    listView->setModel(model.get());
    listView->setCurrentIndex(model->index(0, 0));
    connect(listView, &QListView::clicked, this, &UserPanel::OnListViewClicked);

    connect(service, &PersonalService::signalUpdateDerUvo, this, &UserPanel::slotUpdateDerUvo);
    // Set up before the manager sends its first request, which only showLogin does.
    NetworkTrust::secure(headManager.get());
    connect(headManager.get(), &QNetworkAccessManager::finished, this, &UserPanel::replyFinished);

    // The worker is built here but started through BackgroundStart::run, not inside the
    // constructor.
    coverWorker = std::make_unique<DownSongImageThread>(this, DownSongImageThread::UserPanel);
    BackgroundStart::run(this, [this] { coverWorker->start(); });

    connect(favourites.get(), &FavouriteAlbums::requestAlbum, this, &UserPanel::requestAlbum);
}

UserPanel::~UserPanel() = default;

const AureloService *UserPanel::albumRequest() const
{
    return albumClient;
}

void UserPanel::setupUi()
{
    setObjectName(QStringLiteral("userPanel"));
    resize(700, 630);
    setWindowTitle(QStringLiteral("Form"));

    headIconLabel = label(this, "headIconLabel");
    headIconLabel->setGeometry(10, 20, 150, 150);
    userNameAndEmailLabel = label(this, "userNameAndEmailLabel");
    userNameAndEmailLabel->setGeometry(200, 10, 291, 16);

    // The captions column and the values column at x 230 pair up row by row, so the label order
    // must match: balance, registration, last login, level.
    column(this, "layoutWidget", "verticalLayout", QRect(170, 38, 62, 111),
           {label(this, "label", QStringLiteral("听豆：")), label(this, "label_2", QStringLiteral("注册时间：")),
            label(this, "label_3", QStringLiteral("最后登陆：")), label(this, "label_6", QStringLiteral("等级："))});
    jifenLabel = label(this, "jifenLabel");
    regTimeLabel = label(this, "regTimeLabel");
    lastLoginTimeLabel = label(this, "lastLoginTimeLabel");
    gradeLabel = label(this, "gradeLabel");
    column(this, "layoutWidget1", "verticalLayout_2", QRect(230, 40, 171, 111),
           {jifenLabel, regTimeLabel, lastLoginTimeLabel, gradeLabel});

    label(this, "label_4", QStringLiteral("我的购买"))->setGeometry(10, 200, 61, 21);

    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setAccessibleName(QStringLiteral("我的购买"));
    listView->setGeometry(10, 230, 681, 391);
    listView->setViewMode(QListView::IconMode);
    listView->setResizeMode(QListView::Adjust);
    listView->setMovement(QListView::Static);
    listView->setIconSize(kCoverSize);
    listView->setGridSize(QSize(130, 170));
    listView->setSpacing(0);

    adPersonalLabel = new CAdLabel(this);
    adPersonalLabel->setObjectName(QStringLiteral("adPersonalLabel"));
    adPersonalLabel->setGeometry(400, 0, 290, 220);
}

void UserPanel::showLogin(const QString &json)
{
    AccountSummary summary;
    // An unreadable reply leaves the labels as they were and requests neither the head picture nor
    // the marked books.
    if (!AccountSummary::fromLoginReply(json, &summary)) {
        qDebug() << "An error occurred during parsing";
        return;
    }
    userNameAndEmailLabel->setText(summary.nameAndEmail);
    jifenLabel->setText(summary.balance);
    regTimeLabel->setText(summary.registered);
    lastLoginTimeLabel->setText(summary.lastLogin);
    gradeLabel->setText(summary.grade);

    PictureDecoder::cap(headManager->get(QNetworkRequest(QUrl(summary.headPictureAddress()))));

    // UniqueConnection keeps a second login from connecting twice; the slot disconnects itself
    // once the answer comes.
    connect(service, &PersonalService::signalGetFavoriteFinished, this, &UserPanel::slotGetFavoriteFinished,
            Qt::UniqueConnection);
    service->getFavorite();
}

void UserPanel::replyFinished(QNetworkReply *reply)
{
    // Scheduled first so the reply is freed on the error return as well.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "reply error";
        return;
    }
    // Decoded and scaled on a pool thread (at most 8 MB of it); the label gets the result.
    const QSize size = headIconLabel->size();
    PictureDecoder::decode(
        reply->readAll(), this,
        [this](const QImage &head) { headIconLabel->setPixmap(QPixmap::fromImage(head)); },
        [size](QImage &head) {
            // A picture that failed to decode stays null and is not scaled.
            if (!head.isNull())
                head = head.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
}

void UserPanel::slotUpdateDerUvo(int d)
{
    jifenLabel->setText(QString::number(d));
}

void UserPanel::slotGetFavoriteFinished(QString json, bool isSuccess)
{
    // Disconnected before the success check, so a failed answer also ends this request's
    // listening.
    disconnect(service, &PersonalService::signalGetFavoriteFinished, this, &UserPanel::slotGetFavoriteFinished);
    if (!isSuccess)
        return;
    // Cleared only on success: a failed answer keeps the old list and never asks for the bought
    // books.
    emit signalClearFavoriteList();
    QJsonObject reply;
    parseJsonObject(json, &reply);
    favourites->add(readFavouriteIds(reply));

    connect(service, &PersonalService::signalGetBuyHistoryFinished, this, &UserPanel::slotGetBuyHistoryFinished,
            Qt::UniqueConnection);
    service->getBuyHistory();
}

void UserPanel::slotGetAlum()
{
    favourites->step();
}

void UserPanel::requestAlbum(const QString &id)
{
    // A fresh client per album; albumClient only watches it through a QPointer, which turns null
    // once the client is destroyed.
    auto *client = new AureloService;
    connect(client, &AureloService::ended_GetAlbum, this, &UserPanel::OnGetAlum);
    if (!client->start_GetAlbum(id)) {
        delete client; // refused (an empty id): nothing runs, nothing is left behind
        return;
    }
    albumClient = client;
}

void UserPanel::OnGetAlum(QString res, bool isError, QString errStr)
{
    Q_UNUSED(errStr)
    BookEntity book;
    // An album that failed or could not be read adds no entry.
    if (isError || !readAlbum(res, &book))
        return;
    const QString address = resolveChapterAddress(firstChapterAddress(book));
    // An album whose first chapter resolves to no address is skipped too.
    if (!address.isEmpty())
        emit signalAddFavoriteList(address, book.title, book);
}

void UserPanel::slotGetBuyHistoryFinished(QString json, bool isSuccess)
{
    disconnect(service, &PersonalService::signalGetBuyHistoryFinished, this, &UserPanel::slotGetBuyHistoryFinished);
    if (!isSuccess)
        return;
    // Cleared before refilling so each answer shows exactly the bought books it lists.
    model->clearItems();
    QJsonObject reply;
    parseJsonObject(json, &reply);
    const QJsonArray bought = reply.value(QStringLiteral("buyhistory")).toArray();
    const QPixmap placeholder = placeholderCover();
    for (const QJsonValue &value : bought) {
        const QJsonObject entry = value.toObject();
        const auto text = [&entry](const char *key) { return jsonText(entry.value(QLatin1String(key))); };
        const QString thumb = text("thumb");
        // The normalised path is the key that OnDownImageReady later looks up; an entry without
        // one keeps the placeholder and asks for no download.
        const QString coverPath = normaliseCoverPath(thumb);
        model->appendItem({text("title"), text("target_id"), thumb, text("score")}, coverPath, placeholder);
        if (!coverPath.isEmpty())
            emit signal_DownLoadImage(coverPath);
    }
}

void UserPanel::OnDownImageOk(QString path)
{
    // Reads the cached file on the GUI thread and reuses the decoded path's checks; a missing file
    // gives a null image, which is ignored.
    OnDownImageReady(path, QImage(DownImageHttp::cacheFile(normaliseCoverPath(path))));
}

void UserPanel::OnDownImageReady(QString path, QImage image)
{
    // Normalised again so a raw thumb address and an already normalised one find the same entry.
    const QString coverPath = normaliseCoverPath(path);
    const auto index = pathToIndex.constFind(coverPath);
    // Drops a failed decode, a path no entry uses, and an index that has no pixmap slot any more,
    // so late covers never add slots.
    if (image.isNull() || index == pathToIndex.cend() || !indexToPixmap.contains(*index))
        return;
    indexToPixmap.insert(*index, QPixmap::fromImage(image).scaled(kCoverSize, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation));
}

void UserPanel::OnListViewClicked(const QModelIndex &index)
{
    // The row is checked against purchaseItems, not the model, before its id is read.
    if (index.isValid() && index.row() < purchaseItems.size())
        emit signalJumpToDetailPage(purchaseItems.at(index.row()).id);
}

void UserPanel::showPersonalAd(QVector<SAdInfo> info)
{
    // Every entry is offered to the label in order; which one it keeps is decided by
    // CAdLabel::showAd.
    for (const SAdInfo &ad : std::as_const(info))
        adPersonalLabel->showAd(ad);
}
