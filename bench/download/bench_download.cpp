// Prints, for one run on this machine: one file (200 MB unless a size in MB is given)
// fetched from a loopback HTTP server by DownObject into ZRDownload/, against curl saving
// the same file from the same server, alternating three rounds each; the throughput ratio
// of the best rounds, and how far the process's resident memory rose above its level
// before the transfer while DownObject ran (sampled every 20 ms).
//
// Then the resume: the server cuts the first transfer at about half; DownObject's retry
// continues the partial file. Printed: the bytes the server sent for the second attempt
// against the file's size, and the second attempt's throughput against curl continuing
// (-C -) a partial file of the same length, best of three rounds each.

#include "DownObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Rounds for both the fresh and the resumed comparison; only the best round of each side is
// compared.
constexpr int kRounds = 3;

// Reads VmRSS, in kB, from /proc/self/status; a line "VmRSS:   123456 kB" gives 123456. Returns 0
// when the file or the line is missing, for example off Linux.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Waits until the download is no longer running; true when it finished.
bool runUntilDone(DownObject &object)
{
    QEventLoop loop;
    bool ok = false;
    // Quits the nested loop on a finish and records success.
    QMetaObject::Connection done = QObject::connect(&object, &DownObject::signalDownFinished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QTimer watch;
    // The 50 ms watch ends the loop when the object stops without finishing, such as on a failure,
    // which leaves ok false.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!object.isRunning())
            loop.quit();
    });
    watch.start(50);
    // An object that is no longer running at entry returns at once, without entering the loop.
    if (object.isRunning())
        loop.exec();
    // Disconnects so that a later finish of the same object, after retry(), cannot reach this
    // call's loop and locals once they are gone.
    QObject::disconnect(done);
    return ok;
}

// A Round left at zero seconds marks a failed run; main checks for that.
struct Round
{
    double seconds = 0;
    qint64 memoryGrowthKb = 0;
};

Round viaDownObject(const QString &url, qint64 size)
{
    // Removes both folders so that each round starts from nothing and finds no file left by an
    // earlier round.
    QDir(QStringLiteral("ZRDownload")).removeRecursively();
    QDir(QStringLiteral("ZRRecord")).removeRecursively();
    // Baseline resident size, taken before the DownObject exists.
    const qint64 before = residentKb();
    qint64 peak = before;
    QTimer sampler;
    // Runs on this thread, so it samples only while runUntilDone's loop is processing events.
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, residentKb()); });
    DownObject object;
    // The checks below expect the result under ZRDownload/1/, named after the URL's file.
    object.setup(url, QStringLiteral("1"), QString(), nullptr, nullptr, false);
    QElapsedTimer clock;
    clock.start();
    sampler.start(20);
    // A start that fails yields a zero Round.
    if (!object.start())
        return {};
    const bool ok = runUntilDone(object);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // One last sample after the finish, so a rise in the final moments is still counted.
    peak = qMax(peak, residentKb());
    // The size must match exactly; a short file counts as a failed round.
    if (!ok || QFileInfo(QStringLiteral("ZRDownload/1/big.bin")).size() != size)
        return {};
    return {seconds, peak - before};
}

Round viaCurl(const QString &url, qint64 size)
{
    // Removes the previous round's file so that the size check sees only this run's output.
    QFile::remove(QStringLiteral("curl.bin"));
    QElapsedTimer clock;
    clock.start();
    // -sS keeps curl quiet but still reports errors; a non-zero exit code marks the round as
    // failed.
    const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"),
                                                              QStringLiteral("curl.bin"), url});
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (rc != 0 || QFileInfo(QStringLiteral("curl.bin")).size() != size)
        return {};
    return {seconds, 0};
}

struct Resume
{
    double seconds = 0;      // of the second attempt
    qint64 secondBytes = 0;  // body bytes the server sent for it
    qint64 partialBytes = 0; // left by the first attempt
};

