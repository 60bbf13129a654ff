// Prints, for one run on this machine:
//  1. 200 sequential GetList calls through AureloService against a loopback SOAP responder
//     (a built-in one answering a fixed page of 10 books, or the catalogue endpoint given as
//     the first argument, e.g. the local stand-in service), against the same 200 request
//     envelopes posted by a bare socket client to the same responder (one connection per
//     request on both sides);
//  2. reading an album of 5,000 chapter entries and a list of 1,000 books into records,
//     against a bare QDomDocument parse of the same texts;
//  3. the 200 calls of 1. over TLS (a certificate from a throw-away authority made with the
//     openssl command), against the same calls over plain http to the same kind of responder;
//  4. a 200 MB chapter downloaded over TLS by DownObject, against curl over TLS.
// Figures are ratios against the baseline measured side by side in the same run.

#include "AureloService.h"
#include "BookEntity.h"
#include "CataloguePayloads.h"
#include "DownObject.h"
#include "TestAuthority.h"
#include "Globals.h"
#include "SoapNamespaces.h"

#include "soapH.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>
#include <httplib.h>

#include <arpa/inet.h>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The number of sequential GetList calls in one timed run of each client.
constexpr int kCalls = 200;
// Each measurement keeps the fastest of this many runs.
constexpr int kRounds = 5;

// Builds one Table element per record with ids counted from 1, so 0 records give an empty
// NewDataSet.
std::string listPayload(int records)
{
    std::string xml = "<NewDataSet>";
    for (int i = 1; i <= records; ++i) {
        xml += "<Table><id>" + std::to_string(i) + "</id><title>书名" + std::to_string(i) +
               "</title><score>8.5</score><image>./uploads/" + std::to_string(i) + ".jpg</image></Table>";
    }
    return xml + "</NewDataSet>";
}

// Builds a single book Table whose path field holds one line per chapter, each a name and a file
// path separated by a comma, with the lines joined by newlines. childCount matches the number of
// lines.
std::string albumPayload(int chapters)
{
    std::string path;
    for (int i = 1; i <= chapters; ++i) {
        if (i > 1)
            path += "\n";
        path += "第" + std::to_string(i) + "章,./book/1/" + std::to_string(i) + ".mp3";
    }
    return "<NewDataSet><Table><id>1</id><click>9</click><title>长篇</title><time>1700000000</time>"
           "<commentCount>3</commentCount><childCount>" + std::to_string(chapters) +
           "</childCount><price>20</price><author>某</author><studio>某</studio><score>9</score>"
           "<intro>简介</intro><classname>小说</classname><path>" + path +
           "</path><image>./c/1.jpg</image></Table></NewDataSet>";
}

// The loopback SOAP responder: every POST gets the same GetList response. With a
// certificate and key it answers over TLS.
class Responder
{
public:
    // An empty certificate selects a plain httplib::Server, and otherwise an SSLServer loads the
    // certificate and key files. Either way m_server refers to the owned object.
    explicit Responder(const QString &cert = {}, const QString &key = {})
        : m_serverPtr(cert.isEmpty() ? std::make_unique<httplib::Server>()
                                     : std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(),
                                                                            key.toLocal8Bit().constData()))
        , m_server(*m_serverPtr)
    {
        // The reply is built once with 10 list records and served unchanged for every request.
        m_response = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                     "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><GetListResponse xmlns=\"" +
                     g_serviceNs.toStdString() + "\"><GetListResult>" + listPayload(10) +
                     "</GetListResult></GetListResponse></soap:Body></soap:Envelope>";
        // Handler threads may run at the same time, so the first request body is recorded under
        // the mutex and never overwritten. capturedEnvelope and main read it back.
        m_server.Post("/AureloServiceAndroid.asmx", [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_firstBody.empty())
                    m_firstBody = req.body;
            }
            res.set_content(m_response, "application/soap+xml; charset=utf-8");
        });
        // Binding to any free port before listening makes port() valid as soon as the constructor
        // returns. The blocking listen then runs on m_thread.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() makes listen_after_bind() return, so the join that follows can finish.
    ~Responder()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    // Stays empty until the first POST has been handled.
    std::string firstBody()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_firstBody;
    }

private:
    // Owns the server, whichever of the two types it is.
    std::unique_ptr<httplib::Server> m_serverPtr;
    // All calls go through this reference, which works for the plain server and the TLS server
    // alike.
    httplib::Server &m_server;
    std::string m_response;
    std::mutex m_mutex;
    std::string m_firstBody;
    std::thread m_thread;
    int m_port = 0;
};

