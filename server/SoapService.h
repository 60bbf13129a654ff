#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

struct soap;
class Store;

// The catalogue SOAP 1.2 service. An accept loop on its own thread hands every connection
// to a worker thread with its own copy of the gSOAP context; the operations read the store.
class SoapService
{
public:
    static constexpr size_t kMaxRequestBytes = 1 << 20; // larger bodies are refused
    static constexpr int kMaxConnections = 64;

    explicit SoapService(Store &store);
    ~SoapService();

    // What GetNewestVersion reports: the current release and its update archive.
    static void setNewestVersion(const std::string &version, const std::string &archive);

    // Serves TLS with this certificate (chain) and key, both PEM files; before listen().
    void useTls(const std::string &certFile, const std::string &keyFile);
    bool listen(const std::string &host, int port, std::string *error);
    int port() const { return m_port; }
    void start();
    void stop(); // stops accepting and waits for the running requests

private:
    void acceptLoop();
    void serve(struct soap *copy);

    Store &m_store;
    struct soap *m_master = nullptr;
    int m_port = 0;
    std::string m_certFile, m_keyFile;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_active = 0;
};
