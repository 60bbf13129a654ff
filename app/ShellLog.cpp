/*
 * Defines the shell trace category; messages below warning are off by default.
 */
#include "ShellLog.h"

Q_LOGGING_CATEGORY(lcShell, "aurelo.shell", QtWarningMsg)
