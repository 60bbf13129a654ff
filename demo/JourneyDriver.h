#pragma once

#include <QString>
#include <functional>

class MainWindow;
class QAbstractButton;
class QListView;
class QTableWidget;
class QWidget;

// Walks a listener's journey through a running main window by its widgets, the way a user
// would click: the catalogue at start, a category's cover grid, a book's page, playing the
// ticked chapters, signing in, downloading the whole book, the finished downloads and the
// local files list. Each step waits (spinning the event loop) until what it caused is on
// screen and reports what was missing otherwise. Used by the journey test and by the guided
// tour, which saves a screenshot after each step.
class JourneyDriver
{
public:
    explicit JourneyDriver(MainWindow *window);

    // What the last failed step waited for.
    QString error() const { return m_error; }

    bool catalogueShown();                        // category column and ranking table filled
    bool openCategory(int minimumBooks);          // the first category with at least that many books
    bool openBook(int row);                       // a grid row opens the book's page (another book than shown)
    bool playSelected(int chapters);              // ticks the first chapters and plays them
    bool signIn(const QString &user, const QString &password);
    bool showUserTab();                           // the user tab shows the signed-in user
    bool downloadAll();                           // the page's download-all, finished in the download tab
    bool localListOffers(int files);              // the local files list holds at least that many files
    bool catalogueNoticeShown();                  // the catalogue says the service cannot be reached
    bool catalogueNoticeGone();                   // ... and no longer does
    bool playFromHistory(int chapter);            // a double click on the first book's chapter plays its file
    // The book of grid row `other` played: its first chapter heard to its end (marked) and
    // the next one left midway; then the history shows both books and the page of the book
    // in grid row `back` says where it was left.
    bool bookshelf(int other, int back);

    // Values read back for the checks of the journey test.
    int gridRows() const;
    QString bookId() const;
    int chapterCount() const;
    QString playTitle() const;
    QString playState() const;                     // the play label
    int playLength() const;                        // seconds shown as the chapter's length
    int finishedDownloads() const;
    int queuedDownloads() const;

    // Waits until pred holds, at most ms milliseconds; on failure records what.
    bool waitFor(const std::function<bool()> &pred, int ms, const QString &what);
    // Saves the window as it is painted now.
    bool snapshot(const QString &path) const;

private:
    QWidget *online() const;
    QTableWidget *rankingTable() const;
    QListView *bookGrid() const;
    QWidget *catalogueNotice() const;
    QTableWidget *chapterTable() const;
    QTableWidget *downloadTable(const char *name) const;
    void showTab(QAbstractButton *tabButton);

    MainWindow *m_window;
    QString m_error;
};
