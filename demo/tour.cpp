// The guided tour: the player's main window walked through a listener's journey against the
// running service (normally the local stand-in), with a screenshot after each step. At the
// end the service goes away and the player is started again ("offline": the catalogue's
// notice, a downloaded chapter played from the history), then the service comes back ("back
// online": the catalogue fills by itself).
//
//   aurelo-tour <folder for the screenshots> [<stand-in command line>...]
//
// Run it in an installation folder (skin/2.png) with the AURELO_* host variables set;
// scripts/run.sh --tour does all of that under Xvfb and hands over the stand-in's command
// line, so that the tour can stop and start it. Message boxes answer at once (Yes where a box
// offers it), as a listener agreeing to every question would.
#include "Globals.h"
#include "JourneyDriver.h"
#include "MainWindow.h"
#include "MessageBoxHelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {

// The stand-in service, run by the tour so that it can go away and come back.
class TourService
{
public:
    explicit TourService(QStringList commandLine) : m_commandLine(std::move(commandLine)) {}
    ~TourService() { stop(); }

    bool given() const { return !m_commandLine.isEmpty(); }

    bool start()
    {
        if (!given())
            return false;
        m_process.setProgram(m_commandLine.first());
        m_process.setArguments(m_commandLine.mid(1));
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(180000);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().startsWith("aurelo-server ready"))
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(500);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QStringList m_commandLine;
    QProcess m_process;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString shots = QDir(app.arguments().value(1, QStringLiteral("."))).absolutePath();
    QDir().mkpath(shots);
    g_programDir = QDir::currentPath();
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Yes);
    MainWindow::setCreatesDesktopShortcut(false);
    QTextStream out(stdout);

    TourService service(app.arguments().mid(2));
    if (service.given() && !service.start()) {
        out << "tour: FAILED: the stand-in service did not start" << Qt::endl;
        return 1;
    }

    std::unique_ptr<MainWindow> window(MainWindow::instance());
    window->show();
    auto tour = std::make_unique<JourneyDriver>(window.get());

    struct Step
    {
        const char *name;
        std::function<bool()> run;
    };
    const QList<Step> steps{
        {"catalogue", [&] { return tour->catalogueShown(); }},
        {"category", [&] { return tour->openCategory(60); }},
        {"book-page", [&] { return tour->openBook(0); }},
        {"playing", [&] { return tour->playSelected(2); }},
        {"user-tab", [&] { return tour->signIn(QStringLiteral("demo"), QStringLiteral("demo123")) && tour->showUserTab(); }},
        {"download-tab", [&] { return tour->downloadAll(); }},
        {"local-list", [&] { return tour->localListOffers(1); }},
        {"offline",
         [&] {
             if (!service.given())
                 return false;
             // The service goes away and the player starts again without it.
             service.stop();
             window.reset();
             window.reset(MainWindow::instance());
             window->show();
             tour = std::make_unique<JourneyDriver>(window.get());
             return tour->catalogueNoticeShown() && tour->playFromHistory(1);
         }},
        {"back-online", [&] { return service.start() && tour->catalogueShown() && tour->catalogueNoticeGone(); }},
        {"bookshelf", [&] { return tour->openCategory(60) && tour->bookshelf(1, 0); }},
    };
    int number = 0;
    for (const Step &step : steps) {
        ++number;
        const bool ok = step.run();
        const QString path = QStringLiteral("%1/%2-%3.png").arg(shots).arg(number, 2, 10, QLatin1Char('0')).arg(QLatin1String(step.name));
        tour->snapshot(path);
        out << (ok ? "tour: " : "tour: FAILED ") << step.name << ": " << path;
        if (!ok)
            out << " (" << (service.given() ? tour->error() : QStringLiteral("no stand-in command line given")) << ")";
        out << Qt::endl;
        if (!ok)
            return 1;
    }
    return 0;
}
