/*
 * Runs the catalogue panel: a category column, a search box and a stacked area with three views,
 * which are a ranking table, a cover grid of books and a book's details page. The constructor
 * builds the widgets and then starts the class list, the rankings and the hot-narrator requests,
 * whose answers fill the column and the table. Choosing a category, a narrator or a search result
 * fills m_books, which is shared with the list model, and covers come back through
 * signal_DownLoadImage and OnDownImageOk/OnDownImageReady. A failed request is stored in m_failed
 * under a key, retried by the back-off timer or the notice's button, and kept in m_retrying until
 * its answer arrives. updateNotice shows the failure that belongs to the current view.
 */
#include "OnlinePanel.h"

#include "BackgroundStart.h"
#include "AureloService.h"
#include "BookEntity.h"
#include "CAdLabel.h"
#include "CListModel.h"
#include "CataloguePayloads.h"
#include "DownImageHttp.h"
#include "DownSongImageThread.h"
#include "InlineNotice.h"
#include "MyListView.h"
#include "MyTableWidget.h"
#include "PersonalService.h"
#include "RetryBackoff.h"
#include "SongDetailsWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>
#include <utility>

namespace {

// The grid size is used for the list icons, the placeholder and the cached covers. The details
// size is used only for the picture sent to the details page.
const QSize kGridCover(130, 160);
const QSize kDetailsCover(90, 90);

const char *const kRadioStyle =
    "QRadioButton::indicator{width:1px;}"
    "QRadioButton:hover{background-color:rgba(255,255,255,10);}"
    "QRadioButton:checked{background-color:rgba(255,255,255,50);}";

const char *const kPanelStyle =
    "QScrollBar:vertical{background-image:url(:/main/image/main_bg.png);}"
    "QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #5B5F5F,stop:0.5 #0C2436,stop:1 #27405A);"
    "border-style:outset;border-width:1px;border-radius:5px;border-color:#11223F;padding:1px;color:#ffffff;}"
    "QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #758385,stop:0.5 #122C39,stop:1 #0E7788);"
    "border-color:#11505C;}"
    "QPushButton:pressed{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #969B9C,stop:0.5 #16354B,stop:1 #244F76);"
    "border-color:#11505C;}";

// Each ranking pairs its display name with member pointers to its start call and its ended signal.
// The name is also the key in m_rankingNames and m_ranking, and it forms the failure key
// "ranking:" plus name.
struct RankingRequest
{
    const char *name;
    bool (AureloService::*start)(int);
    void (AureloService::*ended)(QString, bool, QString);
};

// startRanking(i) picks an entry by its position, and OnGetRankingList finds that position again
// by the entry's name.
const RankingRequest kRankings[] = {
    {"评论数排行榜", &AureloService::start_GetCommentMost, &AureloService::ended_GetCommentMost},
    {"点击排行榜", &AureloService::start_GetHottest, &AureloService::ended_GetHottest},
    {"最新更新榜", &AureloService::start_GetNewest, &AureloService::ended_GetNewest},
    {"评分排行榜", &AureloService::start_GetRate, &AureloService::ended_GetRate},
    {"推荐排行榜", &AureloService::start_GetRecommend, &AureloService::ended_GetRecommend},
};

const char *const kEditStyle = "QLineEdit{border:1px solid#32435E;border-radius:3px;}";

// Buttons get no default role. The geometry is set only when it is valid, so the paging buttons,
// which are placed by a layout, can be created with the default empty rectangle.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    if (geometry.isValid())
        b->setGeometry(geometry);
    return b;
}

QFont pixelFont(int px, bool bold = false)
{
    QFont font;
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

} // namespace

