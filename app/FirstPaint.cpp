#include "FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstPaint::FirstPaint(QWidget *window, std::function<void()> done) : QObject(window), m_done(std::move(done))
{
    window->installEventFilter(this);
}

void FirstPaint::whenPainted(QWidget *window, std::function<void()> done)
{
    new FirstPaint(window, std::move(done));
}

bool FirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        // The window's own paint comes first; its children and the flush follow within the
        // same event, so a zero-timer runs once the whole picture is out.
        watched->removeEventFilter(this);
        QTimer::singleShot(0, watched, [this] {
            const std::function<void()> done = std::move(m_done);
            deleteLater();
            done();
        });
    }
    return false;
}
