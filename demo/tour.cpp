// The guided tour: the player's main window walked through a listener's journey against the
// running service (normally the local stand-in), with a screenshot after each step.
//
//   aurelo-tour <folder for the screenshots>
//
// Run it in an installation folder (skin/2.png) with the AURELO_* host variables set;
// scripts/run.sh --tour does all of that under Xvfb. Message boxes answer at once (Yes
// where a box offers it), as a listener agreeing to every question would.
#include "Globals.h"
#include "JourneyDriver.h"
#include "MainWindow.h"
#include "MessageBoxHelper.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString shots = QDir(app.arguments().value(1, QStringLiteral("."))).absolutePath();
    QDir().mkpath(shots);
    g_programDir = QDir::currentPath();
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Yes);
    MainWindow::setCreatesDesktopShortcut(false);

    std::unique_ptr<MainWindow> window(MainWindow::instance());
    window->show();
    JourneyDriver tour(window.get());
    QTextStream out(stdout);

    struct Step
    {
        const char *name;
        std::function<bool()> run;
    };
    const QList<Step> steps{
        {"catalogue", [&] { return tour.catalogueShown(); }},
        {"category", [&] { return tour.openCategory(60); }},
        {"book-page", [&] { return tour.openBook(0); }},
        {"playing", [&] { return tour.playSelected(2); }},
        {"user-tab", [&] { return tour.signIn(QStringLiteral("demo"), QStringLiteral("demo123")) && tour.showUserTab(); }},
        {"download-tab", [&] { return tour.downloadAll(); }},
        {"local-list", [&] { return tour.localListOffers(1); }},
    };
    int number = 0;
    for (const Step &step : steps) {
        ++number;
        const bool ok = step.run();
        const QString path = QStringLiteral("%1/%2-%3.png").arg(shots).arg(number, 2, 10, QLatin1Char('0')).arg(QLatin1String(step.name));
        tour.snapshot(path);
        out << (ok ? "tour: " : "tour: FAILED ") << step.name << ": " << path;
        if (!ok)
            out << " (" << tour.error() << ")";
        out << Qt::endl;
        if (!ok)
            return 1;
    }
    return 0;
}
