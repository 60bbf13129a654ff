/*
 * Starts the updater only when it gets a version argument and a readable prefix file; it then runs
 * the event loop until the window signals finished.
 */
#include "MessageBoxHelper.h"
#include "NetworkTrust.h"
#include "ServerPrefixFile.h"
#include "UpdateWidget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Started by hand without the player's version: nothing to do, not even a player start.
    if (argc < 2)
        return 0;

    QApplication app(argc, argv);
    NetworkTrust::install();

    QString prefix;
    switch (ServerPrefixFile::read(QStringLiteral("zhost"), &prefix)) {
    case ServerPrefixFile::Status::MissingOrEmpty:
        MessageBoxHelper::information(nullptr, QStringLiteral("错误"), QStringLiteral("zhost文件不存在或文件为空"));
        // A prefix failure ends the program after the message, without starting the player.
        return 0;
    case ServerPrefixFile::Status::OpenFailed:
        MessageBoxHelper::information(nullptr, QStringLiteral("错误"), QStringLiteral("打开zhost文件失败"));
        return 0;
    case ServerPrefixFile::Status::Ok:
        break;
    }

    // The first argument becomes the local version; an empty one makes the window start the player
    // at once.
    UpdateWidget window(QCoreApplication::arguments().value(1), prefix);
    QObject::connect(&window, &UpdateWidget::finished, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
