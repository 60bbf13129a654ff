// Request costs of aurelo-server, as ratios against fetching a small static file from the
// same server in the same run:
//   SOAP GetList (thread per connection, SQL, XML), JSON doSearch (SQL LIKE, JSON),
//   a purchase (transaction), and SOAP GetList from 8 clients at once (throughput ratio).
//
//   bench_server [requests]     (needs AURELO_TEST_BIN_DIR pointing at the folder of aurelo-server)

#include "ServerHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

QByteArray envelope(int classIndex, int page)
{
    // Builds a SOAP 1.2 GetList request in which only the category and page change; the order type
    // is always 2.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:ns1=\"http://service.aurelo.local/\">"
           "<SOAP-ENV:Body><ns1:GetList><ns1:classIndex>" +
           QByteArray::number(classIndex) + "</ns1:classIndex><ns1:pageIndex>" + QByteArray::number(page) +
           "</ns1:pageIndex><ns1:orderType>2</ns1:orderType></ns1:GetList></SOAP-ENV:Body></"
           "SOAP-ENV:Envelope>";
}

// Calls one() in sequence with indexes 0 to requests-1 and returns the mean wall time in ms per
// call, failed calls included. For example, 400 calls taking 2,000,000,000 ns give 5 ms.
double msPerRequest(int requests, const std::function<bool(int)> &one)
{
    QElapsedTimer timer;
    timer.start();
    int failures = 0;
    for (int i = 0; i < requests; ++i)
        failures += one(i) ? 0 : 1;
    if (failures)
        std::printf("  (%d failed requests)\n", failures);
    return double(timer.nsecsElapsed()) / 1e6 / requests;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With an argument the run makes at least 10 requests, and a non-numeric argument reads as 0,
    // so it becomes 10. With no argument the run makes 400.
    const int requests = argc > 1 ? std::max(10, atoi(argv[1])) : 400;
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorText()));
        return 1;
    }
    const quint16 http = server.httpPort(), soap = server.soapPort();
    // The category alternates between 1 and 2 and the page cycles through 1 to 6. Call 7, for
    // instance, asks for category 2, page 2.
    const auto soapList = [soap](int i) {
        return httpPost(soap, "/AureloServiceAndroid.asmx", "application/soap+xml; charset=utf-8",
                        envelope(1 + i % 2, 1 + i % 6))
                   .status == 200;
    };

    const double file =
        msPerRequest(requests, [&](int) { return httpGet(http, "/uploads/cover/1.png").status == 200; });
    const double list = msPerRequest(requests, soapList);
    const double search = msPerRequest(requests, [&](int) {
        return httpGet(http, "/index.php?s=Home/Json/doSearch&q=%E6%98%9F").status == 200;
    });
    const double buy = msPerRequest(requests, [&](int i) {
        // Book ids cycle through 1 to 160, so a run of more than 160 requests buys the same books
        // again.
        return httpGet(http,
                       "/index.php?s=Home/Json/doBuy&username=demo&bookid=" + QByteArray::number(1 + i % 160))
                   .status == 200;
    });

    constexpr int kClients = 8;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> clients;
    // Client c makes calls c, c+8, c+16 and so on, so the 8 clients together make each of the
    // requests calls exactly once.
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int i = c; i < requests; i += kClients)
                soapList(i);
        });
    for (auto &client : clients)
        client.join();
    // The wall time is divided by all requests, so list / parallel is the speed-up. A result of
    // 1.5 ms here against 6 ms for one client gives 4.00.
    const double parallel = double(timer.nsecsElapsed()) / 1e6 / requests;

    std::printf("aurelo-server, %d requests each, new connection per request\n", requests);
    std::printf("  static file (baseline)   %7.3f ms/request\n", file);
    std::printf("  SOAP GetList             %7.3f ms/request  ratio %.2f\n", list, list / file);
    std::printf("  JSON doSearch            %7.3f ms/request  ratio %.2f\n", search, search / file);
    std::printf("  JSON doBuy               %7.3f ms/request  ratio %.2f\n", buy, buy / file);
    std::printf("  SOAP GetList, %d clients %7.3f ms/request  speed-up %.2f over one client\n", kClients,
                parallel, list / parallel);
    // The exit code also depends on how the server process ended.
    return server.stop() == 0 ? 0 : 1;
}
