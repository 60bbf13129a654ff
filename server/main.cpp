// aurelo-server: the local stand-in for the audiobook service's remote parties.
//
//   aurelo-server [--http-port N] [--soap-port N] [--data DIR] [--small]
//                 [--public-base URL] [--update-version TEXT]
//                 [--tls-cert FILE --tls-key FILE] [--request-log FILE]
//
// With a certificate and its key both ports speak TLS, and the public addresses start with
// "https://". The request log gets one line per request (party and action or path).
//
// Listens on 127.0.0.1 only (port 0 picks a free port), creates the sample catalogue in DIR
// when it holds none, prints "aurelo-server ready http=<port> soap=<port>" once both ports
// listen, and stops cleanly on SIGINT or SIGTERM.

#include "Globals.h"
#include "SampleCatalogue.h"
#include "RequestLog.h"
#include "SoapService.h"
#include "Store.h"
#include "WebSite.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

constexpr const char *kHost = "127.0.0.1";

struct Options
{
    int httpPort = 8080;
    int soapPort = 8002;
    std::string dataDir = ".run/server-data";
    std::string publicBase;
    std::string updateVersion;
    std::string tlsCert, tlsKey, requestLog;
    bool small = false;
};

void usage()
{
    std::fprintf(stderr, "usage: aurelo-server [--http-port N] [--soap-port N] [--data DIR] [--small] "
                         "[--public-base URL] [--update-version TEXT] [--tls-cert FILE --tls-key FILE] "
                         "[--request-log FILE]\n");
}

bool parsePort(const char *text, int *port)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535)
        return false;
    *port = static_cast<int>(value);
    return true;
}

bool parse(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--small") {
            options->small = true;
        } else if (arg == "--http-port" && hasValue) {
            if (!parsePort(argv[++i], &options->httpPort))
                return false;
        } else if (arg == "--soap-port" && hasValue) {
            if (!parsePort(argv[++i], &options->soapPort))
                return false;
        } else if (arg == "--data" && hasValue) {
            options->dataDir = argv[++i];
        } else if (arg == "--public-base" && hasValue) {
            options->publicBase = argv[++i];
        } else if (arg == "--update-version" && hasValue) {
            options->updateVersion = argv[++i];
        } else if (arg == "--tls-cert" && hasValue) {
            options->tlsCert = argv[++i];
        } else if (arg == "--tls-key" && hasValue) {
            options->tlsKey = argv[++i];
        } else if (arg == "--request-log" && hasValue) {
            options->requestLog = argv[++i];
        } else {
            return false;
        }
    }
    return options->tlsCert.empty() == options->tlsKey.empty();
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, &options)) {
        usage();
        return 2;
    }
    if (options.updateVersion.empty())
        options.updateVersion = g_version.toStdString();

    // Termination signals are taken by sigwait below; every thread started later inherits
    // the blocked mask, so none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    if (!SampleCatalogue::ensure(options.dataDir, options.small, &error)) {
        std::fprintf(stderr, "aurelo-server: cannot create the sample catalogue: %s\n", error.c_str());
        return 1;
    }
    Store store;
    if (!store.open(options.dataDir + "/" + SampleCatalogue::kDatabaseFile, &error)) {
        std::fprintf(stderr, "aurelo-server: cannot open the database: %s\n", error.c_str());
        return 1;
    }

    if (!options.requestLog.empty() && !RequestLog::open(options.requestLog)) {
        std::fprintf(stderr, "aurelo-server: cannot open the request log %s\n", options.requestLog.c_str());
        return 1;
    }
    SoapService::setNewestVersion(options.updateVersion, SampleCatalogue::kUpdateArchive);
    SoapService soap(store);
    const bool tls = !options.tlsCert.empty();
    if (tls)
        soap.useTls(options.tlsCert, options.tlsKey);
    WebSite site(store, {options.dataDir + "/" + SampleCatalogue::kContentDir, options.updateVersion,
                         SampleCatalogue::kUpdateArchive, options.tlsCert, options.tlsKey});
    if (!site.listen(kHost, options.httpPort, &error) || !soap.listen(kHost, options.soapPort, &error)) {
        std::fprintf(stderr, "aurelo-server: %s\n", error.c_str());
        return 1;
    }
    store.setPublicBase(options.publicBase.empty()
                            ? (tls ? "https://" : "http://") + std::string(kHost) + ":" + std::to_string(site.port())
                            : options.publicBase);
    site.start();
    soap.start();
    std::printf("aurelo-server ready http=%d soap=%d\n", site.port(), soap.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "aurelo-server: %s, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    site.stop();
    soap.stop();
    return 0;
}
