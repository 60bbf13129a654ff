#pragma once

#include "BookPlayList.h"
#include "HistoryFile.h"
#include "HistoryWriter.h"

#include <QElapsedTimer>

// The play history: every book the listener started, with its chapters, kept in the
// history file together with the chapter and second reached, so that the next start
// resumes there (two seconds early). While a chapter plays the file is rewritten every
// second.
class ListHistory : public BookPlayList
{
    Q_OBJECT
public:
    explicit ListHistory(QWidget *parent = nullptr);
    ~ListHistory() override;
    static ListHistory *instance();

    // Writes the history file now; false when it could not be written.
    bool saveList();
    // What the save timer runs each second: while a chapter plays, records it and its
    // position (the file is replaced off the GUI thread).
    void saveTick();
    QString historyPath() const { return path; }

public slots:
    void OnAddPlayList(QString storyTitle, QString storyUrl, BookEntity book);
    void loadList();
    void slotActionDelSel();
    void slotActionDelAll();
    void slotPlaySecond();

protected:
    QList<QAction *> bookActions() const override;

private:
    // Writes the books and the position after a change of books, off the GUI thread.
    void saveBooks();
    void postSave();
    QList<HistoryFile::Book> booksInTree() const;
    HistoryFile::Position position() const;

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
    QString path = HistoryFile::defaultPath();
    QByteArray booksDocument; // the books as last written; empty: to be made afresh
    HistoryWriter writer;     // its destructor finishes a pending write
};
