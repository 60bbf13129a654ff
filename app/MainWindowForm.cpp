/*
 * Builds the main window's whole widget tree by hand. setupUi creates each child at a fixed pixel
 * position inside its parent and stores the pointers in the form's members. It ends by connecting
 * slots by object name. The helpers in the anonymous namespace make a named, positioned widget,
 * the UI font, a checkable tab button and the slider style sheets. imageButtonStyle and
 * playButtonStyle return style sheets for image-only buttons, so a caller can reapply the play
 * button's look when playback changes. The skinned flag swaps the backgrounds for skin/curr.png, a
 * path relative to the working directory.
 */
#include "MainWindowForm.h"

#include "TitleWidget.h"

#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

namespace {

// The prefix is joined straight onto file names, so it keeps its trailing slash: "close.png"
// becomes ":/main/image/close.png".
const QString kImages = QStringLiteral(":/main/image/");

// The new widget is a child of parent, so Qt deletes it with the parent. Its object name is what
// connectSlotsByName matches on_<name>_<signal> slots against. The geometry is absolute, in parent
// coordinates, because no layout is used anywhere in this form.
template <typename W>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The family is asked for by name; if that font is not installed, Qt substitutes another one.
QFont uiFont(int points, bool bold = false)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

const QString kTabButtonStyle = QStringLiteral(
    "QPushButton{border-image:url(:/main/image/tab.png);color:#ffffff;}"
    "QPushButton:hover{border-image:url(:/main/image/tab_h.png);}"
    "QPushButton:checked,QPushButton:pressed{border-image:url(:/main/image/tab_curr.png);color:#333;}");

// Auto-exclusive buttons are grouped by their common parent, so each bar widget forms its own
// group. No button is checked here, so each group starts with none checked.
QPushButton *tabButton(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h,
                       int points)
{
    auto *button = make<QPushButton>(parent, name, x, y, w, h);
    button->setText(text);
    button->setCheckable(true);
    // Within one bar exactly one button stays checked, even when the checked one is clicked.
    button->setAutoExclusive(true);
    button->setFont(uiFont(points, true));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(kTabButtonStyle);
    return button;
}

// One arg call fills %1 with grooveHeight in all three rules. The handle rules are appended after
// that call, so a % inside them is left alone. For example, sliderStyle(2, …) gives a 2px groove,
// a white played part and a remainder at alpha 153 of 255.
QString sliderStyle(int grooveHeight, const QString &handle)
{
    return QStringLiteral("QSlider::groove:horizontal{background:transparent;height:%1px;}"
                          "QSlider::sub-page:horizontal{background:#ffffff;height:%1px;}"
                          "QSlider::add-page:horizontal{background:rgba(255,255,255,153);height:%1px;}")
               .arg(grooveHeight) +
           handle;
}

} // namespace

// One arg call fills %1, %2 and %3 in a single pass, so a % in a file name is not substituted
// again. Passing the same image twice, as the volume icon does, gives no visible hover change.
QString MainWindowForm::imageButtonStyle(const QString &image, const QString &hoverImage)
{
    return QStringLiteral("QPushButton{border:none;background:transparent;image:url(%1%2);}"
                          "QPushButton:hover{image:url(%1%3);}")
        .arg(kImages, image, hoverImage);
}

// While playing, the button shows the pause images, meaning a click would pause; otherwise it
// shows the play images. It starts with false at creation.
QString MainWindowForm::playButtonStyle(bool playing)
{
    return playing ? imageButtonStyle(QStringLiteral("Media-Pause-128.png"), QStringLiteral("Media-Pause-h-128.png"))
                   : imageButtonStyle(QStringLiteral("Media-Play-128.png"), QStringLiteral("Media-Play-h-128.png"));
}

