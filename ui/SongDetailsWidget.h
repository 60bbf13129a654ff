#pragma once

#include "BookEntity.h"
#include "CataloguePayloads.h"
#include "PersonalService.h"
#include "SAdInfo.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <memory>

class DownSongImageThread;
class QTableWidgetItem;
struct SongDetailsForm;

// The page of one book: cover and facts, the chapters as a grid of check boxes to play or
// download, the comments and the presents. One page per process, shown by the catalogue
// panel as its third view and fed books through showBook().
class SongDetailsWidget : public QWidget
{
    Q_OBJECT
public:
    static SongDetailsWidget *instance(); // created on first use, kept until exit

    explicit SongDetailsWidget(QWidget *parent = nullptr);
    ~SongDetailsWidget() override;

    void showBook(BookEntity book);
    void setCover(QPixmap cover);
    void showMidAd(QVector<SAdInfo> info);

    const BookEntity &currentBook() const { return book; }
    int currentBookId() const { return bookId; }
    SongDetailsForm *form() const { return ui.get(); }

    // One chapter of the grid: its check box cell and its address as stored.
    struct ChapterLink
    {
        QTableWidgetItem *cell = nullptr;
        QString url;
    };
    const QList<ChapterLink> &chapterLinks() const { return chapters; }
    const QList<PresentRecord> &presents() const { return presentList; }
    // The bought books whose chapters are still being handed over to the downloads.
    int ordersBeingHandedOver() const { return int(handOverQueue.size()); }

signals:
    void signal_returnList();
    void signal_playStory(QString storyTitle, QString storyUrl, BookEntity book);
    void signal_changeTitle(QString title, QString position, QString length);
    void signal_currentSecond(int second);
    void signal_storyTimeChange(int second);
    void signal_playOrPause(bool isPlay);
    void signalNotLogin();
    void signal_DownLoadImage(QString imagePath);

public slots:
    void OnStartPlay();
    void OnStartDown();
    void on_playAllBtn_clicked();
    void on_downAllBtn_clicked();
    void on_cancelSelBtn_clicked();
    void on_goDownBtn_clicked();
    void on_goCommentBtn_clicked();
    void on_postCommentBtn_clicked();
    void on_preBtn_1_clicked();
    void on_preBtn_2_clicked();
    void on_preBtn_3_clicked();
    void on_preBtn_4_clicked();
    void on_preBtn_5_clicked();
    void on_preBtn_6_clicked();
    void doPressent(QString type);
    void slotDownAllTimer();
    void downAll(QString json, bool isSuccess);
    void downSingle(QString json, bool isSuccess);
    void slotGetCommentFinished(QString json, bool isSuccess);
    void slotCommentFinished(QString json, bool isSuccess);
    void slotGetPressentListFinished(QString json, bool isSuccess);
    void doPerssentFinished(QString json, bool isSuccess);
    void OnDownImageOk(QString path);
    // A cover or present picture fetched by the cover worker, decoded there (presents are
    // played from their cached file).
    void OnDownImageReady(QString path, QImage image);
    // A buy or a comment that never got its answer ends as a failed one.
    void slotServiceFailed(PersonalService::RequestKind kind, ServiceFailure failure);

private:
    // The chapters a download is about, taken when its buy is requested: the answer may
    // come after another book has been opened, and must still fetch this book's chapters.
    struct DownloadOrder
    {
        QString bookId;
        QString title;
        QStringList urls; // as stored, in chapter order
    };

    void setupCommentTable();
    void fillChapterGrid();
    // The book's place and listened chapters as the play history keeps them.
    void showPlace();
    DownloadOrder orderFor(bool checkedOnly) const;
    // Takes the order and asks for the buy (or for a login when signed out).
    void requestBuy(DownloadOrder *order, bool checkedOnly, void (SongDetailsWidget::*answer)(QString, bool));
    // Stops listening for the buy answer; false (after showing why) when the buy failed.
    bool buyAnswered(void (SongDetailsWidget::*answer)(QString, bool), const QString &json, bool isSuccess);
    static bool handOver(const DownloadOrder &order, int index);
    void showBuyFailure(const QString &json);
    void askPresent(int slot);

    std::unique_ptr<SongDetailsForm> ui;
    BookEntity book;
    int bookId = -1;
    QList<ChapterLink> chapters;
    QList<PresentRecord> presentList;

    DownloadOrder allOrder;      // download all: asked for
    DownloadOrder selectedOrder; // download selected: asked for
    QList<DownloadOrder> handOverQueue; // bought books being handed over, one after another
    int downAllPosition = 0;     // into the first order of handOverQueue
    void (SongDetailsWidget::*pendingBuy)(QString, bool) = nullptr; // the buy answer awaited
    bool commentPending = false;
    QTimer downAllTimer;

    PersonalService *service = nullptr;              // the shared one
    std::unique_ptr<PersonalService> presentService; // this page's own, for the present list
    std::unique_ptr<DownSongImageThread> coverWorker;
};
