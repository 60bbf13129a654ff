#pragma once

#include "BookPlayList.h"
#include "HistoryFile.h"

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

    // Writes the history file now; false when it could not be written. booksChanged false
    // reuses the books as last written (the once-a-second save only moves the position).
    bool saveList(bool booksChanged = true);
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
    void saveTick();
    QList<HistoryFile::Book> booksInTree() const;
    HistoryFile::Position position() const;

    QTimer saveTimer;
    int resumeSecond = 0;
    QString resumeLocation; // what the resume seek applies to
    bool loaded = false;    // the file is read once
    QAction *actionDel = nullptr;
    QAction *actionDelAll = nullptr;
    QString path = HistoryFile::defaultPath();
    QByteArray booksDocument; // the books as last written; empty: to be made afresh
};
