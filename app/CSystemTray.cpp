/*
 * Builds the tray menu at once and the tray icon later. Each menu action only re-emits one of this
 * object's signals, so the owner connects to signals rather than to actions. The icon is made in a
 * BackgroundStart callback, so icon() and hide() must cope with it being null until then. A double
 * click on the icon emits signalShowMain, and isAvailable() answers from a process-wide override
 * when one is set, else from the platform.
 */
#include "CSystemTray.h"

#include "BackgroundStart.h"

#include <QAction>
#include <QIcon>

namespace {
std::optional<bool> &forcedAvailability()
{
    // Empty means no override; the one value is shared by every CSystemTray in the process.
    static std::optional<bool> forced;
    return forced;
}
} // namespace

CSystemTray::CSystemTray(QObject *parent)
    : QObject(parent),
      quitAction(new QAction(QStringLiteral("退出"), this)),
      showAction(new QAction(QStringLiteral("显示主界面"), this)),
      checkUpdateAction(new QAction(QStringLiteral("检查更新"), this)),
      stopAction(new QAction(QStringLiteral("暂停"), this)),
      startAction(new QAction(QStringLiteral("播放"), this))
{
    connect(quitAction, &QAction::triggered, this, &CSystemTray::signalQuit);
    connect(showAction, &QAction::triggered, this, &CSystemTray::signalShowMain);
    connect(checkUpdateAction, &QAction::triggered, this, &CSystemTray::signalCheckUpdate);
    connect(stopAction, &QAction::triggered, this, &CSystemTray::signalStop);
    connect(startAction, &QAction::triggered, this, &CSystemTray::signalStart);

    // The menu has no parent object, so the unique_ptr alone owns it; checkUpdateAction is not
    // added and is reachable only through checkUpdate().
    menu = std::make_unique<QMenu>();
    menu->addAction(showAction);
    menu->addAction(startAction);
    menu->addAction(stopAction);
    menu->addAction(quitAction);

    // The icon (a picture to decode, a desktop service to reach) waits until the window is up.
    BackgroundStart::run(this, [this] {
        trayIcon = std::make_unique<QSystemTrayIcon>();
        trayIcon->setIcon(QIcon(QStringLiteral(":/main/image/logo_96x.png")));
        trayIcon->setContextMenu(menu.get());
        trayIcon->show();
        connect(trayIcon.get(), &QSystemTrayIcon::activated, this, &CSystemTray::slotTrayActivated);
    });
}

// The icon goes before the menu it refers to; the actions are children of this object.
CSystemTray::~CSystemTray() = default;

void CSystemTray::hide()
{
    // Does nothing until the background start has created the icon.
    if (trayIcon)
        trayIcon->hide();
}

void CSystemTray::addSubmenu(QMenu *submenu)
{
    // Inserted just before quitAction, so each later submenu sits below the earlier ones and quit
    // stays last.
    menu->insertMenu(quitAction, submenu);
}

void CSystemTray::slotTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        emit signalShowMain();
}

bool CSystemTray::isAvailable()
{
    if (forcedAvailability())
        return *forcedAvailability();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CSystemTray::setAvailabilityForTesting(std::optional<bool> available)
{
    forcedAvailability() = available;
}
