#pragma once

#include "BookEntity.h"
#include "SAdInfo.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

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

signals:
    void signal_returnList();
    void signal_playStory(QString storyTitle, QString storyUrl, BookEntity book);
    void signal_changeTitle(QString title, QString position, QString length);
    void signal_currentSecond(int second);
    void signal_storyTimeChange(int second);
    void signal_playOrPause(bool isPlay);
    void signalNotLogin();
    void signal_DownLoadImage(QString imagePath);

private:
    BookEntity book;
};
