#pragma once

#include <string>

// An optional log of the requests the stand-in answers, one line each ("web doLogin",
// "web GET /audio/3/1.mp3", "soap GetAlbum"): which party, and which action or path. Values
// (user names, passwords) are never written.
namespace RequestLog {

// Appends to this file from now on; false when it cannot be opened.
bool open(const std::string &path);
void write(const char *party, const std::string &what);

} // namespace RequestLog

inline void logRequest(const char *party, const std::string &what)
{
    RequestLog::write(party, what);
}
