#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Runs a function once, just after a window has been painted for the first time: the
// paint of the window and its children and the flush to the screen are over when it runs.
// Work that the window's first picture does not need waits here, so that the window is on
// screen as early as it can be.
class FirstPaint : public QObject
{
    Q_OBJECT
public:
    // The function runs from the event loop; if the window goes first, it never runs.
    static void whenPainted(QWidget *window, std::function<void()> done);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FirstPaint(QWidget *window, std::function<void()> done);
    std::function<void()> m_done;
};
