#include "MprisRootAdaptor.h"

#include "AppPaths.h"

#include <QWidget>

MprisRootAdaptor::MprisRootAdaptor(QObject *object, QWidget *window) : QDBusAbstractAdaptor(object), m_window(window)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Aurelo听书");
}

QString MprisRootAdaptor::desktopEntry() const
{
    // The entry that registers the aurelo:// scheme, without ".desktop".
    return AppPaths::desktopEntryId();
}

void MprisRootAdaptor::Raise()
{
    if (!m_window)
        return;
    // Back from hidden (to the tray) or minimised.
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}
