#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class Store;

// The service's web site: the JSON API under "/index.php?s=Home/Json/<action>", the account
// pages (registration, top-up, head picture), the advertisement list, chapter audio, update
// files and every other file below the content folder.
class WebSite
{
public:
    static constexpr size_t kMaxRequestBytes = 1 << 20; // larger bodies are refused (413)

    struct Options
    {
        std::string contentDir;    // served files; nothing outside it is reachable
        std::string updateVersion; // first line of update/version.txt
        std::string updateArchive; // second line: archive name below update/
        std::string certFile;      // with keyFile: served over TLS (PEM files)
        std::string keyFile;
    };

    WebSite(Store &store, Options options);
    ~WebSite();

    bool listen(const std::string &host, int port, std::string *error); // false also for unusable TLS files
    int port() const { return m_port; }
    void start();
    void stop();

private:
    void routes();
    void api(const httplib::Request &request, httplib::Response &response);
    void headPicture(const httplib::Request &request, httplib::Response &response);
    void registration(const httplib::Request &request, httplib::Response &response);
    void topUp(const httplib::Request &request, httplib::Response &response);
    void adList(const httplib::Request &request, httplib::Response &response);
    void versionFile(const httplib::Request &request, httplib::Response &response);
    void staticFile(const httplib::Request &request, httplib::Response &response);
    bool sendFile(const std::string &relativePath, httplib::Response &response);

    Store &m_store;
    Options m_options;
    std::string m_root; // canonical content folder
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listening{true}; // until the listening loop has returned
    int m_port = 0;
};