// One POST over a fresh connection; reads until the announced body is complete.
bool barePost(int port, const std::string &path, const std::string &body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Always connects to the loopback address, whatever host the caller has in mind.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    // Connection: close makes the server end the connection after the reply, as a new connection
    // is opened for every request.
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size())) {
        ::close(fd);
        return false;
    }
    std::string reply;
    char buffer[16384];
    size_t expected = std::string::npos;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A closed connection or a receive error also ends reading.
        if (n <= 0)
            break;
        reply.append(buffer, size_t(n));
        // Once the headers are complete, the full reply length is the header end plus 4 plus the
        // announced Content-Length. For example, headers ending at offset 150 with Content-Length
        // 1200 give 1354 bytes.
        const size_t headerEnd = reply.find("\r\n\r\n");
        if (expected == std::string::npos && headerEnd != std::string::npos) {
            const size_t at = reply.find("Content-Length: ");
            if (at != std::string::npos && at < headerEnd)
                expected = headerEnd + 4 + std::stoul(reply.substr(at + 16));
        }
        if (expected != std::string::npos && reply.size() >= expected)
            break;
    }
    ::close(fd);
    // Success depends only on the status line of the reply.
    return reply.compare(0, 12, "HTTP/1.1 200") == 0;
}

// One GetList envelope as the catalogue client writes it (sent to the built-in responder).
std::string capturedEnvelope(Responder *responder)
{
    // Nothing here deletes the service. The loop returns only once the service object has been
    // destroyed.
    auto *service = new AureloService();
    service->setEndpoint(QStringLiteral("http://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(responder->port()));
    QEventLoop loop;
    QObject::connect(service, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Sends one request for page 1 so the responder records the body that the client writes.
    service->start_GetList(12, OrderHottest, 1);
    loop.exec();
    return responder->firstBody();
}

// Returns the total ms for kCalls calls. Each call builds a new AureloService and waits for its
// destruction, so set-up and teardown are timed as well. The page changes with each call.
double clientRun(const QString &endpoint, int *failures)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCalls; ++i) {
        auto *service = new AureloService();
        service->setEndpoint(endpoint);
        QEventLoop loop;
        // Counts a failure when the call reports an error or returns an empty result. failures is
        // captured by reference and is never reset here.
        QObject::connect(service, &AureloService::ended_GetList, &loop, [&](QString res, bool isError, QString) {
            if (isError || res.isEmpty())
                ++*failures;
        });
        QObject::connect(service, &QObject::destroyed, &loop, &QEventLoop::quit);
        service->start_GetList(12, OrderHottest, i + 1);
        loop.exec();
    }
    return timer.nsecsElapsed() / 1e6;
}

// The same call through the SOAP stack alone, on the calling thread: separates the cost of
// the stack from the cost of the thread per request.
double stackRun(const QString &endpoint, int *failures)
{
    const QByteArray ep = endpoint.toUtf8();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCalls; ++i) {
        // A new gSOAP context for each call, with UTF-8 strings, mirrors the one-call-per-service
        // pattern of clientRun.
        soap *ctx = soap_new1(SOAP_C_UTFSTRING);
        soap_set_namespaces(ctx, catalogueNamespaces());
        ns1__GetListResponse response{};
        // Asks for category 12, page i+1 and order type 2, with no SOAP action.
        const int rc = soap_call_ns1__GetList(ctx, ep.constData(), nullptr, 12, i + 1, 2, &response);
        if (rc != SOAP_OK || !response.ns1__GetListResult)
            ++*failures;
        // Frees the deserialized data, then the context's temporary memory, then the context
        // itself.
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
    return timer.nsecsElapsed() / 1e6;
}

// Posts the same captured envelope kCalls times, one connection each, and returns the total ms.
double bareRun(int port, const std::string &path, const std::string &body, int *failures)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCalls; ++i) {
        if (!barePost(port, path, body))
            ++*failures;
    }
    return timer.nsecsElapsed() / 1e6;
}