OnlinePanel::OnlinePanel(QWidget *parent) : QWidget(parent)
{
    // buildForm must run first because it creates m_stack and the frames that the views and
    // showPanelView use below.
    buildForm();

    // Ranking view at index 0.
    m_table = new MyTableWidget;
    m_table->setObjectName(QStringLiteral("rankingTable"));
    m_table->setAccessibleName(QStringLiteral("排行榜"));
    // buildForm already added three empty pages. Inserting at the view's index puts each real view
    // in front of them, so the ranking table, book list and details page end up at indices 0, 1
    // and 2.
    m_stack->insertWidget(RankingView, m_table);
    m_stack->setCurrentIndex(RankingView);
    connect(m_table, &QTableWidget::clicked, this, &OnlinePanel::OnRankingCellClick);

    // Book list view at index 1, its model and the cover worker.
    m_listView = new MyListView;
    m_listView->setObjectName(QStringLiteral("bookListView"));
    m_listView->setAccessibleName(QStringLiteral("书籍列表"));
    m_listView->setViewMode(QListView::IconMode);
    m_listView->setIconSize(kGridCover);
    m_listView->setGridSize(QSize(160, 180));
    m_listView->setSpacing(0);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setMovement(QListView::Static);
    m_listView->setWordWrap(true);
    m_model = new CListModel(this);
    // The model is handed the panel's own book list, path-to-row map and cover map. The panel also
    // reads m_books directly and writes m_covers directly when a cover arrives.
    m_model->attach(&m_books, &m_pathToIndex, &m_covers);
    m_listView->setModel(m_model);
    m_stack->insertWidget(BookListView, m_listView);
    connect(m_listView, &QListView::clicked, this, &OnlinePanel::OnListViewClicked);
    m_placeholder = QPixmap(QStringLiteral(":/main/image/logo_96x.png"))
                        .scaled(kGridCover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_coverWorker = std::make_unique<DownSongImageThread>(this, DownSongImageThread::CataloguePanel);
    BackgroundStart::run(this, [this] { m_coverWorker->start(); });

    // Details view at index 2.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailsScrollArea"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The details page comes from instance(), and these connections forward its signals as the
    // panel's own signals.
    SongDetailsWidget *details = SongDetailsWidget::instance();
    details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setWidget(details);
    m_detailsArea = scroll;
    m_stack->insertWidget(DetailsView, scroll);
    connect(details, &SongDetailsWidget::signal_returnList, this, &OnlinePanel::OnReturnSongList);
    connect(details, &SongDetailsWidget::signal_changeTitle, this, &OnlinePanel::signal_changeTitle);
    connect(details, &SongDetailsWidget::signal_currentSecond, this, &OnlinePanel::signal_currentSecond);
    connect(details, &SongDetailsWidget::signalNotLogin, this, &OnlinePanel::signalNeedLogin);
    connect(this, &OnlinePanel::signal_storyTimeChange, details, &SongDetailsWidget::signal_storyTimeChange);
    connect(this, &OnlinePanel::signal_playOrPause, details, &SongDetailsWidget::signal_playOrPause);

    // Failures show over the content area; what failed is asked for again with back-off.
    m_notice = new InlineNotice(m_widget);
    m_notice->setGeometry(m_stack->geometry());
    m_backoff = new RetryBackoff(this);
    connect(m_backoff, &RetryBackoff::due, this, &OnlinePanel::retryFailed);
    // The notice's button cancels the pending back-off and retries at once.
    connect(m_notice, &InlineNotice::retryRequested, this, [this] {
        m_backoff->cancel();
        retryFailed();
    });
    // The shared PersonalService instance reports failures here as well; slotServiceFailed tells
    // them apart by kind and by sender.
    connect(PersonalService::instance(), &PersonalService::signalRequestFailed, this,
            &OnlinePanel::slotServiceFailed);

    showPanelView(RankingView);
    // The network requests are started through BackgroundStart, after the widgets above exist.
    BackgroundStart::run(this, [this] { startRequests(); });
}

OnlinePanel::~OnlinePanel()
{
    // The details page goes with the panel that shows it, as the play lists go with the
    // window; the next panel gets a fresh page connected to the lists of its own window.
    m_coverWorker.reset();
}

void OnlinePanel::buildForm()
{
    setObjectName(QStringLiteral("OnlinePanel"));
    setWindowTitle(QStringLiteral("Form"));
    resize(711, 620);
    // The radio style and the panel style are joined into one sheet; m_widget below gets the radio
    // style again on its own.
    setStyleSheet(QLatin1String(kRadioStyle) + QLatin1String(kPanelStyle) + QStringLiteral("background-color:none;"));

    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setGeometry(0, 0, 701, 621);
    m_widget->setStyleSheet(QLatin1String(kRadioStyle));

    auto *line = new QFrame(m_widget);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(150, 10, 20, 571);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);

    m_catColumn = new QWidget(m_widget);
    m_catColumn->setObjectName(QStringLiteral("verticalLayoutWidget"));
    m_catColumn->setGeometry(5, 5, 151, 581);
    m_catLayout = new QVBoxLayout(m_catColumn);
    m_catLayout->setObjectName(QStringLiteral("vLayout_cat"));
    m_catLayout->setContentsMargins(0, 0, 0, 0);

    m_searchEdit = new QLineEdit(QStringLiteral("请在此输入关键字"), m_widget);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setAccessibleName(QStringLiteral("搜索关键字"));
    m_searchEdit->setGeometry(210, 10, 211, 21);
    m_searchEdit->setStyleSheet(QLatin1String(kEditStyle));
    m_searchButton = button(m_widget, "searchButton", QStringLiteral("搜索"), QRect(431, 6, 80, 30));

    m_stack = new QStackedWidget(m_widget);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setGeometry(160, 70, 541, 491);
    m_stack->setStyleSheet(QStringLiteral("background-image: url(:/main/image/main_bg.png)"));
    // These three empty pages come after the real views, which the constructor inserts at indices
    // 0 to 2.
    for (const char *name : {"page", "page_3", "page_2"}) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(name));
        m_stack->addWidget(page);
    }

    m_frame = new QFrame(m_widget);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(180, 40, 461, 21);
    m_frame->setFrameShape(QFrame::NoFrame);
    m_returnRanking = button(m_frame, "pushButton_returnRanking", QStringLiteral("<<返回排行榜"), QRect(10, 0, 81, 21));
    m_newest = button(m_frame, "pushButton_Newest", QStringLiteral("按最新"), QRect(130, 0, 81, 21));
    m_hottest = button(m_frame, "pushButton_Hottest", QStringLiteral("最热"), QRect(240, 0, 81, 21));
    m_commonHot = button(m_frame, "pushButton_CommonHot", QStringLiteral("热评"), QRect(350, 0, 71, 21));

    m_frame2 = new QFrame(m_widget);
    m_frame2->setObjectName(QStringLiteral("frame2"));
    m_frame2->setGeometry(204, 570, 411, 41);
    auto *paging = new QHBoxLayout(m_frame2);
    paging->setObjectName(QStringLiteral("horizontalLayout"));
    m_first = button(m_frame2, "pushButton_first", QStringLiteral("第一页"));
    m_up = button(m_frame2, "pushButtonup_up", QStringLiteral("上一页"));
    m_pageEdit = new QLineEdit(m_frame2);
    m_pageEdit->setObjectName(QStringLiteral("lineEdit_showPageIndex"));
    m_pageEdit->setAccessibleName(QStringLiteral("当前页"));
    m_pageEdit->setReadOnly(true);
    m_pageEdit->setMaximumWidth(41);
    m_pageEdit->setStyleSheet(QLatin1String(kEditStyle));
    auto *pageLabel = new QLabel(QStringLiteral("页"), m_frame2);
    pageLabel->setObjectName(QStringLiteral("label"));
    pageLabel->setMaximumWidth(21);
    m_down = button(m_frame2, "pushButton_down", QStringLiteral("下一页"));
    m_last = button(m_frame2, "pushButton_last", QStringLiteral("最后一页"));
    for (QWidget *w : std::initializer_list<QWidget *>{m_first, m_up, m_pageEdit, pageLabel, m_down, m_last})
        paging->addWidget(w);

    m_adMainLabel = new CAdLabel(m_widget);
    m_adMainLabel->setObjectName(QStringLiteral("adMainLabel"));
    m_adMainLabel->setGeometry(170, 569, 520, 50);

    // Pressing Enter in the edit clicks the search button, so both ways of searching go through
    // OnStartSearch.
    connect(m_searchEdit, &QLineEdit::returnPressed, m_searchButton, &QPushButton::click);
    connect(m_searchButton, &QPushButton::clicked, this, &OnlinePanel::OnStartSearch);
    // The first cursor movement in the edit clears the prompt text, and OnEditSytleChange then
    // disconnects itself.
    connect(m_searchEdit, &QLineEdit::cursorPositionChanged, this, &OnlinePanel::OnEditSytleChange);
    connect(m_returnRanking, &QPushButton::clicked, this, &OnlinePanel::OnReturnRankingList);
    // The three order buttons share one slot, which tells them apart by sender(); the paging
    // buttons below work the same way.
    for (QPushButton *b : {m_newest, m_hottest, m_commonHot})
        connect(b, &QPushButton::clicked, this, &OnlinePanel::OnChangeOrderType);
    for (QPushButton *b : {m_first, m_up, m_down, m_last})
        connect(b, &QPushButton::clicked, this, &OnlinePanel::OnChangeCurrentShowPageIndex);
}

