#pragma once

#include <QString>

// The file "zhost": one line, the update server prefix to which file names are appended.
class ServerPrefixFile
{
public:
    enum class Status { Ok, MissingOrEmpty, OpenFailed };

    // Reads the first line of the file at `path`, at most 49 bytes, in the system's 8-bit code
    // page. Every byte read, a trailing line feed included, belongs to the prefix.
    static Status read(const QString &path, QString *prefix);
};
