#pragma once

#include <QString>

class QLabel;
class QMainWindow;
class QPushButton;
class QSlider;
class QStackedWidget;
class QWidget;
class TitleWidget;

// The widgets of the main window with their object names, geometry, texts and styles.
// setupUi() builds them and binds the window's on_<object>_<signal> slots by name.
class MainWindowForm
{
public:
    // skinned: skin/curr.png is there and becomes the background.
    void setupUi(QMainWindow *MainWindow, bool skinned);

    QWidget *centralwidget = nullptr;
    QWidget *widget_bg = nullptr;
    QWidget *widget_main = nullptr;
    TitleWidget *widget_titleBar = nullptr;
    QLabel *label_title = nullptr;
    QPushButton *loginBtn = nullptr;
    QWidget *widget_media_ctrl = nullptr;
    QPushButton *nextPlayBtn = nullptr;
    QPushButton *prevPlayBtn = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_4 = nullptr;
    QSlider *soundSlider = nullptr;
    QLabel *label_play_state = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_play_title = nullptr;
    QSlider *playProgressSlider = nullptr;
    QLabel *label_2 = nullptr;
    QWidget *widget_tab_list = nullptr;
    QPushButton *historyBtn = nullptr;
    QPushButton *favoriteBtn = nullptr;
    QPushButton *localBtn = nullptr;
    QWidget *widget_tab_list_2 = nullptr;
    QPushButton *btn_tab_online = nullptr;
    QPushButton *btn_tab_download = nullptr;
    QPushButton *btn_tab_user = nullptr;
    QPushButton *btn_tab_forum = nullptr;
    QStackedWidget *listStackedWidget = nullptr;
    QStackedWidget *panelStackedWidget = nullptr;
    QPushButton *btn_close = nullptr;
    QPushButton *btn_min_2 = nullptr;
    QPushButton *btn_min = nullptr;

    // Style of an image-only button: the image, and another one while hovered.
    static QString imageButtonStyle(const QString &image, const QString &hoverImage);
    // The play button's look while playing (pause icon) or not (play icon).
    static QString playButtonStyle(bool playing);
};
