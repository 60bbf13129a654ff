/*
 * Runs the book page: showBook fills the facts and the chapter grid from a BookEntity, showPlace
 * marks where listening stopped, and the buttons play chapters, buy and download them, post
 * comments or send presents through the shared PersonalService. Buying, commenting and presents
 * connect their answer slot just before asking and disconnect it when the answer comes; pendingBuy
 * and commentPending let slotServiceFailed end the right request. Downloading everything hands one
 * chapter per second to ListHost from a queue of orders. Pictures are asked for with
 * signal_DownLoadImage, and OnDownImageOk and OnDownImageReady take them by path.
 */
#include "SongDetailsWidget.h"

#include "BackgroundStart.h"
#include "BookFacts.h"
#include "CAdLabel.h"
#include "ChapterGrid.h"
#include "CommentDelegate.h"
#include "DownImageHttp.h"
#include "DownSongImageThread.h"
#include "FrameAnimation.h"
#include "ListFavorite.h"
#include "ListHistory.h"
#include "ListHost.h"
#include "ListLocal.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "PictureDecoder.h"
#include "SongDetailsForm.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <utility>

namespace {

const QString kTip = QStringLiteral("提示");

// Every plain notice of the page uses the same title.
void tell(QWidget *parent, const QString &text)
{
    MessageBoxHelper::information(parent, kTip, text);
}

} // namespace

SongDetailsWidget *SongDetailsWidget::instance()
{
    // The window whose stack shows it owns it; should that window go, the next caller
    // gets a fresh one instead of a dangling one.
    static QPointer<SongDetailsWidget> page;
    if (!page)
        page = new SongDetailsWidget;
    return page;
}

SongDetailsWidget::SongDetailsWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<SongDetailsForm>())
    , service(PersonalService::instance())
{
    setObjectName(QStringLiteral("SongDetailsWidget"));
    ui->setupUi(this);

    connect(ui->pushButton, &QPushButton::clicked, this, &SongDetailsWidget::signal_returnList);
    connect(ui->pushButton_play, &QPushButton::clicked, this, &SongDetailsWidget::OnStartPlay);
    connect(ui->pushButton_Down, &QPushButton::clicked, this, &SongDetailsWidget::OnStartDown);
    connect(ui->playAllBtn, &QPushButton::clicked, this, &SongDetailsWidget::on_playAllBtn_clicked);
    connect(ui->downAllBtn, &QPushButton::clicked, this, &SongDetailsWidget::on_downAllBtn_clicked);
    connect(ui->cancelSelBtn, &QPushButton::clicked, this, &SongDetailsWidget::on_cancelSelBtn_clicked);
    connect(ui->goDownBtn, &QPushButton::clicked, this, &SongDetailsWidget::on_goDownBtn_clicked);
    connect(ui->goCommentBtn, &QPushButton::clicked, this, &SongDetailsWidget::on_goCommentBtn_clicked);
    connect(ui->postCommentBtn, &QPushButton::clicked, this, &SongDetailsWidget::on_postCommentBtn_clicked);
    // Member pointers, so that button i connects to the handler of slot i + 1.
    void (SongDetailsWidget::*presentHandlers[6])() = {
        &SongDetailsWidget::on_preBtn_1_clicked, &SongDetailsWidget::on_preBtn_2_clicked,
        &SongDetailsWidget::on_preBtn_3_clicked, &SongDetailsWidget::on_preBtn_4_clicked,
        &SongDetailsWidget::on_preBtn_5_clicked, &SongDetailsWidget::on_preBtn_6_clicked};
    for (int i = 0; i < 6; ++i)
        connect(ui->preBtns[i], &QPushButton::clicked, this, presentHandlers[i]);

    // Playing goes to the play history; the play bar's requests reach all three lists
    // through this page, and title and position come back from whichever list plays.
    connect(this, &SongDetailsWidget::signal_playStory, ListHistory::instance(), &ListHistory::OnAddPlayList);
    // The history keeps where each book was left; the page shows it and continues there.
    connect(ListHistory::instance(), &ListHistory::signal_bookPlaceChanged, this, [this](const QString &id) {
        // Only the book on show is redrawn; place changes of other books are ignored.
        if (id == book.id)
            showPlace();
    });
    // book.id is read at click time, so the button resumes whichever book is shown then.
    connect(ui->resumeBtn, &QPushButton::clicked, this, [this] { ListHistory::instance()->resumeBook(book.id); });
    for (PlayListBase *list : {static_cast<PlayListBase *>(ListHistory::instance()),
                               static_cast<PlayListBase *>(ListLocal::instance()),
                               static_cast<PlayListBase *>(ListFavorite::instance())}) {
        connect(list, &PlayListBase::signal_changeTitle, this, &SongDetailsWidget::signal_changeTitle);
        connect(list, &PlayListBase::signal_currentSecond, this, &SongDetailsWidget::signal_currentSecond);
        connect(this, &SongDetailsWidget::signal_storyTimeChange, list, &PlayListBase::OnStoryTimeChange);
        connect(this, &SongDetailsWidget::signal_playOrPause, list, &PlayListBase::OnPlayOrPause);
    }

    connect(service, &PersonalService::signalGetCommentFinished, this, &SongDetailsWidget::slotGetCommentFinished);
    connect(service, &PersonalService::signalRequestFailed, this, &SongDetailsWidget::slotServiceFailed);

    connect(&downAllTimer, &QTimer::timeout, this, &SongDetailsWidget::slotDownAllTimer);

    // A PersonalService of the page's own, connected only to the present-list slot, apart from the
    // shared one.
    presentService = std::make_unique<PersonalService>();
    connect(presentService.get(), &PersonalService::signalGetPressentListFinished, this,
            &SongDetailsWidget::slotGetPressentListFinished);
    coverWorker = std::make_unique<DownSongImageThread>(this, DownSongImageThread::DetailsPage);
    BackgroundStart::run(this, [this] {
        presentService->getPresentList();
        coverWorker->start();
    });

    setupCommentTable();
}

