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

    // Writes the history file now; false when it could not be written.
    bool saveList();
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
    HistoryFile::Contents contents() const;

    QTimer saveTimer;
    int resumeSecond = 0;
    QString resumeLocation; // what the resume seek applies to
    bool loaded = false;    // the file is read once
    QAction *actionDel = nullptr;
    QAction *actionDelAll = nullptr;
    QString path = HistoryFile::defaultPath();
};
