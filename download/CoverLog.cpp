/*
 * Defines the cover log category; its debug messages stay hidden unless logging rules enable them.
 */
#include "CoverLog.h"

Q_LOGGING_CATEGORY(lcCover, "aurelo.cover", QtWarningMsg)
