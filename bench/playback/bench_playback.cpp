// Prints, for a chapter on disk and the same chapter over a loopback stream, the time from
// starting it in the history list to engine state 3 and to the first position of 1 s,
// against a bare libvlc program doing the same; then the time of one history save of 100
// books of 100 chapters against a plain write of the same bytes.
#include "HistoryFile.h"
#include "HttpFixture.h"
#include "ListHistory.h"
#include "TestAudio.h"
#include "VLCPlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <vlc/vlc.h>

namespace {

// A field left at -1 means that point was not reached within waitFor's 20 s.
struct Times
{
    double playing = -1; // ms to state 3
    double oneSecond = -1; // ms to a position of 1 s
};

// throughList appends one entry per run; main's loop prints the median and clears it for each
// source.
std::vector<double> g_callMs; // how long OnAddPlayList itself took, per run

// Takes a copy to sort and returns the upper middle for an even count: {1,2,3,4} gives 3. An empty
// list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Polls both ways the same: every millisecond, with events processed.
template <typename State, typename Time>
Times waitFor(const QElapsedTimer &clock, State state, Time timeMs)
{
    Times t;
    // Both times are measured from the caller's clock, so they include the setup done before this
    // call; polling gives up after 20 s.
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        // 3 is libvlc's playing state, and only the first time it is seen is recorded.
        if (t.playing < 0 && state() == 3)
            t.playing = clock.nsecsElapsed() / 1e6;
        // The one-second mark counts only after playing was seen, so oneSecond is never below
        // playing.
        if (t.playing >= 0 && timeMs() >= 1000) {
            t.oneSecond = clock.nsecsElapsed() / 1e6;
            break;
        }
        // A 1 ms pause between polls, the same for both sides.
        QThread::usleep(1000);
    }
    return t;
}

Times throughList(ListHistory &list, const QString &address, int run)
{
    BookEntity book;
    // The run number gives every run a distinct title and id, so each run adds a new book.
    book.title = QStringLiteral("书%1").arg(run);
    book.id = QString::number(run);
    // A single chapter, written as a name and the address joined by a comma.
    book.chapters = {QStringLiteral("一,") + address};
    QElapsedTimer clock;
    clock.start();
    // The clock covers the call itself as well as the wait that follows.
    list.OnAddPlayList(book.title, QString(), book);
    g_callMs.push_back(clock.nsecsElapsed() / 1e6);
    VLCPlayer *engine = list.engine();
    const Times t = waitFor(clock, [engine] { return engine->state(); }, [engine] { return engine->timeMs(); });
    // Stops the engine so that the next run starts idle.
    engine->stop();
    return t;
}

// The same steps done directly on libvlc; the player is reused across runs, and each media object
// is released after its run.
Times bare(libvlc_instance_t *vlc, libvlc_media_player_t *player, const QString &address)
{
    QElapsedTimer clock;
    clock.start();
    libvlc_media_t *media = libvlc_media_new_location(vlc, address.toUtf8().constData());
    libvlc_media_player_set_media(player, media);
    libvlc_media_player_play(player);
    const Times t = waitFor(clock, [media] { return int(libvlc_media_get_state(media)); },
                            [player] { return qint64(libvlc_media_player_get_time(player)); });
    libvlc_media_player_stop(player);
    libvlc_media_release(media);
    return t;
}

void startBenchmark(int runs)
{
    if (!TestAudio::makeMp3(QStringLiteral("chapter.mp3"), 8)) {
        std::printf("could not make the sample chapter (lame missing?)\n");
        return;
    }
    const QByteArray bytes = TestAudio::readAll(QStringLiteral("chapter.mp3"));
    HttpFixture http;
    HttpFixture::Reply reply;
    reply.contentType = "audio/mpeg";
    reply.body = bytes;
    // Every request, whatever its path or query, gets the whole mp3.
    http.fallback([reply](const HttpFixture::Request &) { return reply; });

    // The bare libvlc instance gets the same start arguments as VLCPlayer, so both sides decode
    // with the same settings.
    const QList<QByteArray> args = VLCPlayer::startArguments();
    std::vector<const char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    libvlc_instance_t *vlc = libvlc_new(int(argv.size()), argv.data());
    libvlc_media_player_t *player = vlc ? libvlc_media_player_new(vlc) : nullptr;
    if (!player) {
        std::printf("libvlc did not start\n");
        return;
    }
    ListHistory list;
    QElapsedTimer settle;
    settle.start();
    // 700 ms of event processing, so that ListHistory's startup reading does not fall inside a
    // timed run.
    while (settle.elapsed() < 700)
        QCoreApplication::processEvents(); // past the history read

    const QString file = QUrl::fromLocalFile(QFileInfo(QStringLiteral("chapter.mp3")).absoluteFilePath()).toString();
    const struct { const char *name; QString address; } sources[] = {
        {"file", file},
        {"loopback", http.baseUrl() + QStringLiteral("/chapter.mp3")},
    };
    std::printf("%-9s %-10s %10s %10s %7s\n", "source", "to", "list ms", "bare ms", "ratio");
    int run = 0;
    for (const auto &source : sources) {
        std::vector<double> lp, l1, bp, b1;
        for (int i = 0; i < runs; ++i) {
            // Alternate the order so that warm caches favour neither side.
            const QString address = source.address + QStringLiteral("?r=%1").arg(run);
            Times b, l;
            // Even runs start with bare libvlc, odd runs with the list.
            if (i % 2 == 0) {
                b = bare(vlc, player, address);
                l = throughList(list, address, run++);
            } else {
                l = throughList(list, address, run++);
                b = bare(vlc, player, address);
            }
            bp.push_back(b.playing);
            b1.push_back(b.oneSecond);
            lp.push_back(l.playing);
            l1.push_back(l.oneSecond);
        }
        std::printf("%-9s %-10s %10.1f %10.1f %7.2f\n", source.name, "state 3", median(lp), median(bp),
                    median(lp) / median(bp));
        std::printf("%-9s %-10s %10.1f %10.1f %7.2f\n", source.name, "1 second", median(l1), median(b1),
                    median(l1) / median(b1));
        std::printf("%-9s %-10s %10.1f\n", source.name, "call", median(g_callMs));
        g_callMs.clear();
    }
    libvlc_media_player_release(player);
    libvlc_release(vlc);
}

