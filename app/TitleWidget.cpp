/*
 * Paints a translucent black veil and turns left-button drags into moveTo offsets, each the
 * difference between two successive global pointer positions, so the receiver moves the window by
 * exactly what the pointer moved.
 */
#include "TitleWidget.h"

#include <QMouseEvent>
#include <QPainter>

TitleWidget::TitleWidget(QWidget *parent) : QWidget(parent) {}

void TitleWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 50));
}

void TitleWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        // Global, not local, positions are used because the widget moves along with the window.
        lastPos = event->globalPosition().toPoint();
        event->accept();
    } else {
        dragging = false;
    }
}

void TitleWidget::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
}

void TitleWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint global = event->globalPosition().toPoint();
    emit moveTo(global - lastPos);
    lastPos = global;
    event->accept();
}
