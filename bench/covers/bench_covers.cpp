// Prints, side by side in one run:
//  - 60 covers fetched by the cover worker (cold cache) against curl fetching the same 60
//    files one after another over one connection;
//  - the same 60 answered from the warm cache against reading the 60 files directly;
//  - a category click in the catalogue panel until the 60th title is listed, against six
//    GetList calls made back to back by the bare catalogue client.
// The service addresses come from AURELO_SITE_BASE / AURELO_CATALOGUE_URL (see run.sh).
#include "AureloService.h"
#include "CataloguePayloads.h"
#include "DownImageHttp.h"
#include "DownSongImageThread.h"
#include "Globals.h"
#include "OnlinePanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

// Stands in for the owner of a cover worker: workerRun hands it to a DownSongImageThread, emits
// one signal_DownLoadImage per path, and waits on answers.
class CoverOwner : public QObject
{
    Q_OBJECT
public:
    // Counts calls to OnDownImageOk; each workerRun builds a fresh owner, so the count starts at
    // zero every run.
    int answers = 0;
signals:
    void signal_DownLoadImage(QString path);
    void signal_ClearCurrentDownList();
public slots:
    // The path argument is ignored, because the benchmark only needs to know how many covers came
    // back.
    void OnDownImageOk(QString) { ++answers; }
};