void OnlinePanel::startRequests()
{
    // The class list, each entry of kRankings and the hot narrators are each requested once here;
    // failures are requested again through their retry closures.
    startClassList();
    for (int i = 0; i < int(std::size(kRankings)); ++i)
        startRanking(i);

    // This is a separate service object, not the shared instance, which is why slotServiceFailed
    // compares the sender with m_hotCastService.
    m_hotCastService = new PersonalService(this);
    connect(m_hotCastService, &PersonalService::sig_getHotCastFinished, this, &OnlinePanel::slot_getHotCastFinished);
    connect(m_hotCastService, &PersonalService::signalRequestFailed, this, &OnlinePanel::slotServiceFailed);
    m_hotCastService->getHotCast();
}

void OnlinePanel::startClassList()
{
    auto *classes = new AureloService;
    connect(classes, &AureloService::ended_GetClassList, this, &OnlinePanel::onGetCatEnd);
    classes->start_GetClassList();
}

void OnlinePanel::startRanking(int which)
{
    const RankingRequest &ranking = kRankings[which];
    auto *client = new AureloService;
    // The client pointer is the key, so the sender of the answer gives the ranking's name back in
    // OnGetRankingList.
    m_rankingNames.insert(client, QString::fromUtf8(ranking.name));
    connect(client, ranking.ended, this, &OnlinePanel::OnGetRankingList);
    (client->*ranking.start)(1);
}

