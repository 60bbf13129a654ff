#pragma once

#include <QString>

class QUrl;

// Pure text rules of the updater: version comparison, which names are safe to write, and
// how a reply's address maps back to a local file name.
namespace UpdateRules {

// The first line of "version.txt" as read (its trailing line feed, if any, still on it)
// against the player's version. Any difference, older or newer, is an update; letter case
// does not count.
bool isNewVersion(const QString &serverLine, const QString &localVersion);

// A name that may be written in the current folder as a downloaded file: not empty, no
// folder part (neither "/" nor "\\"), no drive ("C:"), and neither "." nor "..".
bool isPlainFileName(const QString &name);

// An archive entry name that stays inside the target folder once joined to it: relative
// (no leading separator, no drive), and no ".." component in either separator form.
bool isSafeEntryName(const QString &name);

// The address of a file on the update server: the prefix followed by the name, every
// character of the name that an address would alter ("%", "`", "#", "?", spaces ...)
// escaped so that the name arrives as written. A line end stays as it is (and is then
// escaped by the address itself, so such a name never comes back).
QUrl fileAddress(const QString &serverPrefix, const QString &name);

// The local file name of a fetched address: the address as text, escapes decoded, with
// every occurrence of the server prefix removed, ignoring letter case. For any plain file
// name, localFileName(fileAddress(prefix, name), prefix) is that name.
QString localFileName(const QUrl &address, const QString &serverPrefix);

} // namespace UpdateRules
