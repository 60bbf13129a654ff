#pragma once

#include <QString>

// The start-up rules of the player that run before (or without) the application object.
class Startup
{
public:
    // The installation directory: the folder of the registered executable when that file
    // exists, else the folder of the running executable. argv0 is the fallback where the
    // platform cannot name the running executable.
    static QString locateProgramDir(const char *argv0);

    // The directory part of an executable's full path, with its trailing separator.
    static QString directoryOf(const QString &executablePath);

    // The running executable's full path, without needing the application object.
    static QString runningExecutable(const char *argv0);

    // On a plain start with the updater present in the current directory: starts it with
    // the version as its only argument and returns true (the player then exits).
    static bool handOffToUpdater(int argc);

    // Whether a first argument is a link to forward or load ("ok" and nothing are not).
    static bool carriesLink(const QString &argument);

    // The album id in a link: every "aurelo://" and then every "/" removed.
    static QString albumIdFromLink(QString link);

    // What "--help" (or "-h") and "--version" print; empty for any other argument, which
    // starts the player as usual.
    static QString commandLineInfo(const QString &argument);
};