// The service's own failure is used when it reports one. If the transfer itself did not fail, the
// answer was just unreadable, for example a reply whose class list readClassList rejects, and a
// bad-answer failure is made instead.
ServiceFailure OnlinePanel::failureOf(QObject *client)
{
    const auto *service = qobject_cast<AureloService *>(client);
    ServiceFailure failure = service ? service->failure() : ServiceFailure();
    // An answer without the expected document is one that cannot be read.
    if (!failure.isFailure())
        failure = ServiceFailure::badAnswer(QStringLiteral("unexpected document"));
    return failure;
}

// --- failures and their retries ---------------------------------------------------------

void OnlinePanel::reportFailure(const QString &key, View view, const ServiceFailure &failure,
                                std::function<void()> retry)
{
    // Each key holds at most one entry. Inserting replaces an earlier failure of the same request,
    // and removing the key from m_retrying moves it back from retrying to failed.
    qCInfo(lcCatalogue).noquote() << key << "failed, asked again later:" << failure.reason();
    m_retrying.remove(key);
    m_failed.insert(key, Failed{view, failure, std::move(retry)});
    m_backoff->schedule();
    updateNotice();
}

void OnlinePanel::reportSuccess(const QString &key)
{
    // Nothing changes for a key that was neither failed nor retrying, so an ordinary first success
    // leaves the back-off and the notice alone. The back-off is reset only once no failure and no
    // retry is left.
    if (!m_failed.remove(key) && !m_retrying.remove(key))
        return;
    if (m_failed.isEmpty() && m_retrying.isEmpty())
        m_backoff->reset();
    updateNotice();
}

void OnlinePanel::retryFailed()
{
    // m_failed is emptied before any retry runs, and the loop walks the copy. A retry that fails
    // at once can then call reportFailure and put its key back without disturbing the loop.
    const QMap<QString, Failed> due = std::exchange(m_failed, {});
    for (auto it = due.cbegin(); it != due.cend(); ++it) {
        // The key moves to m_retrying before its retry runs, so the reportSuccess or reportFailure
        // that follows finds it there.
        m_retrying.insert(it.key(), it.value());
        it.value().retry();
    }
    updateNotice();
}

void OnlinePanel::updateNotice()
{
    const View view = View(currentView());
    // While the details page waits for its book and that request has not failed, the notice shows
    // loading over the whole stack, ahead of any other failure.
    if (view == DetailsView && m_albumRequest && !m_failed.contains(QStringLiteral("album"))) {
        m_notice->setGeometry(m_stack->geometry());
        m_notice->showLoading();
        return;
    }
    const Failed *shown = nullptr;
    // QMap iterates in key order, so the last matching key wins. For example, when "classes" and
    // "ranking:…" have both failed on the ranking view, the ranking failure is the one shown.
    for (const Failed &failed : std::as_const(m_failed))
        if (failed.view == view)
            shown = &failed;
    if (shown) {
        // Over what the view still shows, the notice takes a strip at the bottom; an empty
        // view it covers whole.
        const bool hasContent =
            (view == RankingView && m_table->rowCount() > 0) || (view == BookListView && !m_books.isEmpty());
        const QRect area = m_stack->geometry();
        // The strip ends exactly at the bottom of the stack. With the stack at y 70 and height
        // 491, its bottom is 560, so the strip runs from 451 to 560.
        m_notice->setGeometry(hasContent ? QRect(area.left(), area.bottom() - 109, area.width(), 110) : area);
        m_notice->showFailure(shown->failure.title(), shown->failure.reason());
        return;
    }
    bool retrying = false;
    for (const Failed &failed : std::as_const(m_retrying))
        retrying = retrying || failed.view == view;
    // A notice on screen stays, its button waiting, until the retried answers are in.
    if (retrying && m_notice->isVisible() && !m_notice->isLoading()) {
        m_notice->setRetrying(true);
        return;
    }
    m_notice->hide();
}

void OnlinePanel::slotServiceFailed(PersonalService::RequestKind kind, ServiceFailure failure)
{
    // A hot-narrator failure counts only when it comes from the panel's own service. The same kind
    // coming from the shared instance is ignored.
    if (kind == PersonalService::HotCast && sender() == m_hotCastService) {
        reportFailure(QStringLiteral("narrators"), RankingView, failure, [this] { m_hotCastService->getHotCast(); });
    } else if (kind == PersonalService::Search && m_searchPending) {
        m_searchPending = false;
        disconnect(PersonalService::instance(), &PersonalService::signalSearchFinished, this,
                   &OnlinePanel::slotSearchFinished);
        clearBookList();
        showBookListView(false);
        // The keyword is copied so the retry searches for the same words even if the edit has
        // changed. The retry restores the pending state and connects again with UniqueConnection,
        // so the slot is never connected twice.
        const QString keyword = m_searchKeyword;
        reportFailure(QStringLiteral("search"), BookListView, failure, [this, keyword] {
            m_searchKeyword = keyword;
            m_searchPending = true;
            PersonalService *service = PersonalService::instance();
            connect(service, &PersonalService::signalSearchFinished, this, &OnlinePanel::slotSearchFinished,
                    Qt::UniqueConnection);
            service->search(keyword);
        });
    }
}