SongDetailsWidget::~SongDetailsWidget() = default;

// Three columns (time, user, text) whose widths add up to 495, the width the table is resized to
// at the end; the delegate is owned by the table as its parent.
void SongDetailsWidget::setupCommentTable()
{
    QTableWidget *table = ui->_commentTable;
    table->setColumnCount(3);
    table->setColumnWidth(0, 130);
    table->setColumnWidth(1, 100);
    table->setColumnWidth(2, 265);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    table->setItemDelegate(new CommentDelegate(table));
    table->resize(495, 213);
}

void SongDetailsWidget::showBook(BookEntity entity)
{
    // Comments are requested on every call, even for the book already shown; only after that does
    // the same book stop here, keeping the grid and its check marks. Ids are compared as numbers,
    // so "07" and "7" count as the same book.
    service->getComment(entity.id);
    if (entity.id.toInt() == bookId)
        return;

    book = entity;
    bookId = entity.id.toInt();
    const BookFacts facts = BookFacts::of(book);
    ui->audior->setText(facts.studio);
    ui->className->setText(facts.className);
    ui->childCount->setText(facts.childCount);
    ui->price->setText(facts.price);
    ui->editor->setText(facts.author);
    ui->songTitle->setText(facts.title);
    ui->click_Count->setText(facts.click);
    ui->updateTime->setText(facts.updateTime);
    ui->song_SimpleInfo->setText(facts.intro);
    // The entity's own pixmap is shown at once, and a null one leaves the label without a picture;
    // a fetched cover may replace it later.
    setCover(book.cover);
    // The page's own worker fetches the cover too, so a book opened from elsewhere than the
    // catalogue grid (a bought book, a play list) still gets its picture.
    if (!book.coverPath.isEmpty())
        emit signal_DownLoadImage(book.coverPath);

    fillChapterGrid();
}