void MainWindowForm::setupUi(QMainWindow *MainWindow, bool skinned)
{
    MainWindow->setObjectName(QStringLiteral("MainWindow"));
    // Styles go on before the children exist, so that each widget is polished once.
    if (skinned)
        MainWindow->setStyleSheet(QStringLiteral("QScrollBar:{background-image: url(skin/curr.png)}"));
    // Child geometry is in parent coordinates, and any part of a child that reaches past its
    // parent is clipped.
    MainWindow->resize(900, 704);
    MainWindow->setWindowTitle(QStringLiteral("Aurelo听书"));
    MainWindow->setWindowIcon(QIcon(kImages + QStringLiteral("logo_96x.png")));
    MainWindow->setWindowOpacity(1.0);

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // A style rule without a selector applies to centralwidget and to every descendant that does
    // not set its own. widget_main replaces it below.
    centralwidget->setStyleSheet(QStringLiteral("background-image: url(:/main/image/main_bg.png);"));

    widget_bg = make<QWidget>(centralwidget, "widget_bg", 0, 0, 911, 700);
    if (skinned)
        widget_bg->setStyleSheet(QStringLiteral("background-image: url(./skin/curr.png);"));

    widget_main = make<QWidget>(widget_bg, "widget_main", 0, 0, 891, 700);
    widget_main->setFont(uiFont(11));
    // Unskinned, the content area is a dark tint at alpha 153 of 255. The white text colour is
    // inherited by the labels and buttons under it.
    widget_main->setStyleSheet(skinned ? QStringLiteral("background-image: url(./skin/curr.png);color:#ffffff;")
                                       : QStringLiteral("background-color: rgba(48, 48, 48, 153); color: #ffffff;"));

    widget_titleBar = make<TitleWidget>(widget_main, "widget_titleBar", 0, 0, 1201, 30);
    label_title = make<QLabel>(widget_titleBar, "label_title", 10, 5, 121, 20);
    label_title->setText(QStringLiteral("Aurelo听书v1.07"));
    loginBtn = make<QPushButton>(widget_titleBar, "loginBtn", 744, 6, 51, 23);
    loginBtn->setFlat(true);
    loginBtn->setText(QStringLiteral("登陆"));

    // The play bar sits at the bottom left, starting at y 580, below the list stack, which ends at
    // y 571.
    widget_media_ctrl = make<QWidget>(widget_main, "widget_media_ctrl", 0, 580, 191, 121);
    nextPlayBtn = make<QPushButton>(widget_media_ctrl, "nextPlayBtn", 80, 90, 31, 21);
    nextPlayBtn->setStyleSheet(
        imageButtonStyle(QStringLiteral("Media-Forward-128.png"), QStringLiteral("Media-Forward-h-128.png")));
    prevPlayBtn = make<QPushButton>(widget_media_ctrl, "prevPlayBtn", 10, 90, 31, 21);
    prevPlayBtn->setStyleSheet(
        imageButtonStyle(QStringLiteral("Media-Back-128.png"), QStringLiteral("Media-Back-h-128.png")));
    // pushButton is the play/pause button; its pointer name is kept as it stands because other
    // code reaches it through this member.
    pushButton = make<QPushButton>(widget_media_ctrl, "pushButton", 40, 85, 41, 31);
    pushButton->setStyleSheet(playButtonStyle(false));
    pushButton_4 = make<QPushButton>(widget_media_ctrl, "pushButton_4", 120, 92, 20, 20);
    pushButton_4->setStyleSheet(imageButtonStyle(QStringLiteral("Volume-32.png"), QStringLiteral("Volume-32.png")));
    pushButton_4->setFocusPolicy(Qt::NoFocus); // the slider beside it is the control
    // Image-only controls are read out by these names.
    nextPlayBtn->setAccessibleName(QStringLiteral("下一集"));
    prevPlayBtn->setAccessibleName(QStringLiteral("上一集"));
    pushButton->setAccessibleName(QStringLiteral("播放/暂停"));
    pushButton_4->setAccessibleName(QStringLiteral("音量图标"));
    soundSlider = make<QSlider>(widget_media_ctrl, "soundSlider", 130, 92, 51, 20);
    soundSlider->setOrientation(Qt::Horizontal);
    soundSlider->setAccessibleName(QStringLiteral("音量"));
    soundSlider->setStyleSheet(sliderStyle(
        2, QStringLiteral("QSlider::handle:horizontal{background:#ffffff;width:6px;margin:-2px 0;border-radius:3px;}")));
    label_play_state = make<QLabel>(widget_media_ctrl, "label_play_state", 40, 28, 81, 20);
    label_play_state->setText(QStringLiteral("停止"));
    label_play_state->setFont(uiFont(9));
    // The two time labels under the progress slider both start at 00:00. label_2 sits at the left,
    // and label_3 is right-aligned at the right.
    label_3 = make<QLabel>(widget_media_ctrl, "label_3", 120, 70, 61, 15);
    label_3->setText(QStringLiteral("00:00"));
    label_3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_play_title = make<QLabel>(widget_media_ctrl, "label_play_title", 10, 6, 171, 20);
    label_play_title->setText(QStringLiteral("未播放"));
    label_play_title->setTextFormat(Qt::PlainText); // book and chapter titles from the service
    // No range is set here, so the slider keeps QSlider's default of 0 to 99 until other code
    // changes it.
    playProgressSlider = make<QSlider>(widget_media_ctrl, "playProgressSlider", 8, 47, 171, 18);
    playProgressSlider->setOrientation(Qt::Horizontal);
    playProgressSlider->setAccessibleName(QStringLiteral("播放进度"));
    playProgressSlider->setStyleSheet(
        sliderStyle(5, QStringLiteral("QSlider::handle:horizontal{image:url(:/main/image/slider-handler.png);"
                                      "width:14px;margin:-5px 0;}"
                                      "QSlider::handle:horizontal:hover{image:url(:/main/image/slider-handler-h.png);}")));
    label_2 = make<QLabel>(widget_media_ctrl, "label_2", 10, 65, 61, 15);
    label_2->setText(QStringLiteral("00:00"));

    // The list switcher holds three 51px buttons at 60px steps; as an auto-exclusive group, it
    // allows only one of them to be checked.
    widget_tab_list = make<QWidget>(widget_main, "widget_tab_list", 10, 30, 181, 21);
    historyBtn = tabButton(widget_tab_list, "historyBtn", QStringLiteral("播放历史"), 0, 0, 51, 21, 9);
    favoriteBtn = tabButton(widget_tab_list, "favoriteBtn", QStringLiteral("我的收藏"), 60, 0, 51, 21, 9);
    localBtn = tabButton(widget_tab_list, "localBtn", QStringLiteral("本地列表"), 120, 0, 51, 21, 9);

    // The panel tabs are four adjoining 100px buttons, forming a separate exclusive group from the
    // list switcher.
    widget_tab_list_2 = make<QWidget>(widget_main, "widget_tab_list_2", 210, 30, 451, 30);
    btn_tab_online = tabButton(widget_tab_list_2, "btn_tab_online", QStringLiteral("在线资源"), 10, 0, 100, 30, 10);
    btn_tab_download = tabButton(widget_tab_list_2, "btn_tab_download", QStringLiteral("下载管理"), 110, 0, 100, 30, 10);
    btn_tab_user = tabButton(widget_tab_list_2, "btn_tab_user", QStringLiteral("个人中心"), 210, 0, 100, 30, 10);
    btn_tab_forum = tabButton(widget_tab_list_2, "btn_tab_forum", QStringLiteral("交流讨论"), 310, 0, 100, 30, 10);

    // Both stacks are empty when setupUi returns; the list and panel pages must be added to them
    // afterwards.
    listStackedWidget = make<QStackedWidget>(widget_main, "listStackedWidget", 10, 50, 181, 521);
    panelStackedWidget = make<QStackedWidget>(widget_main, "panelStackedWidget", 190, 70, 701, 621);

    btn_close = make<QPushButton>(widget_main, "btn_close", 860, 10, 25, 15);
    btn_close->setStyleSheet(imageButtonStyle(QStringLiteral("close.png"), QStringLiteral("close_hover.png")));
    // btn_min_2 carries the skin images, while btn_min carries the minimise images.
    btn_min_2 = make<QPushButton>(widget_main, "btn_min_2", 800, 5, 25, 25);
    btn_min_2->setStyleSheet(imageButtonStyle(QStringLiteral("skin.png"), QStringLiteral("skin_hover.png")));
    btn_min = make<QPushButton>(widget_main, "btn_min", 830, 9, 25, 15);
    btn_min->setStyleSheet(imageButtonStyle(QStringLiteral("min.png"), QStringLiteral("min_hover.png")));
    btn_close->setAccessibleName(QStringLiteral("关闭"));
    btn_min_2->setAccessibleName(QStringLiteral("换肤"));
    btn_min->setAccessibleName(QStringLiteral("最小化"));

    MainWindow->setCentralWidget(centralwidget);
    // This call must come after every child has been created and named. It connects, for example,
    // btn_close's clicked signal to on_btn_close_clicked. A child created later is not connected,
    // and connecting a matched slot by hand as well would make it run twice.
    QMetaObject::connectSlotsByName(MainWindow);
}