Resume viaDownObjectResume(const QString &url, qint64 size, std::atomic<bool> &cutNext, std::atomic<qint64> &sent)
{
    QDir(QStringLiteral("ZRDownload")).removeRecursively();
    QDir(QStringLiteral("ZRRecord")).removeRecursively();
    DownObject object;
    object.setup(url, QStringLiteral("1"), QString(), nullptr, nullptr, false);
    // Arms the server's cut before the first request; the handler clears the flag on the request
    // it reads, so only that first attempt is cut.
    cutNext = true;
    // The first attempt must end unfinished and in the failed state; otherwise there is nothing to
    // resume and the round counts as void.
    if (!object.start() || runUntilDone(object) || !object.isFailed())
        return {};
    // Length of the partial file the retry should continue from.
    const qint64 partial = QFileInfo(QStringLiteral("ZRDownload/1/big.bin.part")).size();
    // The first attempt also counted into sent, so it is reset here to measure only what the retry
    // pulls.
    sent = 0;
    QElapsedTimer clock;
    clock.start();
    // Only the retry is timed.
    if (!object.retry() || !runUntilDone(object))
        return {};
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (QFileInfo(QStringLiteral("ZRDownload/1/big.bin")).size() != size)
        return {};
    return {seconds, sent.load(), partial};
}

