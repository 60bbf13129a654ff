#include "RegOperator.h"

#include "SchemeRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

RegOperator::RegOperator(QObject *parent) : QObject(parent), settings(SchemeRegistration::openKey())
{
    QString executable = settings->value(QStringLiteral("DefaultIcon/.")).toString();
    if (executable.isEmpty() || !QFileInfo::exists(executable))
        executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());

    settings->setValue(QStringLiteral("."), QStringLiteral("URL:aurelo Protocol"));
    settings->setValue(QStringLiteral("URL Protocol"), executable);
    settings->setValue(QStringLiteral("DefaultIcon/."), executable);
    settings->setValue(QStringLiteral("shell/."), QStringLiteral("open"));
    settings->setValue(QStringLiteral("shell/open/."), QStringLiteral("open"));
    settings->setValue(QStringLiteral("shell/open/command/."), QLatin1Char('"') + executable + QStringLiteral("\" %1"));
    settings->sync(); // failures (no rights) are ignored

    SchemeRegistration::installHandler(executable);
}

RegOperator::~RegOperator() = default;
