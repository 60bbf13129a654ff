#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// The service addresses are program-wide values read when a program starts: a test that
// needs other ones runs itself again with them in the environment. Returns the exit code of
// that run (1 when it did not end normally).
inline int runAgainWith(const QProcessEnvironment &env)
{
    QProcess self;
    self.setProcessEnvironment(env);
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    self.waitForFinished(-1);
    return self.exitStatus() == QProcess::NormalExit ? self.exitCode() : 1;
}
