#pragma once

#include <QString>

// Where the player keeps what it reads and writes. There are two layouts:
//
// - the folder build: one self-contained, writable installation folder; the records
//   ("ZRRecord"), downloads ("ZRDownload"), covers ("SongImage") and the skin live in it,
//   and the player runs with it as its current directory;
// - the installed package (built with AURELO_PACKAGED): the program under /usr, its
//   read-only files in <prefix>/share/aurelo, and what it writes in the user's XDG folders:
//   records and downloads under $XDG_DATA_HOME/aurelo (then the current directory, so the
//   record and download paths stay the same), covers under $XDG_CACHE_HOME/aurelo and
//   settings under $XDG_CONFIG_HOME/aurelo.
//
// Nothing else builds these paths.
class AppPaths
{
public:
    // Whether this is the installed package's build.
    static bool packaged();

    // The folder the player works in (its current directory): the installation folder of
    // the folder build, or $XDG_DATA_HOME/aurelo for the package. Made when missing.
    static QString dataFolder(const QString &programDir);

    // The cover and advertisement cache: "SongImage" under the given folder-build base, or
    // $XDG_CACHE_HOME/aurelo/SongImage for the package.
    static QString coverFolder(const QString &folderBuildBase);

    // The settings folder of the package ($XDG_CONFIG_HOME/aurelo).
    static QString configFolder();

    // The background skin's source: "skin/2.png" in the current directory (a listener's own
    // choice) or, for the package when there is none, the one installed with the program.
    static QString skinSource();

    // Read-only files installed with the package: <prefix>/share/aurelo.
    static QString sharedFolder();

    // The desktop entry's id without ".desktop": the package's app id "net.aurelo.Player",
    // or "aurelo-player", the entry the folder build writes for the user. The desktop's media
    // controls, notifications and session manager know the player by it.
    static QString desktopEntryId();
};
