#pragma once

#include <QLoggingCategory>

// Developer trace of the shell (forwarded links, albums requested, start-up milestones).
// Off by default; QT_LOGGING_RULES="aurelo.shell.info=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
