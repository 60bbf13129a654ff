/*
 * Appends one "party what" line per logged request to a file opened once by open(); a mutex keeps
 * concurrent lines whole, each line is flushed, and nothing is written until open succeeds.
 */
#include "RequestLog.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex s_mutex;
std::FILE *s_file = nullptr;
} // namespace

bool RequestLog::open(const std::string &path)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_file = std::fopen(path.c_str(), "a");
    return s_file != nullptr;
}

void RequestLog::write(const char *party, const std::string &what)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_file)
        return;
    std::fprintf(s_file, "%s %s\n", party, what.c_str());
    std::fflush(s_file);
}