int OnlinePanel::currentView() const { return m_stack->currentIndex(); }

void OnlinePanel::showPanelView(View view)
{
    // Clearing m_albumRequest makes OnGetAlum ignore an album answer that arrives after the
    // details page was left.
    if (view != DetailsView)
        m_albumRequest = nullptr; // the page is left: an album still to come is not shown
    m_stack->setCurrentIndex(view);
    const bool list = view == BookListView;
    // The order and paging frames appear only with the book list; the ad label appears on the
    // other two views.
    m_frame->setVisible(list);
    m_frame2->setVisible(list);
    m_adMainLabel->setVisible(!list);
    // The check lets this run before the notice has been created.
    if (m_notice)
        updateNotice();
}

void OnlinePanel::showBookListView(bool withPaging)
{
    showPanelView(BookListView);
    // This overrides the paging visibility that showPanelView just set; search results and
    // narrator lists are shown without paging.
    m_frame2->setVisible(withPaging);
}

// --- category column ----------------------------------------------------------------------

void OnlinePanel::onGetCatEnd(QString res, bool isError, QString errStr)
{
    QList<ClassRecord> classes;
    // Once categories exist, a further answer, such as a late original request after a retry, adds
    // no second column.
    if (!m_groups.isEmpty())
        return;
    if (isError || !readClassList(res, &classes)) {
        Q_UNUSED(errStr)
        reportFailure(QStringLiteral("classes"), RankingView, failureOf(sender()), [this] { startClassList(); });
        return;
    }
    reportSuccess(QStringLiteral("classes"));
    m_groups = groupClasses(classes);
    for (const CategoryGroup &group : std::as_const(m_groups)) {
        auto *heading = new QLabel(group.name, m_catColumn);
        heading->setTextFormat(Qt::PlainText);
        heading->setStyleSheet(QStringLiteral("background-color: rgba(255,255,255,20);"));
        heading->setMinimumHeight(18);
        m_catLayout->addWidget(heading);
        const QList<QStringList> rows = group.radioRows();
        for (int r = 0; r < rows.size(); ++r) {
            auto *row = new QHBoxLayout;
            // Each row holds two radios. A radio with empty text is still added as a filler, but
            // it gets no category and no click handler. Row r, column c maps to class 2r + c; for
            // example, row 1, column 0 is class 2.
            for (int c = 0; c < 2; ++c) {
                auto *radio = new QRadioButton(rows.at(r).at(c), m_catColumn);
                row->addWidget(radio);
                if (rows.at(r).at(c).isEmpty())
                    continue;
                m_radioCategories.insert(radio, group.classes.at(2 * r + c));
                connect(radio, &QRadioButton::clicked, this, &OnlinePanel::OnShowSongList);
            }
            m_catLayout->addLayout(row);
        }
    }
    // The stretch keeps the headings and radios packed at the top of the column.
    m_catLayout->addStretch();
}

// --- rankings and narrators ---------------------------------------------------------------

void OnlinePanel::OnGetRankingList(QString res, bool isError, QString errStr)
{
    const QString name = m_rankingNames.take(sender());
    // m_ranking gathers all rankings answered so far and returns the cells to place for this
    // reply; an empty result counts as a failure.
    const QList<RankingCell> cells = m_ranking.addReply(name, res, isError);
    const QString key = QStringLiteral("ranking:") + name;
    if (cells.isEmpty()) {
        Q_UNUSED(errStr)
        int which = 0;
        // The search stops at the last entry, so the index captured for the retry is always inside
        // kRankings.
        while (which < int(std::size(kRankings)) - 1 && QString::fromUtf8(kRankings[which].name) != name)
            ++which;
        reportFailure(key, RankingView, failureOf(sender()), [this, which] { startRanking(which); });
        return;
    }
    reportSuccess(key);
    // The row count comes from m_ranking, which covers every ranking gathered so far, not only
    // this reply.
    m_table->setRowCount(m_ranking.rowCount());
    for (const RankingCell &cell : cells) {
        auto *item = new QTableWidgetItem(cell.text);
        item->setForeground(QColor(255, 255, 255, 255));
        switch (cell.kind) {
        case RankingCell::Header: item->setFont(pixelFont(20, true)); break;
        case RankingCell::Number:
            item->setFont(pixelFont(12));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case RankingCell::Score:
            item->setFont(pixelFont(12));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        default: item->setFont(pixelFont(12)); break;
        }
        // setItem replaces any item already in the cell, and the table deletes it;
        // MyTableWidget::highlighted checks for exactly this case.
        m_table->setItem(cell.row, cell.column, item);
        if (cell.kind == RankingCell::Title)
            m_titleCellIds.insert({cell.row, cell.column}, cell.bookId);
    }
    if (m_table->rowCount() > 0)
        m_table->setRowHeight(0, 30);
}

