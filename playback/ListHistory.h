#pragma once

#include "BookPlayList.h"
#include "HistoryFile.h"
#include "HistoryWriter.h"

#include <QElapsedTimer>
#include <QSet>

// The play history: every book the listener started, with its chapters, kept in the
// history file together with the chapter and second reached, so that the next start
// resumes there (two seconds early). Every book also keeps its own place (chapter and
// second, by the chapter's web address) and which chapters were heard to their end; starting
// the book again continues at its place. While a chapter plays the file is rewritten every
// second.
class ListHistory : public BookPlayList
{
    Q_OBJECT
public:
    // On book items: the web address and second of the book's place (none: not set).
    static constexpr int LastUrlRole = Qt::UserRole + 2;
    static constexpr int LastSecondRole = Qt::UserRole + 3;
    // On chapter items: true once the chapter was heard to its end or its last 10 s.
    static constexpr int ListenedRole = Qt::UserRole + 4;

    // Where a book was left: the chapter's number in the book (from 1) and the second.
    struct Place
    {
        int chapterNumber = 0; // 0: the book has no place
        int second = 0;
        bool isSet() const { return chapterNumber > 0; }
    };

    explicit ListHistory(QWidget *parent = nullptr);
    ~ListHistory() override;
    static ListHistory *instance();

    // Writes the history file now; false when it could not be written.
    bool saveList();
    // What the save timer runs each second: while a chapter plays, records it and its
    // position (the file is replaced off the GUI thread).
    void saveTick();
    QString historyPath() const { return path; }

    Place placeOf(const QString &bookId) const;
    // The addresses (as listed) of the book's chapters heard to their end.
    QSet<QString> listenedOf(const QString &bookId) const;
    // Starts the book at its place (two seconds early), or at its first chapter when it has
    // none; false when the book is not in the history or nothing could be started.
    bool resumeBook(const QString &bookId);
    // "上次听到：第N集 mm:ss", or empty when the place is not set.
    static QString placeText(const Place &place);

signals:
    // A book's place or its listened marks changed (bookId as stored on the book item).
    void signal_bookPlaceChanged(QString bookId);

public slots:
    void OnAddPlayList(QString storyTitle, QString storyUrl, BookEntity book);
    void loadList();
    void slotActionDelSel();
    void slotActionDelAll();
    void slotPlaySecond();
    void slotActionResume();

protected:
    QList<QAction *> bookActions() const override;

private:
    // Writes the books and the position after a change of books, off the GUI thread.
    void saveBooks();
    void postSave();
    QList<HistoryFile::Book> booksInTree() const;
    HistoryFile::Position position() const;

    bool resumeItem(QTreeWidgetItem *bookItem);
    // Opens the chapter and seeks it to second - 2 once it plays; false when not playable.
    bool startAt(QTreeWidgetItem *chapter, int second);
    // While a chapter plays: its book's place follows it, and its last 10 s mark it listened.
    void notePlace();
    static void showListened(QTreeWidgetItem *chapter);

    // Seeks the resumed chapter once it plays; gives up after a while or when another
    // chapter was started.
    void resumeStep();

    QTimer saveTimer;
    QTimer bookSaveDelay;
    QTimer resumeTimer;
    QElapsedTimer resumeClock;
    int resumeSecond = 0;
    int resumeStart = -1;  // startCount of the resumed chapter; -1: no resume waiting
    HistoryFile::Position resumePosition; // kept in the file until the resume happened
    bool loaded = false;    // the file is read once
    QAction *actionDel = nullptr;
    QAction *actionDelAll = nullptr;
    QAction *actionResume = nullptr;
    QString path = HistoryFile::defaultPath();
    QByteArray booksDocument; // the books as last written; empty: to be made afresh
    HistoryWriter writer;     // its destructor finishes a pending write
};