// Runs f kRounds times and returns the smallest result. It starts from 1e300, so the first run
// always replaces it.
template <typename F>
double bestOf(F f)
{
    double best = 1e300;
    for (int r = 0; r < kRounds; ++r)
        best = std::min(best, f());
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // 1. Catalogue calls.
    Responder responder;
    // By default the catalogue calls go to the built-in responder.
    QString endpoint = QStringLiteral("http://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(responder.port());
    if (argc > 1)
        endpoint = QString::fromLocal8Bit(argv[1]);
    const QUrl url(endpoint);
    if (url.host() != QLatin1String("127.0.0.1") || url.port() <= 0) {
        std::fprintf(stderr, "usage: bench_services [http://127.0.0.1:PORT/PATH]\n");
        return 2;
    }
    const std::string path = url.path().toStdString();
    int failures = 0;
    // Failures in this warm-up run count towards the final total too.
    clientRun(endpoint, &failures); // warm-up
    // The bare client posts exactly what the catalogue client sends.
    const std::string envelope = responder.firstBody().empty() ? capturedEnvelope(&responder) : responder.firstBody();
    double client = 0, stack = 0, bare = 0;
    for (int r = 0; r < kRounds; ++r) { // interleaved rounds, best of each
        const double c = clientRun(endpoint, &failures);
        const double s = stackRun(endpoint, &failures);
        const double b = bareRun(url.port(), path, envelope, &failures);
        // Each figure keeps the minimum over the rounds, and the first round sets the starting
        // value.
        client = r == 0 ? c : std::min(client, c);
        stack = r == 0 ? s : std::min(stack, s);
        bare = r == 0 ? b : std::min(bare, b);
    }
    std::printf("catalogue: %d sequential GetList calls to %s, best of %d rounds\n", kCalls,
                qPrintable(endpoint), kRounds);
    std::printf("  AureloService        %9.1f ms  (%.3f ms/call)\n", client, client / kCalls);
    std::printf("  SOAP stack only      %9.1f ms  (%.3f ms/call, calling thread, no thread per call)\n", stack,
                stack / kCalls);
    std::printf("  bare socket client   %9.1f ms  (%.3f ms/call)\n", bare, bare / kCalls);
    // A ratio of 1.0 would mean AureloService costs no more than a raw socket POST.
    std::printf("  ratio                %9.2f  (target <= 1.3)\n", client / bare);
    // For example, 300 ms against 240 ms over 200 calls gives 0.300 ms per call.
    std::printf("  overhead per call    %9.3f ms\n", (client - bare) / kCalls);
    std::printf("  failures             %9d\n", failures);

    // 2. Payload reading.
    const QString album = QString::fromStdString(albumPayload(5000));
    const QString list = QString::fromStdString(listPayload(1000));
    // Each round reads both payloads 10 times into records and checks that 5,000 chapters and
    // 1,000 books come back.
    const double readers = bestOf([&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 10; ++i) {
            BookEntity book;
            QList<BookRecord> books;
            readAlbum(album, &book);
            readBookList(list, &books);
            if (book.chapters.size() != 5000 || books.size() != 1000)
                std::printf("unexpected record count\n");
        }
        return t.nsecsElapsed() / 1e6;
    });
    // Parses only, building no records, which gives the baseline for the ratio.
    const double dom = bestOf([&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 10; ++i) {
            QDomDocument a, b;
            a.setContent(album);
            b.setContent(list);
        }
        return t.nsecsElapsed() / 1e6;
    });
    std::printf("payloads: album of 5,000 chapters + list of 1,000 books, 10 reads, best of %d rounds\n", kRounds);
    std::printf("  payload readers      %9.1f ms\n", readers);
    std::printf("  bare QDomDocument    %9.1f ms\n", dom);
    std::printf("  ratio                %9.2f  (target <= 1.5)\n", readers / dom);

    // 3. Catalogue calls over TLS against the same calls over http.
    TestAuthority authority;
    if (!authority.make()) {
        std::fprintf(stderr, "%s\n", qPrintable(authority.error()));
        return 1;
    }
    // Set in the process environment before any TLS call.
    qputenv("AURELO_CA_FILE", authority.authorityFile().toLocal8Bit());
    const TestAuthority::Pair pair = authority.server(TestAuthority::Good);
    // The two responders give the same reply. One serves plain http and the other serves TLS with
    // the certificate signed by the authority.
    Responder plainResponder, tlsResponder(pair.cert, pair.key);
    const QString plainEndpoint =
        QStringLiteral("http://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(plainResponder.port());
    const QString tlsEndpoint = QStringLiteral("https://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(tlsResponder.port());
    int tlsFailures = 0;
    // Failures in this warm-up run count in tlsFailures.
    clientRun(tlsEndpoint, &tlsFailures); // warm-up
    double overTls = 0, overHttp = 0;
    for (int r = 0; r < kRounds; ++r) {
        const double t = clientRun(tlsEndpoint, &tlsFailures);
        const double h = clientRun(plainEndpoint, &tlsFailures);
        overTls = r == 0 ? t : std::min(overTls, t);
        overHttp = r == 0 ? h : std::min(overHttp, h);
    }
    std::printf("catalogue over TLS: %d sequential GetList calls, one connection each, best of %d rounds\n", kCalls,
                kRounds);
    std::printf("  https                %9.1f ms  (%.3f ms/call)\n", overTls, overTls / kCalls);
    std::printf("  http                 %9.1f ms  (%.3f ms/call)\n", overHttp, overHttp / kCalls);
    std::printf("  ratio                %9.2f\n", overTls / overHttp);
    std::printf("  failures             %9d\n", tlsFailures);

    // 4. A 200 MB download over TLS: DownObject against curl.
    constexpr qint64 kBytes = 200LL * 1024 * 1024;
    // Serves the large file over TLS with the same certificate.
    httplib::SSLServer files(pair.cert.toLocal8Bit().constData(), pair.key.toLocal8Bit().constData());
    // One 1 MiB block of 'x' bytes is repeated to make the 200 MB body.
    const std::string block(1 << 20, 'x');
    // The pattern matches any path ending in .mp3, so both the big%1.mp3 names and c.mp3 get the
    // same body.
    files.Get("/(.*)\\.mp3", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(kBytes), "audio/mpeg",
                                 [&](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // Each write stops at the next block boundary. At offset 1.5
                                     // MiB, for example, the remainder in the block is 0.5 MiB, so
                                     // at most that much is written.
                                     const size_t n = std::min(length, block.size() - offset % block.size());
                                     return sink.write(block.data(), n);
                                 });
    });
    const int filesPort = files.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread until files.stop().
    std::thread filesThread([&] { files.listen_after_bind(); });
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(filesPort);
    // Incremented for each run, so every DownObject download asks for a different file name.
    int round = 0;
    const auto ours = [&] {
        DownObject download;
        download.setup(base + QStringLiteral("big%1.mp3").arg(++round), QStringLiteral("1"), QString(), nullptr,
                       nullptr, false);
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&download, &DownObject::signalDownFinished, &loop, [&] { ok = true; loop.quit(); });
        QObject::connect(&download, &DownObject::signalDownFailed, &loop, [&] { loop.quit(); });
        QElapsedTimer t;
        t.start();
        download.start();
        loop.exec();
        const double ms = t.nsecsElapsed() / 1e6;
        // The run counts as done only if the finished signal arrived and the saved file holds
        // exactly kBytes. The file is removed afterwards.
        if (!ok || QFileInfo(QStringLiteral("ZRDownload/1/big%1.mp3").arg(round)).size() != kBytes)
            std::printf("download failed\n");
        QFile::remove(QStringLiteral("ZRDownload/1/big%1.mp3").arg(round));
        return ms;
    };
    const auto curl = [&] {
        QElapsedTimer t;
        t.start();
        // QProcess::execute blocks until curl exits, so the timed figure includes starting the
        // process.
        QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"),
                                                   authority.authorityFile(), QStringLiteral("-o"),
                                                   QStringLiteral("curl.mp3"), base + QStringLiteral("c.mp3")});
        const double ms = t.nsecsElapsed() / 1e6;
        if (QFileInfo(QStringLiteral("curl.mp3")).size() != kBytes)
            std::printf("curl failed\n");
        QFile::remove(QStringLiteral("curl.mp3"));
        return ms;
    };
    double downloaded = 0, curled = 0;
    // Three interleaved rounds, each keeping the minimum.
    for (int r = 0; r < 3; ++r) {
        const double d = ours();
        const double c = curl();
        downloaded = r == 0 ? d : std::min(downloaded, d);
        curled = r == 0 ? c : std::min(curled, c);
    }
    files.stop();
    filesThread.join();
    std::printf("download over TLS: 200 MB, best of 3 rounds\n");
    // MB/s is 200 divided by seconds. For example, 1600 ms gives 125.0 MB/s.
    std::printf("  DownObject           %9.1f ms  (%.1f MB/s)\n", downloaded, 200 / (downloaded / 1000));
    std::printf("  curl                 %9.1f ms  (%.1f MB/s)\n", curled, 200 / (curled / 1000));
    // curl time divided by DownObject time, so a value above 1 means DownObject finished sooner.
    std::printf("  speed ratio          %9.2f  (target >= 0.9 of curl)\n", curled / downloaded);
    // The exit code is non-zero if any catalogue call failed over either transport. Payload or
    // download problems are only printed.
    return failures == 0 && tlsFailures == 0 ? 0 : 1;
}