void OnlinePanel::slot_getHotCastFinished(QString json, bool isSuccess)
{
    // The request was answered even when isSuccess is false, so its failure entry is cleared
    // either way; a false answer just adds nothing.
    reportSuccess(QStringLiteral("narrators"));
    if (!isSuccess)
        return;
    QJsonObject object;
    if (!parseJsonObject(json, &object)) {
        qDebug("An error occurred during parsing");
        return;
    }
    for (const CastRecord &cast : readHotCast(object)) {
        // Narrators without books and repeated names are skipped. m_hotCastNames and m_hotCasts
        // grow together, so their indices match for OnRankingCellClick.
        if (cast.bookIds.isEmpty() || m_hotCastNames.contains(cast.username))
            continue;
        m_hotCastNames << cast.username;
        m_hotCasts << HotCast{cast.username, cast.bookIds};
    }
    QTimer::singleShot(500, this, &OnlinePanel::slot_showHotCast);
}

void OnlinePanel::slot_showHotCast()
{
    // The narrator cells are placed in the table half a second after the answer, through the
    // single-shot timer.
    for (const RankingCell &cell : m_ranking.narratorCells(m_hotCastNames)) {
        auto *item = new QTableWidgetItem(cell.text);
        item->setForeground(QColor(255, 255, 255, 255));
        item->setFont(pixelFont(cell.kind == RankingCell::Header ? 20 : 12, cell.kind == RankingCell::Header));
        m_table->setItem(cell.row, cell.column, item);
    }
}

void OnlinePanel::OnRankingCellClick(const QModelIndex &index)
{
    const QTableWidgetItem *item = m_table->item(index.row(), index.column());
    if (!item)
        return;
    // A title cell opens its book; the same cell is then also checked for a narrator name.
    const auto id = m_titleCellIds.constFind({index.row(), index.column()});
    if (id != m_titleCellIds.constEnd())
        openBook(*id);
    // The lookup uses the cell's displayed text, so any cell whose text equals a narrator's name
    // opens that narrator's books.
    const int cast = m_hotCastNames.indexOf(item->text());
    if (cast < 0)
        return;
    showBookListView(true);
    clearBookList();
    // Requests from an earlier narrator are dropped before this narrator's book ids are queued.
    dropNarratorRequests();
    m_castQueue = m_hotCasts.at(cast).bookIds;
    requestNarratorAlbums();
}

void OnlinePanel::dropNarratorRequests()
{
    // Requests of an earlier click are given up; their answers are no longer listened to.
    for (QObject *client : std::as_const(m_castRequests)) {
        // Disconnecting every signal from the client stops late answers from reaching
        // slot_getHotCastSong.
        disconnect(client, nullptr, this, nullptr);
        static_cast<AureloService *>(client)->abandon();
    }
    m_castRequests.clear();
    m_castQueue.clear();
}

void OnlinePanel::requestNarratorAlbums()
{
    // At most kNarratorRequestsInFlight album requests run at once, and each answer calls this
    // again to top up. For example, with a limit of 3 and 10 ids, 3 start first and every answer
    // starts the next one.
    while (m_castRequests.size() < kNarratorRequestsInFlight && !m_castQueue.isEmpty()) {
        auto *client = new AureloService;
        connect(client, &AureloService::ended_GetAlbum, this, &OnlinePanel::slot_getHotCastSong);
        // A client whose start fails is deleted, and the loop moves on to the next id.
        if (client->start_GetAlbum(m_castQueue.takeFirst()))
            m_castRequests.insert(client);
        else
            delete client;
    }
}

void OnlinePanel::slot_getHotCastSong(QString res, bool isError, QString)
{
    // A direct call has no sender and goes through. An answer whose client is no longer in the set
    // is dropped.
    if (sender() && !m_castRequests.remove(sender()))
        return; // an answer for a list no longer shown
    requestNarratorAlbums();
    BookEntity book;
    if (isError || !readAlbum(res, &book))
        return;
    addBook(book.id, book.title, book.score, book.coverPath);
    // A narrator's books form one list without pages.
    m_frame2->hide();
}

// --- the book list --------------------------------------------------------------------------

void OnlinePanel::addBook(const QString &id, const QString &title, const QString &score, const QString &image)
{
    // The normalised path is the key in m_pathToIndex and the one that is downloaded; the item
    // keeps the raw path. An empty path is not downloaded, so the placeholder stays.
    const QString path = normaliseCoverPath(image);
    m_model->appendItem(BookListItem{title, id, image, score}, path, m_placeholder);
    if (!path.isEmpty())
        emit signal_DownLoadImage(path);
}

void OnlinePanel::clearBookList()
{
    // An empty list is left as it is and emits no signal.
    if (m_books.isEmpty())
        return;
    m_model->clearItems();
    emit signal_ClearCurrentDownList();
}

void OnlinePanel::OnDownImageOk(QString imagePath)
{
    // The image is read from DownImageHttp's cache file. If that file cannot be read, the image is
    // null and OnDownImageReady ignores it.
    OnDownImageReady(imagePath, QImage(DownImageHttp::cacheFile(normaliseCoverPath(imagePath))));
}

