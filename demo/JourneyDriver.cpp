/*
 * Drives the player's main window through user journeys by clicking buttons, categories, grid
 * cells, chapter cells, the login dialog and the history tree, then waiting for widgets to show
 * the expected state. Every wait goes through waitFor, which pumps the event loop until a
 * predicate holds or a deadline passes, and which leaves the reason in m_error on timeout. Widgets
 * are found by object name or class under the window's panels and the SongDetailsWidget,
 * ListHistory and ListLocal instances. Later steps depend on earlier ones: playSelected and
 * downloadAll act on the book page that openBook opened, and playFromHistory needs a book already
 * in the history.
 */
#include "JourneyDriver.h"

#include "InlineNotice.h"
#include "ListHistory.h"
#include "ListLocal.h"
#include "MainWindow.h"
#include "MainWindowForm.h"
#include "SongDetailsForm.h"
#include "SongDetailsWidget.h"
#include "VLCPlayer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

namespace {

// Reads a clock text in base 60 from left to right, so "1:02:05" gives 3725 and "03:20" gives 200.
// An empty text gives 0.
int clockSeconds(const QString &clock)
{
    int seconds = 0;
    for (const QString &part : clock.split(QLatin1Char(':')))
        seconds = seconds * 60 + part.toInt();
    return seconds;
}

// The rows of a table below its header row.
int dataRows(const QTableWidget *table)
{
    // Row 0 is the header row. A missing table, or one with no rows, gives 0.
    return table ? qMax(0, table->rowCount() - 1) : 0;
}

} // namespace

JourneyDriver::JourneyDriver(MainWindow *window) : m_window(window) {}

// The predicate is checked first, so a condition that already holds returns at once and leaves
// m_error untouched. Between checks, events are processed for up to 20 ms, followed by a 5 ms
// sleep.
bool JourneyDriver::waitFor(const std::function<bool()> &pred, int ms, const QString &what)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("timed out after %1 ms waiting for: %2").arg(ms).arg(what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool JourneyDriver::snapshot(const QString &path) const
{
    return m_window->grab().save(path);
}

QWidget *JourneyDriver::online() const
{
    return m_window->panelFor(TabOnline);
}

// Returns the first table child whose class name is MyTableWidget, or null if the online panel has
// none.
QTableWidget *JourneyDriver::rankingTable() const
{
    for (QTableWidget *table : online()->findChildren<QTableWidget *>())
        if (qstrcmp(table->metaObject()->className(), "MyTableWidget") == 0)
            return table;
    return nullptr;
}

QListView *JourneyDriver::bookGrid() const
{
    // Returns the first list view under the online panel.
    return online()->findChild<QListView *>();
}

QTableWidget *JourneyDriver::chapterTable() const
{
    return SongDetailsWidget::instance()->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
}

QTableWidget *JourneyDriver::downloadTable(const char *name) const
{
    return m_window->panelFor(TabDownload)->findChild<QTableWidget *>(QLatin1String(name));
}

void JourneyDriver::showTab(QAbstractButton *tabButton)
{
    tabButton->click();
    // The panels slide for 200 ms; let them arrive.
    QTest::qWait(400);
}

bool JourneyDriver::catalogueShown()
{
    return waitFor(
        [this] {
            QTableWidget *table = rankingTable();
            // Column 6 of the first row must hold non-empty text. When there is no table,
            // narrators is false, so rowCount is never reached on null.
            const bool narrators = table && table->item(0, 6) && !table->item(0, 6)->text().isEmpty();
            const bool categories = !online()->findChildren<QRadioButton *>().isEmpty();
            return narrators && categories && table->rowCount() > 10;
        },
        20000, QStringLiteral("the category column, the rankings and the narrators"));
}

// Tries the categories in order and skips any with a blank label. A category whose grid settles
// with fewer than minimumBooks rows moves on to the next. A timed-out wait does the same, and its
// message is replaced if no category qualifies.
bool JourneyDriver::openCategory(int minimumBooks)
{
    const QList<QRadioButton *> categories = online()->findChildren<QRadioButton *>();
    for (QRadioButton *category : categories) {
        if (category->text().trimmed().isEmpty())
            continue;
        category->click();
        // The page is assembled from server pages of 10, one after another: wait until it
        // stops growing.
        int last = -1;
        QElapsedTimer still;
        still.start();
        const bool settled = waitFor(
            [&] {
                const int rows = gridRows();
                if (rows != last) {
                    last = rows;
                    still.restart();
                }
                // Settled means rows exist and the count has not changed for 1.5 s. For example,
                // if the grid grows to 10, 20 and 30 and then stays at 30, it settles at 30.
                return rows > 0 && still.elapsed() > 1500;
            },
            20000, QStringLiteral("the grid of category \"%1\"").arg(category->text().trimmed()));
        if (settled && last >= minimumBooks)
            return true;
    }
    m_error = QStringLiteral("no category shows %1 books").arg(minimumBooks);
    return false;
}

int JourneyDriver::gridRows() const
{
    QListView *grid = bookGrid();
    return grid && grid->model() ? grid->model()->rowCount() : 0;
}

bool JourneyDriver::openBook(int row)
{
    QListView *grid = bookGrid();
    // The row must lie inside the model. m_error names the row otherwise.
    if (!grid || row >= gridRows()) {
        m_error = QStringLiteral("no grid row %1").arg(row);
        return false;
    }
    const QModelIndex index = grid->model()->index(row, 0);
    grid->scrollTo(index);
    // The shown book's id is taken before the click, and the wait needs a different id. Clicking
    // the book already shown therefore times out.
    const QString shown = bookId();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    return waitFor([this, shown] { return !bookId().isEmpty() && bookId() != shown && chapterCount() > 0; }, 15000,
                   QStringLiteral("the page of the book in row %1 with its chapters").arg(row));
}

QString JourneyDriver::bookId() const
{
    return SongDetailsWidget::instance()->currentBook().id;
}

// Counts every checkable cell in all rows and columns, because chapters fill the table as a grid.
int JourneyDriver::chapterCount() const
{
    int count = 0;
    if (QTableWidget *table = chapterTable())
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->item(r, c) && (table->item(r, c)->flags() & Qt::ItemIsUserCheckable))
                    ++count;
    return count;
}

