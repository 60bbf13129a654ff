// Prints, for one run on this machine: one file (200 MB unless a size in MB is given)
// fetched from a loopback HTTP server by DownObject into ZRDownload/, against curl saving
// the same file from the same server, alternating three rounds each; the throughput ratio
// of the best rounds, and how far the process's resident memory rose above its level
// before the transfer while DownObject ran (sampled every 20 ms).

#include "DownObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

constexpr int kRounds = 3;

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

struct Round
{
    double seconds = 0;
    qint64 memoryGrowthKb = 0;
};

Round viaDownObject(const QString &url, qint64 size)
{
    QDir(QStringLiteral("ZRDownload")).removeRecursively();
    QDir(QStringLiteral("ZRRecord")).removeRecursively();
    const qint64 before = residentKb();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, residentKb()); });
    DownObject object;
    object.setup(url, QStringLiteral("1"), QString(), nullptr, nullptr, false);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&object, &DownObject::signalDownFinished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!object.isRunning())
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    sampler.start(20);
    watch.start(200);
    if (!object.start())
        return {};
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    peak = qMax(peak, residentKb());
    if (!ok || QFileInfo(QStringLiteral("ZRDownload/1/big.bin")).size() != size)
        return {};
    return {seconds, peak - before};
}

Round viaCurl(const QString &url, qint64 size)
{
    QFile::remove(QStringLiteral("curl.bin"));
    QElapsedTimer clock;
    clock.start();
    const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"),
                                                              QStringLiteral("curl.bin"), url});
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (rc != 0 || QFileInfo(QStringLiteral("curl.bin")).size() != size)
        return {};
    return {seconds, 0};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 size = megabytes * 1000 * 1000;

    const std::string source = QDir::current().absoluteFilePath(QStringLiteral("source.bin")).toStdString();
    {
        std::ofstream out(source, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + (i >> 9));
        for (qint64 written = 0; written < size; written += qint64(block.size()))
            out.write(block.data(), std::streamsize(qMin<qint64>(qint64(block.size()), size - written)));
    }

    httplib::Server server;
    server.Get("/big.bin", [&](const httplib::Request &, httplib::Response &response) {
        auto file = std::make_shared<std::ifstream>(source, std::ios::binary);
        response.set_content_provider(size_t(size), "application/octet-stream",
                                      [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                          std::vector<char> chunk(std::min<size_t>(length, 256 * 1024));
                                          file->seekg(std::streamoff(offset));
                                          file->read(chunk.data(), std::streamsize(chunk.size()));
                                          return sink.write(chunk.data(), size_t(file->gcount()));
                                      });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port);

    double bestOurs = 0, bestCurl = 0;
    qint64 growthKb = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Round ours = viaDownObject(url, size);
        const Round curl = viaCurl(url, size);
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
        bestOurs = bestOurs == 0 ? ours.seconds : qMin(bestOurs, ours.seconds);
        bestCurl = bestCurl == 0 ? curl.seconds : qMin(bestCurl, curl.seconds);
        growthKb = qMax(growthKb, ours.memoryGrowthKb);
    }
    server.stop();
    serving.join();
    std::printf("%lld MB over loopback: DownObject %.0f MB/s, curl %.0f MB/s, throughput ratio %.2f (best of %d)\n",
                megabytes, megabytes / bestOurs, megabytes / bestCurl, bestCurl / bestOurs, kRounds);
    std::printf("peak resident memory growth during a DownObject transfer: %.1f MB\n", growthKb / 1024.0);
    return 0;
}
