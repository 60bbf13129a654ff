#include "KeyboardControls.h"

#include "NowPlaying.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextField(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    // A read-only text view (a book's introduction) is no field to type in.
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    return false;
}

// A button of a bar of exclusive buttons (the tabs, the list switcher): one stop in the tab
// order, whose arrow keys move along the bar, as in a tab bar.
bool isExclusiveBarButton(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return button && button->autoExclusive();
}

} // namespace

KeyboardControls::KeyboardControls(QWidget *window, NowPlaying *nowPlaying, QObject *parent)
    : QObject(parent), m_window(window), m_nowPlaying(nowPlaying)
{
    qApp->installEventFilter(this);
}

bool KeyboardControls::handleKey(QObject *target, int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_window || !m_window->isActiveWindow() || QApplication::activeWindow() != m_window)
        return false;
    // Only presses inside the window: a dialog of its own takes its keys itself.
    auto *widget = qobject_cast<QWidget *>(target);
    if (!widget || widget->window() != m_window)
        return false;
    if (isTextField(QApplication::focusWidget()))
        return false;
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Space && mods == Qt::NoModifier) {
        m_nowPlaying->playPause();
    } else if ((key == Qt::Key_Left || key == Qt::Key_Right) && mods == Qt::ControlModifier) {
        if (key == Qt::Key_Left)
            m_nowPlaying->previous();
        else
            m_nowPlaying->next();
    } else if ((key == Qt::Key_Left || key == Qt::Key_Right) && mods == Qt::NoModifier &&
               !isExclusiveBarButton(QApplication::focusWidget())) {
        m_nowPlaying->seekBy(key == Qt::Key_Left ? -seekSeconds : seekSeconds);
    } else {
        return false;
    }
    return true;
}

bool KeyboardControls::eventFilter(QObject *watched, QEvent *event)
{
    // Only widgets receive key presses here; the window's own shortcuts (the buttons' space
    // and the tree's arrows) come after these keys.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(watched, key->key(), key->modifiers()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