bool JourneyDriver::playSelected(int chapters)
{
    QTableWidget *table = chapterTable();
    int ticked = 0;
    // Ticks the first `chapters` existing cells in row order, stopping once that many are ticked.
    for (int r = 0; table && r < table->rowCount() && ticked < chapters; ++r)
        for (int c = 0; c < table->columnCount() && ticked < chapters; ++c)
            if (QTableWidgetItem *item = table->item(r, c)) {
                item->setCheckState(Qt::Checked);
                ++ticked;
            }
    auto *play = SongDetailsWidget::instance()->findChild<QPushButton *>(QStringLiteral("pushButton_play"));
    if (!play || ticked == 0) {
        m_error = QStringLiteral("no chapter to tick or no play button");
        return false;
    }
    play->click();
    MainWindowForm *ui = m_window->form();
    return waitFor(
        [this, ui] {
            // Playback counts as started once the title is no longer 未播放, and both the length and
            // the position labels read more than 0 seconds.
            return playTitle() != QStringLiteral("未播放") && playLength() > 0 &&
                   clockSeconds(ui->label_2->text()) > 0;
        },
        20000, QStringLiteral("the play bar's title, position and length"));
}

QString JourneyDriver::playTitle() const
{
    return m_window->form()->label_play_title->text();
}

int JourneyDriver::playLength() const
{
    return clockSeconds(m_window->form()->label_3->text());
}

bool JourneyDriver::signIn(const QString &user, const QString &password)
{
    MainWindowForm *ui = m_window->form();
    ui->loginBtn->click();
    auto *name = m_window->findChild<QLineEdit *>(QStringLiteral("usernameEdit"));
    // The line edit may not exist yet. The wait then fails with the dialog named in m_error.
    if (!waitFor([name] { return name && name->isVisible(); }, 5000, QStringLiteral("the login dialog")))
        return false;
    QWidget *dialog = name->window();
    name->setText(user);
    dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    // Sign-in counts as done only once the main window's login button reads 已登陆.
    return waitFor([ui] { return ui->loginBtn->text() == QStringLiteral("已登陆"); }, 15000,
                   QStringLiteral("the login button reading 已登陆"));
}

bool JourneyDriver::showUserTab()
{
    showTab(m_window->form()->btn_tab_user);
    auto *name = m_window->panelFor(TabUser)->findChild<QLabel *>(QStringLiteral("userNameAndEmailLabel"));
    auto *bought = m_window->panelFor(TabUser)->findChild<QListView *>(QStringLiteral("listView"));
    return waitFor(
        [name, bought] {
            // Needs both the name label filled and at least one bought book in the list.
            return name && !name->text().isEmpty() && bought && bought->model() && bought->model()->rowCount() > 0;
        },
        15000, QStringLiteral("the user's name and bought books"));
}

bool JourneyDriver::downloadAll()
{
    showTab(m_window->form()->btn_tab_online);
    auto *downAll = SongDetailsWidget::instance()->findChild<QPushButton *>(QStringLiteral("downAllBtn"));
    if (!downAll) {
        m_error = QStringLiteral("no download-all button");
        return false;
    }
    // The count of earlier finished downloads is taken first, so old rows cannot satisfy the wait.
    const int before = finishedDownloads();
    const int chapters = chapterCount();
    downAll->click();
    // The page hands over one chapter a second; the download tab shows the queue.
    showTab(m_window->form()->btn_tab_download);
    // The timeout grows with the chapter count: 20 chapters allow 20 × 1000 + 30000 = 50000 ms.
    return waitFor([=] { return finishedDownloads() >= before + chapters && queuedDownloads() == 0; },
                   chapters * 1000 + 30000, QStringLiteral("%1 finished downloads").arg(chapters));
}

