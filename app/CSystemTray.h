#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

class QAction;

// The notification-area icon of the player with its menu: show the window, play, pause, quit.
class CSystemTray : public QObject
{
    Q_OBJECT
public:
    explicit CSystemTray(QObject *parent = nullptr);
    ~CSystemTray() override;

    void hide(); // hides the tray icon (before quitting)
    // Adds a submenu to the tray menu, above "退出".
    void addSubmenu(QMenu *submenu);

    QMenu *contextMenu() const { return menu.get(); }
    QSystemTrayIcon *icon() const { return trayIcon.get(); } // null until the window is up
    QAction *checkUpdate() const { return checkUpdateAction; }

    // Whether the desktop shows tray icons; without one, a hidden window could not be
    // brought back. Tests may force the answer.
    static bool isAvailable();
    static void setAvailabilityForTesting(std::optional<bool> available);

signals:
    void signalQuit();
    void signalShowMain();
    void signalCheckUpdate();
    void signalStop();
    void signalStart();

public slots:
    void slotTrayActivated(QSystemTrayIcon::ActivationReason reason);

private:
    QAction *quitAction;
    QAction *showAction;
    QAction *checkUpdateAction;
    QAction *stopAction;
    QAction *startAction;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QSystemTrayIcon> trayIcon;
};
