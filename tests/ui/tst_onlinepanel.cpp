/*
 * Exercises OnlinePanel end to end against a local service: categories, the ranking table, the
 * cover grid with paging and ordering, search, the details page and narrator lists. main runs
 * twice. The first run, with kChildFlag unset, starts ServerProcess and runs the binary again with
 * the service addresses in the environment, because the panel reads those addresses once at start.
 * The second run builds the QApplication and executes the tests. The slots share the one panel
 * made in initTestCase and run in declaration order, each relying on the state the previous one
 * left, such as the open category and page.
 */
#include "CListModel.h"
#include "DownImageHttp.h"
#include "MyListView.h"
#include "MyTableWidget.h"
#include "OnlinePanel.h"
#include "PersonalService.h"
#include "RunAgain.h"
#include "ServerHarness.h"
#include "SongDetailsWidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <memory>

namespace {
// Set only for the second run; its value is the service's site base, and a non-empty value tells
// main to run the tests.
const char *const kChildFlag = "AURELO_PANEL_TEST_AGAINST";
}

// The catalogue panel against the running local stand-in service. The service addresses
// are program-wide values read when the program starts, so the test starts the service and
// runs itself again with them in the environment.
class TestOnlinePanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnlinePanel> panel;

    template <typename T>
    T *child(const char *name) const
    {
        // Searches the shared panel's descendants by object name; null when none matches.
        return panel->findChild<T *>(QLatin1String(name));
    }

    QStringList titles() const
    {
        QStringList out;
        for (const BookListItem &item : panel->bookList())
            out << item.title;
        return out;
    }

    // Clicks the first radio button whose text equals text exactly, including any leading space.
    void clickRadio(const QString &text)
    {
        for (QRadioButton *radio : panel->findChildren<QRadioButton *>()) {
            if (radio->text() == text) {
                radio->click();
                return;
            }
        }
        // QFAIL returns from this helper only, so the calling slot goes on after the failure is
        // recorded.
        QFAIL(qPrintable(QStringLiteral("no category ") + text));
    }