namespace {

// Spins the event loop in slices of at most 5 ms until done() holds, and returns false after
// timeoutMs (60 s by default); the callers here go on either way.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The deadline is checked only between slices, so a wait can run past timeoutMs by one
        // slice plus the cost of done().
        if (timer.elapsed() > timeoutMs)
            return false;
        // This is where queued signals are delivered, including the worker thread's answers and
        // the clients' ended_ signals.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The covers of the first class's first six server pages.
QStringList sixtyCovers(int classIndex)
{
    QStringList paths;
    // Six pages in a row; main accepts only a total of exactly 60 paths.
    for (int page = 1; page <= 6; ++page) {
        // Each page gets its own client. The lambda captures xml and done by reference, so the
        // wait below must end before this iteration's locals go away.
        auto *client = new AureloService;
        QString xml;
        bool done = false;
        QObject::connect(client, &AureloService::ended_GetList, [&](QString res, bool, QString) {
            xml = res;
            done = true;
        });
        client->start_GetList(classIndex, OrderNewest, page);
        waitFor([&] { return done; });
        QList<BookRecord> books;
        // A reply that yields no books simply lowers the total, which main then reports.
        readBookList(xml, &books);
        for (const BookRecord &book : books)
            paths << book.coverPath;
    }
    return paths;
}

// The first class with at least a page of books.
ClassRecord firstBigClass()
{
    auto *client = new AureloService;
    QList<ClassRecord> classes;
    bool done = false;
    QObject::connect(client, &AureloService::ended_GetClassList, [&](QString res, bool, QString) {
        readClassList(res, &classes);
        done = true;
    });
    client->start_GetClassList();
    waitFor([&] { return done; });
    // Classes are tried in the order the server listed them; when none has 60 books, a default
    // ClassRecord is returned.
    for (const ClassRecord &c : classes)
        if (c.count >= 60)
            return c;
    return {};
}

// Times from just after the thread starts until every cover is answered, so thread startup is
// excluded; the result is in microseconds.
qint64 workerRun(const QStringList &paths)
{
    CoverOwner owner;
    DownSongImageThread worker(&owner, DownSongImageThread::CataloguePanel);
    worker.start();
    QElapsedTimer timer;
    timer.start();
    // All 60 requests are emitted at once, before any answer is awaited.
    for (const QString &path : paths)
        emit owner.signal_DownLoadImage(path);
    waitFor([&] { return owner.answers == paths.size(); });
    return timer.nsecsElapsed() / 1000;
}

qint64 curlRun(const QStringList &paths, const QString &dir)
{
    // A single curl process with every URL, each followed by its own -o file (0.png to 59.png,
    // overwritten each run), lets curl keep one connection across them.
    QStringList args{QStringLiteral("-s")};
    for (int i = 0; i < paths.size(); ++i)
        args << g_siteBase + paths.at(i) << QStringLiteral("-o") << dir + QStringLiteral("/%1.png").arg(i);
    QElapsedTimer timer;
    timer.start();
    // Blocks until curl exits; its exit code is not checked.
    QProcess::execute(QStringLiteral("curl"), args);
    return timer.nsecsElapsed() / 1000;
}

// The floor for a warm answer: reading each cached file in full from the current cache root. Files
// that cannot be opened are skipped.
qint64 readRun(const QStringList &paths)
{
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (const QString &path : paths) {
        QFile file(DownImageHttp::cacheFile(path));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    Q_UNUSED(bytes)
    return timer.nsecsElapsed() / 1000;
}

// Panel construction and the category fetch are not timed; the clock covers only the click until
// 60 or more titles are listed. Returns -1 when no radio button reads a space followed by the
// class name.
qint64 panelRun(const QString &className)
{
    OnlinePanel panel;
    waitFor([&] { return !panel.categories().isEmpty(); });
    QRadioButton *radio = nullptr;
    for (QRadioButton *r : panel.findChildren<QRadioButton *>())
        if (r->text() == QLatin1Char(' ') + className)
            radio = r;
    if (!radio)
        return -1;
    QElapsedTimer timer;
    timer.start();
    radio->click();
    waitFor([&] { return panel.bookList().size() >= 60; });
    return timer.nsecsElapsed() / 1000;
}

// Same six GetList calls as the panel would need, waited for one after another, with the replies
// discarded.
qint64 bareListRun(int classIndex)
{
    QElapsedTimer timer;
    timer.start();
    for (int page = 1; page <= 6; ++page) {
        auto *client = new AureloService;
        bool done = false;
        QObject::connect(client, &AureloService::ended_GetList, [&](QString, bool, QString) { done = true; });
        client->start_GetList(classIndex, OrderNewest, page);
        waitFor([&] { return done; });
    }
    return timer.nsecsElapsed() / 1000;
}

// Prints milliseconds and the ratio ours/base, for example 120 ms against 80 ms gives 1.50; the
// ratio is 0 when the baseline is not positive.
void line(const char *what, qint64 ours, qint64 base)
{
    std::printf("%-44s %9.1f ms  baseline %9.1f ms  ratio %.2f\n", what, ours / 1000.0, base / 1000.0,
                base > 0 ? double(ours) / double(base) : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    // A QApplication rather than a core one, because panelRun builds a widget.
    QApplication app(argc, argv);
    const QString root = QDir::currentPath();
    const ClassRecord bigClass = firstBigClass();
    const int classIndex = bigClass.index;
    const QStringList paths = sixtyCovers(classIndex);
    if (paths.size() != 60) {
        std::fprintf(stderr, "expected 60 covers, got %d\n", int(paths.size()));
        return 1;
    }
    // The curl runs write into root/curl, so this folder must exist first.
    QDir().mkpath(root + QStringLiteral("/curl"));
    // One warm-up of the site (first connection, disk cache of the service).
    curlRun(paths, root + QStringLiteral("/curl"));

    qint64 coldOurs = 0, coldCurl = 0, warmOurs = 0, warmRead = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        // Each round uses a new cache folder (cache0 … cache4), so its first workerRun starts cold
        // and the second, on the same root, finds every cover cached.
        DownImageHttp::setCacheRoot(root + QStringLiteral("/cache%1").arg(round));
        coldCurl += curlRun(paths, root + QStringLiteral("/curl"));
        coldOurs += workerRun(paths);
        warmOurs += workerRun(paths);
        warmRead += readRun(paths);
    }
    std::printf("covers: %d rounds of 60 covers from %s\n", rounds, qPrintable(g_siteBase));
    line("cold: cover worker vs curl, one connection", coldOurs / rounds, coldCurl / rounds);
    line("warm: cover worker vs reading the files", warmOurs / rounds, warmRead / rounds);

    const QString className = bigClass.name;
    // The panel rounds share one cache root, so only the first click can find it empty.
    DownImageHttp::setCacheRoot(root + QStringLiteral("/panelcache"));
    qint64 panel = 0, bare = 0;
    for (int round = 0; round < 3; ++round) {
        bare += bareListRun(classIndex);
        panel += panelRun(className);
    }
    // Averages over the three rounds.
    line("category click to 60th title vs 6 GetList", panel / 3, bare / 3);
    return 0;
}

#include "bench_covers.moc"
