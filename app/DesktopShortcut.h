#pragma once

#include <QString>

// The desktop shortcut to the player, per platform.
// Windows: a shell link (".lnk"). Linux: a launcher (".desktop") that starts the target.
// The shortcut is written next to the player and then copied to the user's desktop folder,
// where an existing file of that name is left untouched.
class DesktopShortcut
{
public:
    static QString linkFileName(); // "Aurelo听书.lnk" / "Aurelo听书.desktop"

    // Writes the shortcut file at linkPath; false when it cannot be written.
    static bool create(const QString &target, const QString &linkPath, const QString &description);

    // Copies linkPath into the desktop folder unless a file of that name is already there
    // or there is no desktop folder. Returns whether a copy was made.
    static bool copyToDesktop(const QString &linkPath);

    // The user's desktop folder: XDG_DESKTOP_DIR when set, else the platform's answer.
    static QString desktopFolder();
};