void OnlinePanel::OnDownImageReady(QString imagePath, QImage image)
{
    if (image.isNull())
        return;
    const QString path = normaliseCoverPath(imagePath);
    const QPixmap cover = QPixmap::fromImage(image);
    const auto row = m_pathToIndex.constFind(path);
    // A cover is stored only for a path still in the list, scaled to the grid size; a path from an
    // emptied list is stored nowhere.
    if (row != m_pathToIndex.constEnd())
        m_covers.insert(*row, cover.scaled(kGridCover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Only the cover the details page waits for goes there; a late cover of a list that
    // was emptied meanwhile must not replace the shown book's picture.
    if (path.isEmpty() || path != m_detailsCoverPath)
        return;
    SongDetailsWidget::instance()->setCover(cover.scaled(kDetailsCover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// --- category pages ---------------------------------------------------------------------------

void OnlinePanel::OnShowSongList()
{
    // Only radios registered in onGetCatEnd have a category; any other sender is ignored.
    const auto category = m_radioCategories.constFind(qobject_cast<QAbstractButton *>(sender()));
    if (category == m_radioCategories.constEnd())
        return;
    dropNarratorRequests();
    m_pager.selectCategory(*category);
    // The page is set to 1 before the request, so restart below asks for the first page of the new
    // category.
    setCurrentPage(1);
    requestBookList();
    showBookListView(true);
}

void OnlinePanel::setCurrentPage(int page)
{
    m_pager.setPage(page);
    m_pageEdit->setText(QString::number(page));
}

void OnlinePanel::requestBookList()
{
    // Another page or order is asked for: a failure of the one before is no longer missing.
    reportSuccess(QStringLiteral("page"));
    clearBookList();
    if (m_pager.hasCategory())
        issueListRequest(m_pager.restart());
}

void OnlinePanel::issueListRequest(const CategoryPager::Request &request)
{
    auto *client = new AureloService;
    connect(client, &AureloService::ended_GetList, this, &OnlinePanel::OnGetSongList);
    // If the request cannot start, its client is deleted and no failure is reported.
    if (!client->start_GetList(request.classIndex, OrderType(request.order), request.serverPage)) {
        delete client;
        return;
    }
    // The request is kept with its client, so the answer can be matched to the page it was for.
    m_listRequests.insert(client, request);
}

void OnlinePanel::OnGetSongList(QString res, bool isError, QString errStr)
{
    const auto found = m_listRequests.constFind(sender());
    if (found == m_listRequests.constEnd())
        return;
    const CategoryPager::Request request = *found;
    m_listRequests.erase(found);
    QList<BookRecord> books;
    // The pager has moved on since this request was made, so its page is dropped without a
    // failure.
    if (!m_pager.isCurrent(request)) {
        qCDebug(lcCatalogue) << "stale book list page dropped" << request.serverPage;
        return;
    }
    if (isError || !readBookList(res, &books)) {
        Q_UNUSED(errStr)
        reportFailure(QStringLiteral("page"), BookListView, failureOf(sender()), [this, request] {
            if (m_pager.isCurrent(request))
                issueListRequest(request);
            else
                reportSuccess(QStringLiteral("page"));
        });
        return;
    }
    reportSuccess(QStringLiteral("page"));
    for (const BookRecord &book : std::as_const(books))
        addBook(book.id, book.title, book.score, book.coverPath);
    // The pager uses the count of books now listed to decide whether the list is emptied and
    // whether another server page is requested.
    const CategoryPager::Next next = m_pager.afterReply(int(m_books.size()));
    if (next.clearList)
        m_model->clearItems();
    if (next.request)
        issueListRequest(*next.request);
}

void OnlinePanel::OnChangeOrderType()
{
    // m_newest is not checked by name; any other sender falls back to this newest order.
    int order = OrderNewest;
    if (sender() == m_hottest)
        order = OrderHottest;
    else if (sender() == m_commonHot)
        order = OrderMostCommented;
    // A new list is requested only when setOrder returns true.
    if (m_pager.setOrder(order))
        requestBookList();
}

void OnlinePanel::OnChangeCurrentShowPageIndex()
{
    CategoryPager::PageButton which = CategoryPager::FirstPage;
    if (sender() == m_up)
        which = CategoryPager::PreviousPage;
    else if (sender() == m_down)
        which = CategoryPager::NextPage;
    else if (sender() == m_last)
        which = CategoryPager::LastPage;
    // When turnPage returns false, the page number and the list stay as they are.
    if (!m_pager.turnPage(which))
        return;
    setCurrentPage(m_pager.page());
    requestBookList();
}

// --- search --------------------------------------------------------------------------------

void OnlinePanel::OnEditSytleChange(int, int)
{
    if (m_searchPromptCleared)
        return;
    m_searchPromptCleared = true;
    disconnect(m_searchEdit, &QLineEdit::cursorPositionChanged, this, &OnlinePanel::OnEditSytleChange);
    m_searchEdit->clear();
}

void OnlinePanel::OnStartSearch()
{
    PersonalService *service = PersonalService::instance();
    connect(service, &PersonalService::signalSearchFinished, this, &OnlinePanel::slotSearchFinished,
            Qt::UniqueConnection);
    // A new search replaces one that failed.
    m_failed.remove(QStringLiteral("search"));
    m_retrying.remove(QStringLiteral("search"));
    m_searchKeyword = m_searchEdit->text().trimmed();
    m_searchPending = true;
    service->search(m_searchKeyword);
}

void OnlinePanel::slotSearchFinished(QString json, bool isSuccess)
{
    // Each search takes one answer; the next OnStartSearch connects again.
    disconnect(PersonalService::instance(), &PersonalService::signalSearchFinished, this,
               &OnlinePanel::slotSearchFinished);
    m_searchPending = false;
    reportSuccess(QStringLiteral("search"));
    dropNarratorRequests();
    clearBookList();
    QJsonObject object;
    // A failed or unreadable answer leaves the list empty and does not switch to it.
    if (!isSuccess || !parseJsonObject(json, &object))
        return;
    for (const BookRecord &book : readSearchResults(object))
        addBook(book.id, book.title, book.score, book.coverPath);
    showBookListView(false);
}

// --- opening a book and returning -----------------------------------------------------------

void OnlinePanel::OnListViewClicked(const QModelIndex &index)
{
    // The row is checked against m_books because the index comes from the model's view.
    if (!index.isValid() || index.row() >= m_books.size())
        return;
    openBook(m_books.at(index.row()).id);
}

void OnlinePanel::slot_JumpToDownPage(QString id) { openBook(id); }

void OnlinePanel::openBook(const QString &id)
{
    // The page shows that its book is on the way until the answer is in.
    m_failed.remove(QStringLiteral("album"));
    m_retrying.remove(QStringLiteral("album"));
    // startAlbum runs before showPanelView, so updateNotice already sees the pending request and
    // shows loading.
    startAlbum(id);
    showPanelView(DetailsView);
}

void OnlinePanel::startAlbum(const QString &id)
{
    auto *client = new AureloService;
    connect(client, &AureloService::ended_GetAlbum, this, &OnlinePanel::OnGetAlum);
    if (!client->start_GetAlbum(id)) {
        delete client;
        return;
    }
    // Only the newest client is remembered, so the answer to an earlier request for another book
    // is ignored.
    m_albumRequest = client;
    m_albumId = id;
}

void OnlinePanel::OnGetAlum(QString res, bool isError, QString errStr)
{
    // Only the answer for the book the page is waiting for is shown; a direct call is no
    // request of the page's.
    if (sender() && sender() != m_albumRequest)
        return;
    // A direct call, which has no sender, neither reports a failure nor clears one.
    const bool latest = sender() != nullptr;
    m_albumRequest = nullptr;
    BookEntity book;
    if (isError || !readAlbum(res, &book)) {
        Q_UNUSED(errStr)
        if (latest) {
            const QString id = m_albumId;
            reportFailure(QStringLiteral("album"), DetailsView, failureOf(sender()), [this, id] { startAlbum(id); });
        }
        return;
    }
    if (latest) {
        reportSuccess(QStringLiteral("album"));
        // reportSuccess does nothing for a key that never failed, so this call is what hides the
        // loading notice now that m_albumRequest is null.
        updateNotice();
    }
    m_detailsCoverPath = book.coverPath;
    const auto row = m_pathToIndex.constFind(book.coverPath);
    // A cover already loaded for the grid is reused when it is not the placeholder, which is
    // recognised by its cacheKey. Otherwise the cover is downloaded, and OnDownImageReady passes
    // it to the page through m_detailsCoverPath.
    if (!book.coverPath.isEmpty() && row != m_pathToIndex.constEnd() && !m_covers.value(*row).isNull()
        && m_covers.value(*row).cacheKey() != m_placeholder.cacheKey()) {
        book.cover = m_covers.value(*row);
    } else if (!book.coverPath.isEmpty()) {
        emit signal_DownLoadImage(book.coverPath);
    }
    SongDetailsWidget::instance()->showBook(book);
}

void OnlinePanel::OnReturnRankingList()
{
    showPanelView(RankingView);
    // The ranking table's frameless, grid-free look is applied again on return.
    m_table->applyLook();
}

void OnlinePanel::OnReturnSongList()
{
    // With no books to return to, going back leads to the rankings.
    if (m_books.isEmpty()) {
        OnReturnRankingList();
        return;
    }
    showBookListView(true);
}

void OnlinePanel::showMainAd(QVector<SAdInfo> info)
{
    // Each ad is handed to the label in the order received.
    for (const SAdInfo &ad : std::as_const(info))
        m_adMainLabel->showAd(ad);
}
