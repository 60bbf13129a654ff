#include "FirstPaint.h"
#include "Globals.h"
#include "MainWindow.h"
#include "QuitOnSignal.h"
#include "RegOperator.h"
#include "ShellLog.h"
#include "SingleApplication.h"
#include "Startup.h"

#include <QDir>

namespace {
QString instanceKey()
{
    // A test or a second installation may name a segment of its own; it stays per user.
    const QString base = qEnvironmentVariable("AURELO_INSTANCE_KEY");
    return InstanceChannel::perUserKey(base.isEmpty() ? QStringLiteral("AureloPlayer-is-running") : base);
}
} // namespace

int main(int argc, char *argv[])
{
    g_programDir = Startup::locateProgramDir(argv[0]);
    QDir::setCurrent(g_programDir + QLatin1Char('/'));

    if (Startup::handOffToUpdater(argc))
        return 0;

    SingleApplication app(argc, argv, instanceKey());
    const QString arg = QCoreApplication::arguments().value(1); // empty when there is none
    if (app.isRunning()) {
        if (Startup::carriesLink(arg))
            app.sendMessage(arg);
        return 0;
    }

    QApplication::addLibraryPath(QDir::currentPath());
    // Text: the locale codec already is the system's own code page (the toolkit's default),
    // and literals are UTF-8; there is nothing to set.
    RegOperator regOperator;
    QuitOnSignal quitOnSignal;

    std::unique_ptr<MainWindow> window(MainWindow::instance());
    QObject::connect(&app, &SingleApplication::newInstance, window.get(), [w = window.get()] {
        // Back from hidden or minimised, in front of the window that forwarded the link.
        w->showNormal();
        w->raise();
        w->activateWindow();
    });
    QObject::connect(&app, &SingleApplication::messageAvailable, window.get(), &MainWindow::slot_MessageAvailable);
    FirstPaint::whenPainted(window.get(), [] { qCInfo(lcShell) << "ready"; });
    window->show();

    if (Startup::carriesLink(arg))
        window->loadAlbum(Startup::albumIdFromLink(arg));
    return app.exec();
}
