#pragma once

#include <QString>

// Program-wide values. They are fixed before main() runs; only g_programDir is set
// later, once, by the entry point. The hosts have compiled-in defaults and can be
// overridden by environment variables of the same name (AURELO_SITE_BASE,
// AURELO_CATALOGUE_URL, AURELO_SERVICE_NS, AURELO_ACCOUNT_BASE), which is how tests
// and the local stand-in service point the programs elsewhere.

extern const QString g_version;      // "v1.07", handed to the updater
extern const QString g_updaterFile;  // updater executable name ("Update", "Update.exe" on Windows)
extern const QString g_playerFile;   // player executable name ("AureloPlayer", ".exe" on Windows)
extern QString g_programDir;         // installation directory; empty until found
extern const QString g_siteBase;     // web site root, "http://...", no trailing slash
extern const QString g_apiBase;      // g_siteBase + "/index.php?s=Home/Json/"
extern const QString g_catalogueUrl; // SOAP endpoint of the catalogue service
extern const QString g_serviceNs;    // catalogue service namespace URI, ends with "/"
extern const QString g_accountBase;  // account web site root, no trailing slash

// Accessors for code that runs during static initialisation of other files, where the
// order of initialisation between files is not defined.
namespace Globals {
QString siteBase();
QString apiBase();
QString catalogueUrl();
QString serviceNs();
QString accountBase();
} // namespace Globals
