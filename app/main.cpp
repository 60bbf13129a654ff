#include "AppPaths.h"
#include "BackgroundStart.h"
#include "FirstPaint.h"
#include "Globals.h"
#include "MainWindow.h"
#include "NetworkTrust.h"
#include "QuitOnSignal.h"
#include "RegOperator.h"
#include "ShellLog.h"
#include "SingleApplication.h"
#include "Startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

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
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc == 2) {
        const QString info = Startup::commandLineInfo(QString::fromLocal8Bit(argv[1]));
        if (!info.isEmpty()) {
            std::fputs(info.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    g_programDir = Startup::locateProgramDir(argv[0]);
    QDir::setCurrent(AppPaths::dataFolder(g_programDir) + QLatin1Char('/'));

    if (Startup::handOffToUpdater(argc))
        return 0;

    SingleApplication app(argc, argv, instanceKey());
    QGuiApplication::setDesktopFileName(AppPaths::desktopEntryId());
    const QString arg = QCoreApplication::arguments().value(1); // empty when there is none
    if (app.isRunning()) {
        if (Startup::carriesLink(arg))
            app.sendMessage(arg);
        return 0;
    }

    QApplication::addLibraryPath(QDir::currentPath());
    // Text: the locale codec already is the system's own code page (the toolkit's default),
    // and literals are UTF-8; there is nothing to set.
    // The installed package's desktop entry handles the scheme; nothing per user is written.
    std::unique_ptr<RegOperator> regOperator(AppPaths::packaged() ? nullptr : new RegOperator);
    QuitOnSignal quitOnSignal;
    NetworkTrust::install();

    // The panels' requests, worker threads and record files wait until the window is on
    // screen; should it never be painted (no display to expose it), they start anyway.
    BackgroundStart::holdBack();
    QTimer::singleShot(3000, &app, &BackgroundStart::release);
    std::unique_ptr<MainWindow> window(MainWindow::instance());
    qCInfo(lcShell).nospace() << "window built (" << sinceMain.elapsed() << " ms)";
    QObject::connect(&app, &SingleApplication::newInstance, window.get(), [w = window.get()] {
        // Back from hidden or minimised, in front of the window that forwarded the link.
        w->showNormal();
        w->raise();
        w->activateWindow();
    });
    QObject::connect(&app, &SingleApplication::messageAvailable, window.get(), &MainWindow::slot_MessageAvailable);
    FirstPaint::whenPainted(window.get(), [&sinceMain] {
        qCInfo(lcShell).nospace() << "ready (" << sinceMain.elapsed() << " ms)";
        BackgroundStart::release();
    });
    window->show();

    if (Startup::carriesLink(arg)) {
        BackgroundStart::run(window.get(), [w = window.get(), id = Startup::albumIdFromLink(arg)] {
            w->loadAlbum(id);
        });
    }
    return app.exec();
}