void saveBenchmark(int runs)
{
    HistoryFile::Contents contents;
    for (int b = 0; b < 100; ++b) {
        // 100 books of 100 chapters each, 10,000 entries in all.
        HistoryFile::Book book{QStringLiteral("有声书第%1部").arg(b), QString::number(10000 + b), {}};
        for (int c = 0; c < 100; ++c)
            book.chapters.append({QStringLiteral("第%1集").arg(c + 1),
                                  QStringLiteral("http://127.0.0.1:8080/upload/%1/%2.mp3").arg(b).arg(c)});
        contents.books.append(book);
    }
    // Playing, so that the ticks record a position.
    const QString chapter = QUrl::fromLocalFile(QFileInfo(QStringLiteral("chapter.mp3")).absoluteFilePath()).toString();
    // saveBenchmark relies on chapter.mp3, which startBenchmark created.
    contents.books[99].chapters[99].url = chapter;
    contents.current = {contents.books[99].chapters[99].name, chapter, 1};
    // Written to the default path, so that the ListHistory built next reads these contents.
    if (!HistoryFile::save(HistoryFile::defaultPath(), contents))
        return;
    ListHistory list;
    QElapsedTimer settle;
    settle.start();
    // Waits until all 10,000 chapters are in the play order and the engine is playing, for at most
    // 10 s.
    while ((list.playOrder().size() < 10000 || list.engine()->state() != VLCPlayer::Playing) && settle.elapsed() < 10000)
        QCoreApplication::processEvents();
    // The bytes for the plain-write baseline, serialised from the same contents.
    const QByteArray bytes = HistoryFile::serialize(contents);

    std::vector<double> listSave, tickSave, plainWrite, serializeOnly, atomicWrite;
    // Four times as many samples as playback runs, for each measure.
    for (int i = 0; i < runs * 4; ++i) {
        QElapsedTimer clock;
        clock.start();
        list.saveList();
        listSave.push_back(clock.nsecsElapsed() / 1e6);

        // The once-a-second save: what it costs the GUI thread, the file being replaced on
        // the list's writer thread.
        clock.restart();
        list.saveTick();
        tickSave.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        // A direct overwrite with truncation, the cheapest way to put the same bytes on disk.
        QFile plain(QStringLiteral("plain-history"));
        if (plain.open(QIODevice::WriteOnly | QIODevice::Truncate))
            plain.write(bytes);
        plain.close();
        plainWrite.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        const QByteArray again = HistoryFile::serialize(contents);
        serializeOnly.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        // QSaveFile writes to a temporary file and replaces the target only on commit().
        QSaveFile replaced(QStringLiteral("plain-history"));
        if (replaced.open(QIODevice::WriteOnly))
            replaced.write(again);
        replaced.commit();
        atomicWrite.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("\nhistory save, 100 books x 100 chapters, %lld bytes\n", qint64(bytes.size()));
    std::printf("%-26s %10s\n", "", "median ms");
    std::printf("%-26s %10.2f\n", "list save, books changed", median(listSave));
    std::printf("%-26s %10.2f\n", "per tick, GUI thread", median(tickSave));
    std::printf("%-26s %10.2f\n", "plain write", median(plainWrite));
    // Above 1 means the list's save took longer than the plain write.
    std::printf("%-26s %10.2f\n", "ratio, books changed", median(listSave) / median(plainWrite));
    std::printf("%-26s %10.2f\n", "ratio, per tick", median(tickSave) / median(plainWrite));
    std::printf("parts of a save with changed books:\n");
    std::printf("%-26s %10.2f\n", "  XML text of the books", median(serializeOnly));
    std::printf("%-26s %10.2f\n", "  atomic replace alone", median(atomicWrite));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The lists load skin/curr.png as their background, so a small image must exist there first.
    QDir().mkpath(QStringLiteral("skin")); // the lists' background
    QImage(4, 4, QImage::Format_ARGB32).save(QStringLiteral("skin/curr.png"));
    // At least one run, even when the argument is not a number; 5 when none is given.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // Sets the options only when the variable is unset: no audio output and no log chatter.
    if (qEnvironmentVariableIsEmpty("AURELO_VLC_ARGS"))
        qputenv("AURELO_VLC_ARGS", "--aout=adummy --quiet");
    // Must run first, because it creates chapter.mp3, which saveBenchmark uses.
    startBenchmark(runs);
    saveBenchmark(runs);
    return 0;
}
