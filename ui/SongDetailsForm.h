#pragma once

#include <array>

class CAdLabel;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QWidget;

// The widgets of the book page at their fixed places; the page's behaviour is in
// SongDetailsWidget.
struct SongDetailsForm
{
    void setupUi(QWidget *page);

    QPushButton *pushButton = nullptr; // "返回列表"
    QFrame *frame = nullptr;
    QLabel *image_Show = nullptr;
    QLabel *songTitle = nullptr;
    QLabel *click_Count = nullptr;
    QLabel *childCount = nullptr;
    QLabel *className = nullptr;
    QLabel *audior = nullptr;
    QLabel *editor = nullptr;
    QLabel *price = nullptr;
    QLabel *updateTime = nullptr;
    QLabel *song_SimpleInfo = nullptr;
    QWidget *widget_3 = nullptr;
    QGridLayout *gridLayout = nullptr;
    std::array<QLabel *, 6> preLabels{};     // preLabel_1 .. preLabel_6
    std::array<QPushButton *, 6> preBtns{};  // preBtn_1 .. preBtn_6
    QStackedWidget *stackedWidget = nullptr;
    QWidget *stackedWidgetPage1 = nullptr;
    QWidget *stackedWidgetPage2 = nullptr;
    QWidget *layoutWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *playAllBtn = nullptr;
    QPushButton *pushButton_play = nullptr;
    QPushButton *downAllBtn = nullptr;
    QPushButton *pushButton_Down = nullptr;
    QPushButton *cancelSelBtn = nullptr;
    QTableWidget *tableWidget = nullptr;
    QTableWidget *_commentTable = nullptr;
    QPlainTextEdit *commentEdit = nullptr;
    QPushButton *postCommentBtn = nullptr;
    QPushButton *goDownBtn = nullptr;
    QPushButton *goCommentBtn = nullptr;
    QPushButton *resumeBtn = nullptr; // "继续播放": the book from where it was left
    QLabel *placeLabel = nullptr;     // "上次听到：第N集 mm:ss", empty without a place
    CAdLabel *adMidLabel = nullptr;
};