void SongDetailsWidget::fillChapterGrid()
{
    QTableWidget *table = ui->tableWidget;
    // clear() deletes the old items, so the list of cell pointers must be emptied with it; new
    // cells are appended in the grid's order, which orderFor and on_playAllBtn_clicked rely on.
    table->clear();
    chapters.clear();
    const ChapterGrid grid = ChapterGrid::fromEntries(book.chapters);
    table->setColumnCount(ChapterGrid::kColumns);
    table->setRowCount(grid.rows);
    for (const ChapterCell &chapter : grid.chapters) {
        auto *cell = new QTableWidgetItem(chapter.title);
        cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
        cell->setCheckState(Qt::Unchecked);
        table->setItem(chapter.row, chapter.column, cell);
        chapters.append({cell, chapter.url});
    }
    showPlace();
}

void SongDetailsWidget::showPlace()
{
    const ListHistory *history = ListHistory::instance();
    // Resume is enabled only when the history holds a set place for this book.
    const ListHistory::Place place = history->placeOf(book.id);
    ui->placeLabel->setText(ListHistory::placeText(place));
    ui->resumeBtn->setEnabled(place.isSet());
    const QSet<QString> listened = history->listenedOf(book.id);
    // Chapters are matched to the history by url; an unheard chapter gets its icon, accessible
    // texts and colour set back to defaults, so no mark from an earlier state stays.
    for (const ChapterLink &link : std::as_const(chapters)) {
        const bool heard = listened.contains(link.url);
        link.cell->setIcon(heard ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
        link.cell->setData(Qt::AccessibleTextRole, heard ? link.cell->text() + QStringLiteral(" 已听完") : QVariant());
        link.cell->setData(Qt::AccessibleDescriptionRole, heard ? QStringLiteral("已听完") : QVariant());
        link.cell->setForeground(heard ? QBrush(Qt::gray) : QBrush());
    }
}

void SongDetailsWidget::setCover(QPixmap cover)
{
    // Stored in the book too, so later reads of book.cover see it; the label gets it stretched to
    // its own size, aspect ratio ignored.
    book.cover = cover;
    ui->image_Show->setPixmap(cover.scaled(ui->image_Show->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void SongDetailsWidget::showMidAd(QVector<SAdInfo> info)
{
    // Every ad goes to the same label, in order.
    for (const SAdInfo &ad : std::as_const(info))
        ui->adMidLabel->showAd(ad);
}

// --- play ---------------------------------------------------------------------------------

void SongDetailsWidget::on_playAllBtn_clicked()
{
    // Only the first chapter's address is checked, and no chapter address is emitted: a first url
    // starting with '.' sends "/", any other a null string.
    if (chapters.isEmpty())
        return;
    // The same rule as playing selected chapters and downloading them.
    const QString &first = chapters.first().url;
    if (playableChapterAddress(first).isEmpty())
        MessageBoxHelper::information(this, QStringLiteral("错误"), QStringLiteral("播放路径不正确！"));
    else if (first.startsWith(QLatin1Char('.')))
        emit signal_playStory(book.title, QStringLiteral("/"), book);
    else
        emit signal_playStory(book.title, QString(), book);
}

void SongDetailsWidget::OnStartPlay()
{
    // Each checked chapter with a playable address is sent on its own; a checked one without an
    // address is skipped silently, and the box appears only when nothing is checked.
    bool anyChecked = false;
    for (const ChapterLink &chapter : chapters) {
        if (chapter.cell->checkState() != Qt::Checked)
            continue;
        anyChecked = true;
        const QString address = playableChapterAddress(chapter.url);
        if (!address.isEmpty())
            emit signal_playStory(book.title, address, book);
    }
    if (!anyChecked)
        MessageBoxHelper::critical(this, kTip, QStringLiteral("尚未添加下载，请勾选后再尝试!"));
}

void SongDetailsWidget::on_cancelSelBtn_clicked()
{
    for (const ChapterLink &chapter : chapters)
        chapter.cell->setCheckState(Qt::Unchecked);
}

// --- download -------------------------------------------------------------------------------

SongDetailsWidget::DownloadOrder SongDetailsWidget::orderFor(bool checkedOnly) const
{
    // The book id is written from the stored number and the urls keep the grid's order; with
    // checkedOnly false every chapter is taken.
    DownloadOrder order{QString::number(bookId), book.title, {}};
    for (const ChapterLink &chapter : chapters) {
        if (!checkedOnly || chapter.cell->checkState() == Qt::Checked)
            order.urls.append(chapter.url);
    }
    return order;
}

void SongDetailsWidget::requestBuy(DownloadOrder *order, bool checkedOnly,
                                   void (SongDetailsWidget::*answer)(QString, bool))
{
    // Without a login the host's login flow starts if a host exists, and neither the order nor
    // pendingBuy changes.
    if (!service->loggedIn()) {
        if (ListHost *host = ListHost::instance())
            host->on_loginBtn_clicked();
        return;
    }
    *order = orderFor(checkedOnly);
    pendingBuy = answer;
    connect(service, &PersonalService::doBuyFinished, this, answer, Qt::UniqueConnection);
    service->buyBook(order->bookId);
}

bool SongDetailsWidget::buyAnswered(void (SongDetailsWidget::*answer)(QString, bool), const QString &json,
                                    bool isSuccess)
{
    // The slot disconnects itself whatever the answer; pendingBuy is cleared only if it still
    // names this slot.
    disconnect(service, &PersonalService::doBuyFinished, this, answer);
    if (pendingBuy == answer)
        pendingBuy = nullptr;
    // A failure shows the site's message; success tells that downloading starts and lets the
    // caller go on.
    if (!isSuccess) {
        showBuyFailure(json);
        return false;
    }
    tell(this, QStringLiteral("即将开始下载！"));
    return true;
}

bool SongDetailsWidget::handOver(const DownloadOrder &order, int index)
{
    // False when the chapter has no playable address; nothing is handed over then.
    const QString address = playableChapterAddress(order.urls.at(index));
    if (address.isEmpty())
        return false;
    if (ListHost *host = ListHost::instance())
        host->slotDownSong(address, order.bookId, order.title, true);
    return true;
}

void SongDetailsWidget::showBuyFailure(const QString &json)
{
    QJsonObject reply;
    parseJsonObject(json, &reply);
    tell(this, readBuyReply(reply).info);
}

void SongDetailsWidget::on_downAllBtn_clicked()
{
    requestBuy(&allOrder, false, &SongDetailsWidget::downAll);
}

void SongDetailsWidget::OnStartDown()
{
    requestBuy(&selectedOrder, true, &SongDetailsWidget::downSingle);
}

void SongDetailsWidget::downAll(QString json, bool isSuccess)
{
    if (!buyAnswered(&SongDetailsWidget::downAll, json, isSuccess))
        return;
    // A book bought while another is still being handed over waits for its turn.
    handOverQueue.append(allOrder);
    // A copy of allOrder is queued, so a later purchase may overwrite allOrder; the position is
    // reset and the timer started only when no hand-over is running.
    if (!downAllTimer.isActive()) {
        downAllPosition = 0;
        downAllTimer.start(1000);
    }
}

void SongDetailsWidget::slotDownAllTimer()
{
    // One chapter per tick, after finished and empty orders are dropped. Example: orders of 3 and
    // 2 chapters use ticks 1 to 3 for the first and 4 and 5 for the second; tick 6 finds the queue
    // empty and stops the timer.
    while (!handOverQueue.isEmpty() && downAllPosition >= handOverQueue.first().urls.size()) {
        handOverQueue.removeFirst();
        downAllPosition = 0;
    }
    if (handOverQueue.isEmpty()) {
        downAllTimer.stop();
        return;
    }
    handOver(handOverQueue.first(), downAllPosition++);
}

void SongDetailsWidget::downSingle(QString json, bool isSuccess)
{
    if (!buyAnswered(&SongDetailsWidget::downSingle, json, isSuccess))
        return;
    // Selected chapters go to the host all at once, without the timer; an empty selection is
    // reported only after the purchase succeeded.
    for (int i = 0; i < selectedOrder.urls.size(); ++i)
        handOver(selectedOrder, i);
    if (selectedOrder.urls.isEmpty())
        tell(this, QStringLiteral("尚未添加下载，请勾选后再尝试！"));
}

// --- comments -------------------------------------------------------------------------------

void SongDetailsWidget::on_goDownBtn_clicked()
{
    // Stack page 0 holds the chapter table and its buttons, page 1 the comments.
    ui->stackedWidget->setCurrentIndex(0);
}

void SongDetailsWidget::on_goCommentBtn_clicked()
{
    ui->stackedWidget->setCurrentIndex(1);
}

void SongDetailsWidget::slotGetCommentFinished(QString json, bool isSuccess)
{
    QTableWidget *table = ui->_commentTable;
    // Emptied first, so a failed or unreadable reply leaves no earlier comments on show.
    table->setRowCount(0);
    QJsonObject reply;
    if (!isSuccess || !parseJsonObject(json, &reply))
        return;
    const QList<CommentRecord> comments = readComments(reply);
    for (int i = 0; i < comments.size(); ++i) {
        const CommentRecord &comment = comments.at(i);
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(formatShortDateTime(comment.createtime)));
        table->setItem(i, 1, new QTableWidgetItem(comment.username));
        table->setItem(i, 2, new QTableWidgetItem(comment.content));
        // Rows follow the reply's order, each 3 pixels taller than the default section.
        table->setRowHeight(i, table->verticalHeader()->defaultSectionSize() + 3);
    }
}

void SongDetailsWidget::on_postCommentBtn_clicked()
{
    // Unlike a present, a missing login here both shows a box and emits signalNotLogin.
    if (!service->loggedIn()) {
        tell(this, QStringLiteral("您还未登陆！"));
        emit signalNotLogin();
        return;
    }
    connect(service, &PersonalService::signalCommentFinished, this, &SongDetailsWidget::slotCommentFinished,
            Qt::UniqueConnection);
    // commentPending lets slotServiceFailed end this post; the text goes out trimmed, with the
    // numeric book id.
    commentPending = true;
    service->postComment(ui->commentEdit->toPlainText().trimmed(), QString::number(bookId));
}

void SongDetailsWidget::slotCommentFinished(QString json, bool isSuccess)
{
    Q_UNUSED(json)
    commentPending = false;
    // Each post connects the slot anew; the editor's text is cleared only on success.
    disconnect(service, &PersonalService::signalCommentFinished, this, &SongDetailsWidget::slotCommentFinished);
    if (isSuccess) {
        tell(this, QStringLiteral("评论成功！"));
        ui->commentEdit->clear();
    } else {
        tell(this, QStringLiteral("评论失败！"));
    }
}

void SongDetailsWidget::slotServiceFailed(PersonalService::RequestKind kind, ServiceFailure failure)
{
    // Any other failure kind, or one with nothing pending, is ignored.
    if (kind == PersonalService::PostComment && commentPending) {
        slotCommentFinished(QString(), false);
    } else if ((kind == PersonalService::BuyCheck || kind == PersonalService::BuyDo) && pendingBuy) {
        // No answer of the site to show: the box tells why instead.
        const auto answer = std::exchange(pendingBuy, nullptr);
        // pendingBuy is cleared before the disconnect, so a later buy answer no longer reaches
        // that slot.
        disconnect(service, &PersonalService::doBuyFinished, this, answer);
        tell(this, failure.title() + QStringLiteral("：") + failure.reason());
    }
}

// --- presents -------------------------------------------------------------------------------

void SongDetailsWidget::slotGetPressentListFinished(QString json, bool isSuccess)
{
    QJsonObject reply;
    // A failed or unreadable reply keeps the earlier present list; otherwise each present's
    // picture is requested.
    if (!isSuccess || !parseJsonObject(json, &reply))
        return;
    presentList = readPresentList(reply);
    for (const PresentRecord &present : std::as_const(presentList))
        emit signal_DownLoadImage(present.coverPath);
}

void SongDetailsWidget::OnDownImageOk(QString path)
{
    // Only the current book's cover is read from the cache here; any other path passes a null
    // image, and presents are read from their cached file in OnDownImageReady.
    OnDownImageReady(path, path == book.coverPath ? QImage(DownImageHttp::cacheFile(path)) : QImage());
}

void SongDetailsWidget::OnDownImageReady(QString path, QImage image)
{
    const QString file = DownImageHttp::cacheFile(path);
    // A cover applies only to the book still on show, and only when the image decoded.
    if (!path.isEmpty() && path == book.coverPath && !image.isNull())
        setCover(QPixmap::fromImage(image));
    for (const PresentRecord &present : std::as_const(presentList)) {
        if (present.coverPath != path)
            continue;
        bool isNumber = false;
        const int slot = present.id.toInt(&isNumber);
        // A present's id picks its slot and must be a plain number from 1 to 6: "3" fills slot 3,
        // while "03" or "7" is skipped.
        if (!isNumber || slot < 1 || slot > 6 || present.id != QString::number(slot))
            continue;
        QLabel *label = ui->preLabels[slot - 1];
        // A picture larger than any present's is not played; the button still gets the name.
        // Its frames are decoded on a pool thread and played here.
        if (QFileInfo(file).size() <= PictureDecoder::kMaxBytes) {
            label->setScaledContents(true);
            label->setToolTip(QString::number(present.price));
            PictureDecoder::decodeFrames(file, label, [label](PictureDecoder::Frames frames) {
                FrameAnimation::play(label, std::move(frames));
            });
        }
        // The name is set even when the picture is too large to play; askPresent finds the present
        // by this text.
        ui->preBtns[slot - 1]->setText(present.name);
    }
}

void SongDetailsWidget::askPresent(int slot)
{
    // Presents are found by the button's text, so every present with that name asks its own
    // question.
    const QString name = ui->preBtns[slot - 1]->text();
    for (const PresentRecord &present : std::as_const(presentList)) {
        if (present.name != name)
            continue;
        const QString question = QStringLiteral("赠送一个") + present.name + QStringLiteral("将会扣除") +
                                 QString::number(present.price) + QStringLiteral("听豆，是否赠送？");
        if (MessageBoxHelper::information(this, kTip, question, QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes)
            doPressent(present.id);
    }
}

// Each handler passes its slot number, 1 to 6, to askPresent.
void SongDetailsWidget::on_preBtn_1_clicked() { askPresent(1); }
void SongDetailsWidget::on_preBtn_2_clicked() { askPresent(2); }
void SongDetailsWidget::on_preBtn_3_clicked() { askPresent(3); }
void SongDetailsWidget::on_preBtn_4_clicked() { askPresent(4); }
void SongDetailsWidget::on_preBtn_5_clicked() { askPresent(5); }
void SongDetailsWidget::on_preBtn_6_clicked() { askPresent(6); }

void SongDetailsWidget::doPressent(QString type)
{
    // Without a login only signalNotLogin goes out, with no box; the present's id is sent as its
    // type.
    if (!service->loggedIn()) {
        emit signalNotLogin();
        return;
    }
    connect(service, &PersonalService::signalDoPresentFinished, this, &SongDetailsWidget::doPerssentFinished,
            Qt::UniqueConnection);
    service->sendPresent(QString::number(bookId), type);
}

void SongDetailsWidget::doPerssentFinished(QString json, bool isSuccess)
{
    Q_UNUSED(json)
    disconnect(service, &PersonalService::signalDoPresentFinished, this, &SongDetailsWidget::doPerssentFinished);
    tell(this, isSuccess ? QStringLiteral("赠送成功！") : QStringLiteral("赠送失败！"));
    // A present costs DerUvo: fetch the new balance so that the account panel follows.
    if (isSuccess)
        service->getDD();
}