// Gives curl a partial file of the same length, copied from the source, so that -C - takes the
// file's size as its resume offset. Returns 0 seconds on failure.
double viaCurlResume(const QString &url, const std::string &source, qint64 partial, qint64 size)
{
    QFile::remove(QStringLiteral("curl.bin"));
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out("curl.bin", std::ios::binary);
        std::vector<char> chunk(1 << 20);
        for (qint64 copied = 0; copied < partial;) {
            // Copies up to 1 MiB per step. For example, 100,500,000 bytes copy as 95 full chunks
            // and a last one of 885,280.
            const auto n = std::streamsize(qMin<qint64>(qint64(chunk.size()), partial - copied));
            in.read(chunk.data(), n);
            out.write(chunk.data(), n);
            copied += n;
        }
    }
    QElapsedTimer clock;
    clock.start();
    const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-C"), QStringLiteral("-"),
                                                              QStringLiteral("-o"), QStringLiteral("curl.bin"), url});
    const double seconds = clock.nsecsElapsed() / 1e9;
    return rc == 0 && QFileInfo(QStringLiteral("curl.bin")).size() == size ? seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sizes are in decimal megabytes, so the default 200 gives 200,000,000 bytes, and the printed
    // MB/s are millions of bytes per second.
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 size = megabytes * 1000 * 1000;

    const std::string source = QDir::current().absoluteFilePath(QStringLiteral("source.bin")).toStdString();
    {
        // The same 1 MiB block is written repeatedly, and the last copy is cut to fit the size.
        std::ofstream out(source, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + (i >> 9));
        for (qint64 written = 0; written < size; written += qint64(block.size()))
            out.write(block.data(), std::streamsize(qMin<qint64>(qint64(block.size()), size - written)));
    }

    // Ranges are served by the library (206 with Content-Range). When cutNext is set, the
    // next answer stops after about half the file.
    std::atomic<bool> cutNext{false};
    std::atomic<qint64> sent{0};
    httplib::Server server;
    server.Get("/big.bin", [&](const httplib::Request &, httplib::Response &response) {
        // Each request opens its own stream, so a request never moves another one's read position.
        auto file = std::make_shared<std::ifstream>(source, std::ios::binary);
        // exchange reads and clears the flag in one step, so exactly one response after arming is
        // cut.
        const bool cut = cutNext.exchange(false);
        response.set_content_provider(size_t(size), "application/octet-stream",
                                      [file, cut, size, &sent](size_t offset, size_t length, httplib::DataSink &sink) {
                                          // Returning false ends the response once the offset
                                          // reaches half the file; with 200,000,000 bytes that is
                                          // at 100,000,000, and since each call sends whole
                                          // chunks, the client has at least half.
                                          if (cut && qint64(offset) >= size / 2)
                                              return false;
                                          // At most 256 KiB per call.
                                          std::vector<char> chunk(std::min<size_t>(length, 256 * 1024));
                                          file->seekg(std::streamoff(offset));
                                          file->read(chunk.data(), std::streamsize(chunk.size()));
                                          // Counts the bytes read from the file for this call,
                                          // which are the bytes handed to the sink.
                                          sent += file->gcount();
                                          return sink.write(chunk.data(), size_t(file->gcount()));
                                      });
    });
    // Binds to loopback only, on any free port, which then goes into the URL.
    const int port = server.bind_to_any_port("127.0.0.1");
    // The server listens on its own thread, because the main thread runs the Qt event loops that
    // drive DownObject.
    std::thread serving([&] { server.listen_after_bind(); });
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port);

    double bestOurs = 0, bestCurl = 0;
    qint64 growthKb = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Round ours = viaDownObject(url, size);
        const Round curl = viaCurl(url, size);
        // A failure on either side stops the server, joins its thread and ends with exit code 1.
        if (ours.seconds <= 0 || curl.seconds <= 0) {
            std::fprintf(stderr, "round %d failed (DownObject %s, curl %s)\n", round + 1,
                         ours.seconds > 0 ? "ok" : "failed", curl.seconds > 0 ? "ok" : "failed");
            server.stop();
            serving.join();
            return 1;
        }
        std::printf("round %d: DownObject %.2f s (%.0f MB/s), curl %.2f s (%.0f MB/s), memory growth %.1f MB\n",
                    round + 1, ours.seconds, megabytes / ours.seconds, curl.seconds, megabytes / curl.seconds,
                    ours.memoryGrowthKb / 1024.0);
        // Zero means unset; after that the shortest time is kept.
        bestOurs = bestOurs == 0 ? ours.seconds : qMin(bestOurs, ours.seconds);
        bestCurl = bestCurl == 0 ? curl.seconds : qMin(bestCurl, curl.seconds);
        // Keeps the largest growth seen across the rounds.
        growthKb = qMax(growthKb, ours.memoryGrowthKb);
    }
    double bestResume = 0, bestCurlResume = 0;
    qint64 secondBytes = 0, partialBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Resume ours = viaDownObjectResume(url, size, cutNext, sent);
        // curl's resume runs only when DownObject's did, since it needs that partial length.
        const double curl = ours.seconds > 0 ? viaCurlResume(url, source, ours.partialBytes, size) : 0;
        if (ours.seconds <= 0 || curl <= 0) {
            std::fprintf(stderr, "resume round %d failed\n", round + 1);
            server.stop();
            serving.join();
            return 1;
        }
        std::printf("resume round %d: partial %.1f MB, second attempt fetched %.1f MB in %.2f s; curl -C - %.2f s\n",
                    round + 1, ours.partialBytes / 1e6, ours.secondBytes / 1e6, ours.seconds, curl);
        bestResume = bestResume == 0 ? ours.seconds : qMin(bestResume, ours.seconds);
        bestCurlResume = bestCurlResume == 0 ? curl : qMin(bestCurlResume, curl);
        secondBytes = qMax(secondBytes, ours.secondBytes);
        // Keeps the last round's partial length; the server cuts at the same offset every time.
        partialBytes = ours.partialBytes;
    }
    server.stop();
    serving.join();
    // Both ratios are curl's time over DownObject's, so above 1 means DownObject was faster; for
    // example, 0.50 s against 0.40 s gives 1.25.
    std::printf("resume: second attempt fetched %.3f of the file (partial file %.3f of it); throughput against "
                "curl -C - %.2f (best of %d)\n",
                double(secondBytes) / size, double(partialBytes) / size, bestCurlResume / bestResume, kRounds);
    std::printf("%lld MB over loopback: DownObject %.0f MB/s, curl %.0f MB/s, throughput ratio %.2f (best of %d)\n",
                megabytes, megabytes / bestOurs, megabytes / bestCurl, bestCurl / bestOurs, kRounds);
    std::printf("peak resident memory growth during a DownObject transfer: %.1f MB\n", growthKb / 1024.0);
    return 0;
}