int JourneyDriver::finishedDownloads() const
{
    return dataRows(downloadTable("downloadedTable"));
}

int JourneyDriver::queuedDownloads() const
{
    return dataRows(downloadTable("downloadingTable"));
}

bool JourneyDriver::localListOffers(int files)
{
    m_window->form()->localBtn->click();
    QTreeWidget *tree = ListLocal::instance()->tree();
    // Passes once the local tree has at least `files` top-level entries.
    return waitFor([tree, files] { return tree->topLevelItemCount() >= files; }, 10000,
                   QStringLiteral("%1 files in the local list").arg(files));
}


QWidget *JourneyDriver::catalogueNotice() const
{
    // Null when there is no online panel or it has no inline notice.
    return online() ? online()->findChild<InlineNotice *>(QStringLiteral("inlineNotice")) : nullptr;
}

bool JourneyDriver::catalogueNoticeShown()
{
    return waitFor(
        [this] {
            // The notice must be visible, finished loading, and titled 无法连接服务器.
            auto *notice = static_cast<InlineNotice *>(catalogueNotice());
            return notice && notice->isVisible() && !notice->isLoading() &&
                   notice->title() == QStringLiteral("无法连接服务器");
        },
        20000, QStringLiteral("the catalogue's notice 无法连接服务器"));
}

bool JourneyDriver::catalogueNoticeGone()
{
    // Waits up to 90 s for the notice to exist and be hidden. A missing notice does not count as
    // gone.
    return waitFor([this] { return catalogueNotice() && !catalogueNotice()->isVisible(); }, 90000,
                   QStringLiteral("the catalogue's notice to go"));
}

QString JourneyDriver::playState() const
{
    return m_window->form()->label_play_state->text();
}

// chapter is a zero-based index into the first history book, and the messages show chapter + 1.
bool JourneyDriver::playFromHistory(int chapter)
{
    m_window->form()->historyBtn->click();
    ListHistory *history = ListHistory::instance();
    QTreeWidget *tree = history->tree();
    if (!waitFor([tree, chapter] { return tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > chapter; },
                 10000, QStringLiteral("chapter %1 of a book in the history").arg(chapter + 1)))
        return false;
    QTreeWidgetItem *book = tree->topLevelItem(0);
    // Collapses every book and expands only the first, so the chapter's rectangle is on screen
    // before the clicks.
    tree->collapseAll();
    book->setExpanded(true);
    QTreeWidgetItem *item = book->child(chapter);
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    MainWindowForm *ui = m_window->form();
    return waitFor(
        [this, history, ui] {
            const QString location = history->engine()->location();
            // The engine must be playing a location that is an existing file, with the state label
            // and a position above 0 to match.
            return history->engine()->state() == VLCPlayer::Playing && QFileInfo(location).isFile() &&
                   playState() == QStringLiteral("正在播放...") && clockSeconds(ui->label_2->text()) > 0;
        },
        20000, QStringLiteral("chapter %1 playing from its downloaded file").arg(chapter + 1));
}

// Opens row `other`, plays its first two chapters, finishes the first, then moves to the middle of
// the second. It then opens row `back` and expects that page to show a saved listening place.
bool JourneyDriver::bookshelf(int other, int back)
{
    if (!openBook(other) || !playSelected(2))
        return false;
    ListHistory *history = ListHistory::instance();
    const QString otherId = bookId();
    // The end of the first chapter: it is marked as heard, and the list goes on to the next.
    const qint64 length = history->engine()->lengthSeconds();
    // Seeks to 6 s before the end of the first chapter, for example 294 s of 300, so it ends and
    // playback moves on.
    history->seekTo(int(length) - 6);
    if (!waitFor([history, otherId] { return history->listenedOf(otherId).size() == 1; }, 20000,
                 QStringLiteral("the first chapter marked as heard")))
        return false;
    if (!waitFor([history, otherId] { return history->placeOf(otherId).chapterNumber == 2; }, 20000,
                 QStringLiteral("the second chapter playing")))
        return false;
    history->seekTo(int(history->engine()->lengthSeconds() / 2));
    // The saved place must pass 5 s into the second chapter before the journey leaves the book.
    if (!waitFor([history, otherId] { return history->placeOf(otherId).second > 5; }, 10000,
                 QStringLiteral("the place in the second chapter")))
        return false;
    m_window->form()->historyBtn->click();
    QTreeWidget *tree = history->tree();
    tree->expandAll();
    if (!openBook(back))
        return false;
    QLabel *place = SongDetailsWidget::instance()->form()->placeLabel;
    // The place label must start with 上次听到 within 5 s.
    return waitFor([place] { return place->text().startsWith(QStringLiteral("上次听到")); }, 5000,
                   QStringLiteral("\"上次听到\" on the page of the book in row %1").arg(back));
}
