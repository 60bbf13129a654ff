/*
 * Builds the book page by hand at fixed geometry: a facts frame with the cover, value labels and
 * six present slots, a two-page stack with the chapter table and its play and download buttons on
 * one page and the comment table and editor on the other, and a row of buttons that switch the
 * stack. Every widget gets an object name, and the ones the page fills or connects are kept in
 * SongDetailsForm fields for SongDetailsWidget to use after setupUi.
 */
#include "SongDetailsForm.h"

#include "CAdLabel.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Sets the object name from a Latin-1 literal and returns the same widget, so creating, naming and
// storing fit in one expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label at a fixed rectangle; the heading labels made with it are not stored, only the value
// labels are.
QLabel *label(QWidget *parent, const char *name, const QRect &geometry, const QString &text = QString())
{
    auto *l = named(new QLabel(text, parent), name);
    l->setGeometry(geometry);
    l->setTextFormat(Qt::PlainText); // the values are the service's words, never markup
    return l;
}

// A default QRect is invalid, so a button made without a rectangle keeps its size for the layout
// it is added to.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry = QRect())
{
    auto *b = named(new QPushButton(text, parent), name);
    if (geometry.isValid())
        b->setGeometry(geometry);
    return b;
}

} // namespace

void SongDetailsForm::setupUi(QWidget *page)
{
    // The fixed size that all the geometries below are laid out in.
    page->resize(541, 720);
    page->setWindowTitle(QStringLiteral("Form"));

    pushButton = button(page, "pushButton", QStringLiteral("返回列表"), QRect(20, 10, 75, 23));

    // The stylesheet's white text colour reaches every label inside the frame.
    frame = named(new QFrame(page), "frame");
    frame->setGeometry(0, 30, 401, 341);
    frame->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));

    // Shows the bundled logo until a book's cover replaces it; scaled contents stretch any picture
    // to 131 by 151.
    image_Show = label(frame, "image_Show", QRect(10, 10, 131, 151));
    image_Show->setScaledContents(true);
    image_Show->setPixmap(QPixmap(QStringLiteral(":/main/image/logo_96x.png")));
    songTitle = label(frame, "songTitle", QRect(150, 10, 241, 31));
    songTitle->setFont(QFont(QStringLiteral("Adobe Caslon Pro"), 14));
    label(frame, "label", QRect(150, 50, 31, 21), QStringLiteral("人气:"));
    click_Count = label(frame, "click_Count", QRect(190, 50, 61, 21));
    label(frame, "label_2", QRect(260, 50, 31, 21), QStringLiteral("集数:"));
    childCount = label(frame, "childCount", QRect(300, 50, 91, 21));
    label(frame, "label_4", QRect(150, 80, 31, 21), QStringLiteral("分类:"));
    className = label(frame, "className", QRect(190, 80, 61, 21));
    label(frame, "label_3", QRect(260, 80, 31, 21), QStringLiteral("演播:"));
    audior = label(frame, "audior", QRect(300, 80, 91, 21));
    label(frame, "label_6", QRect(150, 110, 31, 21), QStringLiteral("作者:"));
    editor = label(frame, "editor", QRect(190, 110, 71, 21));
    label(frame, "label_10", QRect(260, 110, 31, 21), QStringLiteral("听豆:"));
    price = label(frame, "price", QRect(300, 110, 91, 21));
    label(frame, "label_5", QRect(150, 140, 61, 21), QStringLiteral("更新时间:"));
    updateTime = label(frame, "updateTime", QRect(230, 140, 161, 21));
    label(frame, "label_11", QRect(10, 160, 54, 31), QStringLiteral("简介:"));
    song_SimpleInfo = label(frame, "song_SimpleInfo", QRect(10, 190, 381, 71));
    song_SimpleInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    song_SimpleInfo->setWordWrap(true);

    widget_3 = named(new QWidget(frame), "widget_3");
    widget_3->setGeometry(10, 260, 381, 71);
    gridLayout = named(new QGridLayout(widget_3), "gridLayout");
    // Six present slots, each a label above a button in columns 0 to 5; the page later fills the
    // labels' pictures and the buttons' names from the present list.
    for (int i = 0; i < 6; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        // The QByteArray temporary built for the name lives until the call ends, so constData
        // stays valid while setObjectName turns it into a QString.
        preLabels[i] = named(new QLabel(widget_3), QByteArray("preLabel_" + n).constData());
        preBtns[i] = named(new QPushButton(QStringLiteral("..."), widget_3), QByteArray("preBtn_" + n).constData());
        gridLayout->addWidget(preLabels[i], 0, i);
        gridLayout->addWidget(preBtns[i], 1, i);
    }

    // Page 0 is the chapter page and page 1 the comment page; the two buttons below the frame
    // switch between them.
    stackedWidget = named(new QStackedWidget(page), "stackedWidget");
    stackedWidget->setGeometry(10, 400, 521, 321);
    stackedWidget->setStyleSheet(QStringLiteral("QPushButton{background-color:rgb(15,51,37);}"));
    // Created without a parent; addWidget makes the stack their parent.
    stackedWidgetPage1 = named(new QWidget, "stackedWidgetPage1");
    stackedWidgetPage2 = named(new QWidget, "stackedWidgetPage2");
    stackedWidget->addWidget(stackedWidgetPage1);
    stackedWidget->addWidget(stackedWidgetPage2);

    layoutWidget = named(new QWidget(stackedWidgetPage1), "layoutWidget");
    layoutWidget->setGeometry(0, 10, 401, 25);
    horizontalLayout = named(new QHBoxLayout(layoutWidget), "horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    playAllBtn = button(layoutWidget, "playAllBtn", QStringLiteral("播放全部"));
    pushButton_play = button(layoutWidget, "pushButton_play", QStringLiteral("播放选中"));
    downAllBtn = button(layoutWidget, "downAllBtn", QStringLiteral("下载全部"));
    pushButton_Down = button(layoutWidget, "pushButton_Down", QStringLiteral("下载选中"));
    cancelSelBtn = button(layoutWidget, "cancelSelBtn", QStringLiteral("取消选中"));
    for (QPushButton *b : {playAllBtn, pushButton_play, downAllBtn, pushButton_Down, cancelSelBtn})
        horizontalLayout->addWidget(b);

    // No selection and no editing: chapters are chosen only through the check boxes the page adds
    // to each cell.
    tableWidget = named(new QTableWidget(stackedWidgetPage1), "tableWidget");
    tableWidget->setGeometry(0, 40, 511, 281);
    tableWidget->setAccessibleName(QStringLiteral("章节列表"));
    tableWidget->horizontalHeader()->setVisible(false);
    tableWidget->verticalHeader()->setVisible(false);
    tableWidget->setFocusPolicy(Qt::NoFocus);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::NoSelection);

    _commentTable = named(new QTableWidget(stackedWidgetPage2), "_commentTable");
    _commentTable->setGeometry(0, 10, 501, 221);
    _commentTable->setAccessibleName(QStringLiteral("评论列表"));
    commentEdit = named(new QPlainTextEdit(stackedWidgetPage2), "commentEdit");
    commentEdit->setAccessibleName(QStringLiteral("评论内容"));
    commentEdit->setGeometry(0, 234, 501, 61);
    postCommentBtn = button(stackedWidgetPage2, "postCommentBtn", QStringLiteral("发表评论"), QRect(0, 296, 75, 23));
    postCommentBtn->setCheckable(true);
    postCommentBtn->setChecked(true);

    goDownBtn = button(page, "goDownBtn", QStringLiteral("下载专区"), QRect(10, 380, 75, 23));
    goCommentBtn = button(page, "goCommentBtn", QStringLiteral("查看评论"), QRect(90, 380, 75, 23));
    resumeBtn = button(page, "resumeBtn", QStringLiteral("继续播放"), QRect(170, 380, 75, 23));
    resumeBtn->setAccessibleName(QStringLiteral("继续播放"));
    // Stays disabled until the page finds a stored place where the book was left.
    resumeBtn->setEnabled(false);
    placeLabel = label(page, "placeLabel", QRect(250, 380, 148, 23));
    placeLabel->setAccessibleName(QStringLiteral("上次听到"));

    // Takes the strip from x 400 to 520, to the right of the frame.
    adMidLabel = named(new CAdLabel(page), "adMidLabel");
    adMidLabel->setGeometry(400, 10, 120, 400);

    // Opens on the chapter page.
    stackedWidget->setCurrentIndex(0);
}
