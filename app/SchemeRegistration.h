#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// Where the "aurelo://" scheme is registered, per platform.
//
// Windows: the registry key HKEY_CLASSES_ROOT\aurelo (native settings format).
// Linux: the same keys and values in an ini file under the user's config folder, plus a
// desktop entry in the user's applications folder that handles x-scheme-handler/aurelo and
// is made the scheme's default handler, so that a link clicked in a browser starts the player.
// Key names: "." is a key's default value; "DefaultIcon/." holds the executable's path.
class SchemeRegistration
{
public:
    static std::unique_ptr<QSettings> openKey();

    // The registered executable's full path; empty when nothing is registered.
    static QString registeredExecutable();

    // Makes the desktop hand "aurelo://" links to that executable (no-op where the key
    // itself does that).
    static void installHandler(const QString &executable);

    static QString settingsFilePath();   // Linux: the ini file standing in for the key
    static QString desktopEntryPath();   // Linux: the scheme handler's desktop entry
    static QString mimeAppsListPath();   // Linux: the user's default-application list
    static QString desktopEntryId();     // file name of the desktop entry
    static QString schemeMimeType();     // "x-scheme-handler/aurelo"

    // The user's mimeapps.list text with mimeType's default handler set to desktopId;
    // other groups and lines stay as they are.
    static QString withDefaultHandler(const QString &mimeAppsList, const QString &mimeType,
                                      const QString &desktopId);

    // One argument of an Exec line, quoted and escaped for a desktop entry file.
    static QString quotedExecArgument(const QString &argument);

    // Writes contents to path (folders made, the file replaced whole) unless the file holds
    // exactly that already.
    enum Write { Unchanged, Written, Failed };
    static Write writeIfChanged(const QString &path, const QByteArray &contents);

    // Linux: puts the player's logo into the user's icon theme folder and returns the icon
    // name for the Icon key of desktop entries ("aurelo-player").
    static QString installIcon();
};
