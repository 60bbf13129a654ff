#pragma once

#include <QLoggingCategory>

// Log lines of the download area (records, transfers, panel).
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