private slots:
    void initTestCase()
    {
        // Covers are cached under SongImage in the working directory; bookClickOpensTheDetailsPage
        // later lists that folder to find another book's cover.
        DownImageHttp::setCacheRoot(QDir::currentPath() + QStringLiteral("/SongImage"));
        // One panel for all slots, destroyed in cleanupTestCase while the QApplication still
        // exists.
        panel = std::make_unique<OnlinePanel>();
        panel->show();
    }

    void cleanupTestCase() { panel.reset(); }

    void startsWithCategoriesRankingsAndNarrators()
    {
        // At start the ranking view is current and both frames are hidden.
        QCOMPARE(panel->currentView(), int(OnlinePanel::RankingView));
        QVERIFY(child<QFrame>("frame")->isHidden());
        QVERIFY(child<QFrame>("frame2")->isHidden());
        QTRY_VERIFY(!panel->categories().isEmpty());
        MyTableWidget *table = panel->rankingTable();
        // Row 0, column 6 holds the narrator heading. The conditional yields an empty string while
        // the table is empty or the cell is missing, so the comparison keeps retrying instead of
        // crashing.
        QTRY_COMPARE(table->rowCount() > 0 && table->item(0, 6) ? table->item(0, 6)->text() : QString(),
                     QStringLiteral("热门主播"));
        QTRY_VERIFY(table->item(1, 6) != nullptr);
        QStringList headers;
        // The lambda gathers the texts of cells in columns 2 and 6 set in a 20-pixel font, which
        // are the section headings, and the wait lasts until six are found, up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                headers.clear();
                for (int row = 0; row < table->rowCount(); ++row)
                    for (int column : {2, 6})
                        if (table->item(row, column) && table->item(row, column)->font().pixelSize() == 20)
                            headers << table->item(row, column)->text();
                headers.sort();
                return headers.size();
            }(),
            6, 10000);
        // Both lists are sorted, so the order in which the headings are laid out does not matter.
        QStringList expected{"评论数排行榜", "点击排行榜", "最新更新榜", "评分排行榜", "推荐排行榜", "热门主播"};
        expected.sort();
        QCOMPARE(headers, expected);
    }

    void categoryClickFillsSixtyCovers()
    {
        QTRY_VERIFY(!panel->categories().isEmpty());
        // The leading space matches the radio texts, which carry one space before the category
        // name.
        clickRadio(QStringLiteral(" 玄幻奇幻"));
        QCOMPARE(panel->currentView(), int(OnlinePanel::BookListView));
        QVERIFY(!child<QFrame>("frame2")->isHidden());
        // This category's first page holds 60 books; up to 20 s are allowed while the records
        // arrive.
        QTRY_COMPARE_WITH_TIMEOUT(panel->bookList().size(), 60, 20000);
        const QStringList shown = titles();
        // 60 distinct titles: no book is listed twice.
        QCOMPARE(QSet<QString>(shown.cbegin(), shown.cend()).size(), 60);
        QCOMPARE(child<QLineEdit>("lineEdit_showPageIndex")->text(), QStringLiteral("1"));
        // Every cover arrives and is shown at the grid's size.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                int loaded = 0;
                for (int row = 0; row < 60; ++row) {
                    const QPixmap cover = panel->bookListModel()->data(panel->bookListModel()->index(row),
                                                                      Qt::DecorationRole).value<QPixmap>();
                    // A cover counts only once it has the grid's 130 x 160 size.
                    loaded += cover.size() == QSize(130, 160) ? 1 : 0;
                }
                return loaded;
            }(),
            60, 20000);
    }

    void nextPageThenOrderKeepsThePage()
    {
        QTRY_COMPARE(panel->bookList().size(), 60);
        const QStringList firstPage = titles();
        // Page 2 is expected to hold 6 books, which makes it the last page.
        child<QPushButton>("pushButton_down")->click();
        QCOMPARE(child<QLineEdit>("lineEdit_showPageIndex")->text(), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->bookList().size(), 6, 10000);
        QTest::qWait(300); // nothing more arrives for the page
        QCOMPARE(panel->bookList().size(), 6);
        for (const QString &title : titles())
            QVERIFY(!firstPage.contains(title));
        // Changing the order sets the pager's order to 2 and stays on page 2.
        child<QPushButton>("pushButton_Hottest")->click();
        QCOMPARE(panel->pager().order(), 2);
        QCOMPARE(child<QLineEdit>("lineEdit_showPageIndex")->text(), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->bookList().size(), 6, 10000);
        // The last page's next button sends nothing.
        child<QPushButton>("pushButton_down")->click();
        // The page stays 2 and the list is unchanged.
        QCOMPARE(panel->pager().page(), 2);
        QCOMPARE(panel->bookList().size(), 6);
    }

    void searchFindsABook()
    {
        QTRY_VERIFY(!panel->bookList().isEmpty());
        const QString wanted = panel->bookList().first().title;
        auto *edit = child<QLineEdit>("searchEdit");
        // The prompt goes the first time the cursor moves.
        QCOMPARE(edit->text(), QStringLiteral("请在此输入关键字"));
        // Clicks near the left edge, vertically centred, to put the cursor in the field.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2));
        QCOMPARE(edit->text(), QString());
        edit->setText(wanted);
        QCOMPARE(edit->text(), wanted);
        QSignalSpy answered(PersonalService::instance(), &PersonalService::signalSearchFinished);
        // Return starts the search; the spy then waits up to 10 s for PersonalService to answer.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(answered.wait(10000));
        // On failure the message shows the first argument of the service's answer.
        QVERIFY2(titles().contains(wanted), qPrintable(answered.first().first().toString()));
        QCOMPARE(panel->currentView(), int(OnlinePanel::BookListView));
        // frame2, shown for a category list, is hidden for search results.
        QVERIFY(child<QFrame>("frame2")->isHidden());
    }

    void bookClickOpensTheDetailsPage()
    {
        QTRY_VERIFY(!panel->bookList().isEmpty());
        const BookListItem book = panel->bookList().first();
        // Emits clicked directly instead of simulating a mouse click, so the item's position on
        // screen does not matter.
        emit panel->bookListView()->clicked(panel->bookListModel()->index(0));
        QCOMPARE(panel->currentView(), int(OnlinePanel::DetailsView));
        QVERIFY(!child<QWidget>("adMainLabel")->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(SongDetailsWidget::instance()->currentBook().id, book.id, 10000);
        QCOMPARE(SongDetailsWidget::instance()->currentBook().title, book.title);
        QTRY_VERIFY(!SongDetailsWidget::instance()->currentBook().cover.isNull());

        // A cover of another book finishing now does not replace the page's picture.
        QTest::qWait(200);
        // cacheKey identifies the pixmap now shown; it must be unchanged after another cover's
        // completion.
        const qint64 shown = SongDetailsWidget::instance()->currentBook().cover.cacheKey();
        QString other;
        // Picks any cached cover file other than the current book's; when several match, the last
        // one listed wins.
        for (const QString &name : QDir(DownImageHttp::cacheRoot() + QStringLiteral("/uploads/cover")).entryList(QDir::Files))
            if (QStringLiteral("/uploads/cover/") + name != SongDetailsWidget::instance()->currentBook().coverPath)
                other = QStringLiteral("/uploads/cover/") + name;
        QVERIFY(QFileInfo::exists(DownImageHttp::cacheFile(other)));
        // Calls the completion slot as if the download of that path had just finished.
        panel->OnDownImageOk(other);
        QCOMPARE(SongDetailsWidget::instance()->currentBook().cover.cacheKey(), shown);

        // Leaves through the details page's return signal, then the ranking button.
        emit SongDetailsWidget::instance()->signal_returnList();
        QCOMPARE(panel->currentView(), int(OnlinePanel::BookListView));
        child<QPushButton>("pushButton_returnRanking")->click();
        QCOMPARE(panel->currentView(), int(OnlinePanel::RankingView));
    }

    void rankingTitleOpensItsBook()
    {
        MyTableWidget *table = panel->rankingTable();
        // Row 1, column 2 holds a book title from the rankings.
        QTRY_VERIFY(table->item(1, 2) != nullptr);
        emit table->clicked(table->model()->index(1, 2));
        QCOMPARE(panel->currentView(), int(OnlinePanel::DetailsView));
        QTRY_COMPARE_WITH_TIMEOUT(SongDetailsWidget::instance()->currentBook().title, table->item(1, 2)->text(), 10000);
    }

    void narratorClickListsTheirBooks()
    {
        MyTableWidget *table = panel->rankingTable();
        QTRY_VERIFY(!panel->hotCasts().isEmpty());
        // Row 1, column 6 holds the first narrator.
        emit table->clicked(table->model()->index(1, 6));
        QCOMPARE(panel->currentView(), int(OnlinePanel::BookListView));
        // One book is listed for each id the first narrator has.
        QTRY_COMPARE_WITH_TIMEOUT(panel->bookList().size(), int(panel->hotCasts().first().bookIds.size()), 10000);
        QVERIFY(child<QFrame>("frame2")->isHidden());
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty(kChildFlag)) {
        // A QCoreApplication is enough here, because this run creates no widgets.
        QCoreApplication app(argc, argv);
        ServerProcess server;
        if (!server.start()) {
            std::fprintf(stderr, "cannot start the stand-in service: %s\n", qPrintable(server.errorText()));
            return 1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The flag carries the site base, so the second run sees it non-empty.
        env.insert(QLatin1String(kChildFlag), server.siteBase());
        // The site and account bases both point at the local service, and the catalogue at its
        // SOAP endpoint.
        env.insert(QStringLiteral("AURELO_SITE_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_ACCOUNT_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_CATALOGUE_URL"), server.soapEndpoint());
        // This process exits with whatever runAgainWith returns.
        return runAgainWith(env);
    }
    // Second run: a QApplication is needed for the panel's widgets.
    QApplication app(argc, argv);
    TestOnlinePanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlinepanel.moc"
