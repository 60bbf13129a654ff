/*
 * Builds the program-wide values from environment overrides and compiled-in defaults. The Globals
 * accessors recompute on every call, while the g_ constants capture them once during static
 * initialisation, so a later change to the environment affects only the accessors.
 */
#include "Globals.h"

#include <QtGlobal>

namespace {

QString fromEnv(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset, so setting AURELO_SITE_BASE to nothing falls back to the
    // compiled default.
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QString withoutTrailingSlash(QString url)
{
    // Removes every trailing slash, e.g. "x//" becomes "x"; apiBase relies on this to avoid a
    // doubled slash before "/index.php".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString withTrailingSlash(QString uri)
{
    if (!uri.endsWith(QLatin1Char('/')))
        uri.append(QLatin1Char('/'));
    return uri;
}

#ifdef Q_OS_WIN
constexpr const char *kExeSuffix = ".exe";
#else
constexpr const char *kExeSuffix = "";
#endif

} // namespace

namespace Globals {
QString siteBase() { return withoutTrailingSlash(fromEnv("AURELO_SITE_BASE", AURELO_DEFAULT_SITE_BASE)); }
QString apiBase() { return siteBase() + QStringLiteral("/index.php?s=Home/Json/"); }
QString catalogueUrl() { return fromEnv("AURELO_CATALOGUE_URL", AURELO_DEFAULT_CATALOGUE_URL); }
QString serviceNs() { return withTrailingSlash(fromEnv("AURELO_SERVICE_NS", AURELO_DEFAULT_SERVICE_NS)); }
QString accountBase()
{
    return withoutTrailingSlash(fromEnv("AURELO_ACCOUNT_BASE", AURELO_DEFAULT_ACCOUNT_BASE));
}
} // namespace Globals

const QString g_version = QStringLiteral("v1.07");
const QString g_updaterFile = QStringLiteral("Update") + QLatin1String(kExeSuffix);
const QString g_playerFile = QStringLiteral("AureloPlayer") + QLatin1String(kExeSuffix);
QString g_programDir;
const QString g_siteBase = Globals::siteBase();
const QString g_apiBase = Globals::apiBase();
const QString g_catalogueUrl = Globals::catalogueUrl();
const QString g_serviceNs = Globals::serviceNs();
const QString g_accountBase = Globals::accountBase();
