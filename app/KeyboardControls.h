#pragma once

#include <QObject>
#include <QPointer>

class NowPlaying;
class QWidget;

// The player's keys: space plays or pauses, left and right go 15 seconds back or forward,
// ctrl+left and ctrl+right go to the previous or next chapter, of the chapter that plays.
// They act only while the window is the active one and no text field has the focus (where
// they edit the text as usual); on a bar of tab buttons left and right move along the bar.
class KeyboardControls : public QObject
{
    Q_OBJECT
public:
    static constexpr int seekSeconds = 15;

    // Watches the application's key presses for window.
    KeyboardControls(QWidget *window, NowPlaying *nowPlaying, QObject *parent = nullptr);

    // Whether a key press that went to target is one of ours and is handled.
    bool handleKey(QObject *target, int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    NowPlaying *m_nowPlaying;
};
