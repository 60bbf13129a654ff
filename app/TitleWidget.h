#pragma once

#include <QPoint>
#include <QWidget>

// Title bar of the frameless main window: a dark veil over the background that drags the
// window with the left mouse button.
class TitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TitleWidget(QWidget *parent = nullptr);

signals:
    void moveTo(QPoint p); // the offset by which the window is to move

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint lastPos;
    bool dragging = false;
};
