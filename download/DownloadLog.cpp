/*
 * Defines the download area's log category, which logs only warnings and above by default.
 */
#include "DownloadLog.h"

Q_LOGGING_CATEGORY(lcDownload, "aurelo.download", QtWarningMsg)
