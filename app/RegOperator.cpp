#include "RegOperator.h"

#include "SchemeRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

RegOperator::RegOperator(QObject *parent) : QObject(parent), settings(SchemeRegistration::openKey())
{
    // A registered executable whose file still exists is kept, so a start from another copy does
    // not rewrite the keys.
    QString executable = settings->value(QStringLiteral("DefaultIcon/.")).toString();
    if (executable.isEmpty() || !QFileInfo::exists(executable))
        executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());

    const std::pair<QString, QString> values[] = {
        {QStringLiteral("."), QStringLiteral("URL:aurelo Protocol")},
        {QStringLiteral("URL Protocol"), executable},
        {QStringLiteral("DefaultIcon/."), executable},
        {QStringLiteral("shell/."), QStringLiteral("open")},
        {QStringLiteral("shell/open/."), QStringLiteral("open")},
        {QStringLiteral("shell/open/command/."), QLatin1Char('"') + executable + QStringLiteral("\" %1")},
    };
    // Values already in place are left alone, so that a usual start writes nothing.
    for (const auto &[key, value] : values) {
        // Values are compared as strings. For /usr/bin/p the command value is "/usr/bin/p" %1, and
        // it is written only when the stored one differs.
        if (settings->value(key).toString() != value)
            settings->setValue(key, value);
    }
    settings->sync(); // failures (no rights) are ignored

    SchemeRegistration::installHandler(executable);
}

RegOperator::~RegOperator() = default;
