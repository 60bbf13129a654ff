#include "SoapService.h"

#include "Payloads.h"
#include "RequestLog.h"
#include "SoapNamespaces.h"
#include "Store.h"
#include "soapH.h"

#include <QXmlStreamReader>

#include <openssl/ssl.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

std::string s_newestVersion, s_updateArchive; // set once before serving

constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr int kReadTimeoutMs = 30000;
constexpr const char *kEnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";

// One connection's state: the store, and the request read ahead of gSOAP, which gSOAP then
// reads back through replay().
struct Connection
{
    Store *store = nullptr;
    std::string request;
    size_t offset = 0;
};

Store &storeOf(struct soap *soap)
{
    return *static_cast<Connection *>(soap->user)->store;
}

size_t replay(struct soap *soap, char *buffer, size_t length)
{
    auto *connection = static_cast<Connection *>(soap->user);
    const size_t count = std::min(length, connection->request.size() - connection->offset);
    std::memcpy(buffer, connection->request.data() + connection->offset, count);
    connection->offset += count;
    return count; // 0 at the end: the request has been read whole
}

// Waits for data in short slices, so that a client that connects and sends nothing does not
// hold up stopping the service. Over TLS the bytes come through the connection's TLS layer.
bool readSome(struct soap *connection, std::string *into, const std::atomic<bool> &stopping)
{
    constexpr int kSliceMs = 100;
    const int socket = connection->socket;
    SSL *tls = connection->ssl;
    char chunk[16384];
    if (tls && SSL_pending(tls) > 0) {
        const int count = SSL_read(tls, chunk, sizeof chunk);
        if (count <= 0)
            return false;
        into->append(chunk, static_cast<size_t>(count));
        return true;
    }
    pollfd ready{socket, POLLIN, 0};
    int waited = 0;
    int got;
    while ((got = poll(&ready, 1, kSliceMs)) == 0) {
        waited += kSliceMs;
        if (stopping || waited >= kReadTimeoutMs)
            return false;
    }
    if (got < 0)
        return false;
    if (tls) {
        const int count = SSL_read(tls, chunk, sizeof chunk);
        if (count <= 0)
            return SSL_get_error(tls, count) == SSL_ERROR_WANT_READ; // a record not yet whole
        into->append(chunk, static_cast<size_t>(count));
        return true;
    }
    const ssize_t count = recv(socket, chunk, sizeof chunk, 0);
    if (count <= 0)
        return false;
    into->append(chunk, static_cast<size_t>(count));
    return true;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void sendPlain(struct soap *connection, const char *status, bool final = true)
{
    const std::string reply = std::string("HTTP/1.1 ") + status +
                              (final ? "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" : "\r\n\r\n");
    if (connection->ssl)
        SSL_write(connection->ssl, reply.data(), static_cast<int>(reply.size()));
    else
        send(connection->socket, reply.data(), reply.size(), MSG_NOSIGNAL);
}

enum class ReadResult
{
    Ok,
    Closed,
    TooLarge,
    NoLength
};

// Reads one HTTP request (header and a body of Content-Length bytes) from the socket.
ReadResult readRequest(struct soap *socket, size_t maxBody, const std::atomic<bool> &stopping, std::string *request,
                       size_t *bodyStart)
{
    size_t headerEnd;
    while ((headerEnd = request->find("\r\n\r\n")) == std::string::npos) {
        if (request->size() > kMaxHeaderBytes)
            return ReadResult::TooLarge;
        if (!readSome(socket, request, stopping))
            return ReadResult::Closed;
    }
    *bodyStart = headerEnd + 4;
    const std::string header = lowerCase(request->substr(0, headerEnd));
    if (header.find("\r\ntransfer-encoding:") != std::string::npos)
        return ReadResult::NoLength; // only bodies of a declared length are taken
    size_t length = 0;
    const size_t field = header.find("\r\ncontent-length:");
    if (field != std::string::npos) {
        const unsigned long long declared = std::strtoull(header.c_str() + field + 17, nullptr, 10);
        if (declared > maxBody)
            return ReadResult::TooLarge;
        length = static_cast<size_t>(declared);
    }
    // A client that waits for leave to send its body gets it; the header line is dropped so
    // that gSOAP does not answer it a second time.
    const size_t expect = header.find("\r\nexpect:");
    if (expect != std::string::npos && request->size() < *bodyStart + length) {
        const size_t lineEnd = std::min(header.find("\r\n", expect + 2), header.size());
        if (header.compare(expect, lineEnd - expect, "\r\nexpect: 100-continue") == 0 ||
            header.compare(expect, lineEnd - expect, "\r\nexpect:100-continue") == 0) {
            request->erase(expect, lineEnd - expect);
            *bodyStart -= lineEnd - expect;
            sendPlain(socket, "100 Continue", false);
        }
    }
    while (request->size() < *bodyStart + length) {
        if (!readSome(socket, request, stopping))
            return ReadResult::Closed;
    }
    request->resize(*bodyStart + length);
    return ReadResult::Ok;
}

// The service namespace of the catalogue operations, as the namespace table names it.
const char *serviceNamespace()
{
    for (const Namespace *entry = catalogueNamespaces(); entry->id; ++entry) {
        if (std::strcmp(entry->id, "ns1") == 0)
            return entry->ns;
    }
    return "";
}

enum class Body
{
    Envelope,    // a SOAP 1.2 envelope whose operation is in the service namespace
    NotEnvelope, // not XML, a document type declaration, or another root
    OtherAction  // an envelope, but its operation element is foreign to the service
};

// A request body is accepted when it is well-formed XML without a document type declaration
// (no entity tricks) whose root is a SOAP 1.2 Envelope, and whose Body's first element is in
// the service namespace.
Body classifyBody(const char *data, size_t size)
{
    QXmlStreamReader reader(QByteArray::fromRawData(data, static_cast<int>(size)));
    int depth = 0;
    bool inBody = false;
    bool operationSeen = false;
    bool operationOurs = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return Body::NotEnvelope;
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 1 && (reader.name() != QLatin1String("Envelope") ||
                           reader.namespaceUri() != QLatin1String(kEnvelopeNs)))
            return Body::NotEnvelope;
        if (depth == 2)
            inBody = reader.name() == QLatin1String("Body") && reader.namespaceUri() == QLatin1String(kEnvelopeNs);
        if (depth == 3 && inBody && !operationSeen) {
            operationSeen = true;
            operationOurs = reader.namespaceUri() == QLatin1String(serviceNamespace());
        }
    }
    if (depth != 0 || reader.hasError())
        return Body::NotEnvelope;
    return operationOurs ? Body::Envelope : Body::OtherAction;
}

// The local name of the operation element of an envelope, for the request log.
std::string operationOf(const char *data, size_t size)
{
    QXmlStreamReader reader(QByteArray::fromRawData(data, static_cast<int>(size)));
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token == QXmlStreamReader::StartElement && ++depth == 3)
            return reader.name().toString().toStdString();
    }
    return "?";
}

// What the service's web server says before any SOAP is read: the service lives at one
// address, and takes SOAP 1.2 only. Empty when the request may go on.
const char *refusal(const std::string &request, size_t bodyStart)
{
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const size_t space = line.find(' ');
    const std::string method = line.substr(0, space);
    std::string target = space == std::string::npos ? std::string() : line.substr(space + 1);
    target = target.substr(0, target.find(' '));
    const std::string path = target.substr(0, target.find('?'));
    if (lowerCase(path) != "/aureloserviceandroid.asmx")
        return "404 Not Found";
    if (method != "POST")
        return "405 Method Not Allowed";
    const std::string header = lowerCase(request.substr(0, bodyStart));
    const size_t field = header.find("\r\ncontent-type:");
    if (field == std::string::npos)
        return "415 Unsupported Media Type";
    size_t value = field + 15;
    while (value < header.size() && header[value] == ' ')
        ++value;
    if (header.compare(value, 20, "application/soap+xml") != 0)
        return "415 Unsupported Media Type";
    return nullptr;
}

std::string text(const char *value)
{
    return value ? std::string(value) : std::string();
}

char *copy(struct soap *soap, const std::string &value)
{
    return soap_strdup(soap, value.c_str());
}

} // namespace

void SoapService::setNewestVersion(const std::string &version, const std::string &archive)
{
    s_newestVersion = version;
    s_updateArchive = archive;
}

SoapService::SoapService(Store &store) : m_store(store) {}

SoapService::~SoapService()
{
    stop();
    if (m_master) {
        soap_destroy(m_master);
        soap_end(m_master);
        soap_free(m_master);
    }
}

void SoapService::useTls(const std::string &certFile, const std::string &keyFile)
{
    m_certFile = certFile;
    m_keyFile = keyFile;
}

bool SoapService::listen(const std::string &host, int port, std::string *error)
{
    m_master = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(m_master, catalogueNamespaces());
    if (!m_certFile.empty()) {
        // The certificate chain and the key come as two files; the runtime's own loader
        // takes them as one, so they are put into its TLS context directly.
        if (soap_ssl_server_context(m_master, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr) != SOAP_OK ||
            SSL_CTX_use_certificate_chain_file(m_master->ctx, m_certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_master->ctx, m_keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(m_master->ctx) != 1) {
            if (error)
                *error = "cannot use the certificate " + m_certFile + " with the key " + m_keyFile;
            return false;
        }
    }
    m_master->bind_flags = SO_REUSEADDR;
    m_master->accept_timeout = -200000; // 200 ms, so that stop() is noticed promptly
    if (!soap_valid_socket(soap_bind(m_master, host.c_str(), port, 64))) {
        if (error) {
            char buffer[512] = {0};
            soap_sprint_fault(m_master, buffer, sizeof buffer);
            *error = buffer;
        }
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(m_master->master, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            m_port = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            m_port = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    return true;
}

void SoapService::start()
{
    m_acceptThread = std::thread(&SoapService::acceptLoop, this);
}

void SoapService::stop()
{
    m_stopping = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_active == 0; });
}

void SoapService::acceptLoop()
{
    while (!m_stopping) {
        if (!soap_valid_socket(soap_accept(m_master))) {
            // A time-out (no error number) or a failed accept: look at the stop flag again,
            // after a short pause when accepting itself fails (out of descriptors, say).
            if (m_master->errnum)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_idle.wait(lock, [this] { return m_active < kMaxConnections; });
            ++m_active;
        }
        struct soap *connection = soap_copy(m_master);
        if (!connection) {
            soap_force_closesock(m_master);
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_active;
            m_idle.notify_all();
            continue;
        }
        connection->recv_timeout = 30;
        connection->send_timeout = 30;
        connection->recv_maxlength = kMaxRequestBytes;
        std::thread(&SoapService::serve, this, connection).detach();
    }
}

void SoapService::serve(struct soap *connection)
{
    // The request is read here first, so that its size is bounded and a body that is not a
    // SOAP envelope is answered with a Fault at once; gSOAP then reads it from memory. One
    // request per connection.
    Connection state;
    state.store = &m_store;
    connection->user = &state;
    connection->keep_alive = 0;
    size_t bodyStart = 0;
    // Over TLS nothing is read before the handshake has succeeded.
    const bool handshaken = m_certFile.empty() || soap_ssl_accept(connection) == SOAP_OK;
    switch (!handshaken ? ReadResult::Closed : readRequest(connection, kMaxRequestBytes, m_stopping, &state.request, &bodyStart)) {
    case ReadResult::Closed:
        break;
    case ReadResult::TooLarge:
        sendPlain(connection, "413 Payload Too Large");
        break;
    case ReadResult::NoLength:
        sendPlain(connection, "411 Length Required");
        break;
    case ReadResult::Ok: {
        if (const char *status = refusal(state.request, bodyStart)) {
            sendPlain(connection, status);
            break;
        }
        const Body body = classifyBody(state.request.data() + bodyStart, state.request.size() - bodyStart);
        if (body != Body::Envelope) {
            soap_begin(connection);
            soap_set_version(connection, 2);
            connection->keep_alive = 0;
            soap_sender_fault(connection,
                              body == Body::NotEnvelope
                                  ? "Malformed request: the body is not a SOAP 1.2 envelope"
                                  : "Unable to handle request without a valid action parameter. Please supply a "
                                    "valid soap action.",
                              nullptr);
            soap_send_fault(connection);
            break;
        }
        connection->frecv = replay;
        logRequest("soap", operationOf(state.request.data() + bodyStart, state.request.size() - bodyStart));
        soap_serve(connection); // answers a Fault itself for unknown operations or bad values
        break;
    }
    }
    soap_closesock(connection);
    soap_destroy(connection);
    soap_end(connection);
    soap_free(connection);
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_active;
    m_idle.notify_all();
}

// The service operations. Each one answers from the store; a page or id that matches
// nothing gives a payload with an empty root element.

int ns1__GetClassList(struct soap *soap, struct ns1__GetClassListResponse *response)
{
    response->ns1__GetClassListResult = copy(soap, Payloads::classList(storeOf(soap).classes()));
    return SOAP_OK;
}

int ns1__GetList(struct soap *soap, int classIndex, int pageIndex, int orderType,
                 struct ns1__GetListResponse *response)
{
    response->ns1__GetListResult =
        copy(soap, Payloads::bookList(storeOf(soap).bookList(classIndex, pageIndex, orderType)));
    return SOAP_OK;
}

namespace {
char *rankingPage(struct soap *soap, Store::Ranking kind, int pageIndex)
{
    return copy(soap, Payloads::bookList(storeOf(soap).ranking(kind, pageIndex)));
}
} // namespace

int ns1__GetNewest(struct soap *soap, int pageIndex, struct ns1__GetNewestResponse *response)
{
    response->ns1__GetNewestResult = rankingPage(soap, Store::Ranking::Newest, pageIndex);
    return SOAP_OK;
}

int ns1__GetHottest(struct soap *soap, int pageIndex, struct ns1__GetHottestResponse *response)
{
    response->ns1__GetHottestResult = rankingPage(soap, Store::Ranking::Hottest, pageIndex);
    return SOAP_OK;
}

int ns1__GetCommentMost(struct soap *soap, int pageIndex, struct ns1__GetCommentMostResponse *response)
{
    response->ns1__GetCommentMostResult = rankingPage(soap, Store::Ranking::CommentMost, pageIndex);
    return SOAP_OK;
}

int ns1__GetRecommend(struct soap *soap, int pageIndex, struct ns1__GetRecommendResponse *response)
{
    response->ns1__GetRecommendResult = rankingPage(soap, Store::Ranking::Recommend, pageIndex);
    return SOAP_OK;
}

int ns1__GetRate(struct soap *soap, int pageIndex, struct ns1__GetRateResponse *response)
{
    response->ns1__GetRateResult = rankingPage(soap, Store::Ranking::Rate, pageIndex);
    return SOAP_OK;
}

int ns1__GetAlbum(struct soap *soap, char *id, struct ns1__GetAlbumResponse *response)
{
    response->ns1__GetAlbumResult = copy(soap, Payloads::album(storeOf(soap).album(text(id))));
    return SOAP_OK;
}

int ns1__HelloWorld(struct soap *soap, struct ns1__HelloWorldResponse *response)
{
    response->ns1__HelloWorldResult = copy(soap, "Hello World");
    return SOAP_OK;
}

int ns1__GetServerDate(struct soap *, struct ns1__GetServerDateResponse *response)
{
    response->ns1__GetServerDateResult = std::time(nullptr);
    return SOAP_OK;
}

int ns1__AddSuggest(struct soap *soap, char *info, char *contact, struct ns1__AddSuggestResponse *response)
{
    const std::string infoText = text(info);
    const bool ok = !infoText.empty();
    if (ok)
        storeOf(soap).addSuggestion(infoText, text(contact));
    response->ns1__AddSuggestResult = copy(soap, Payloads::status(ok, ok ? "感谢您的建议" : "内容不能为空"));
    return SOAP_OK;
}

int ns1__GetSearch(struct soap *soap, char *key, int pageIndex, struct ns1__GetSearchResponse *response)
{
    response->ns1__GetSearchResult =
        copy(soap, Payloads::bookList(storeOf(soap).search(text(key), pageIndex, Store::kPageSize)));
    return SOAP_OK;
}

int ns1__GetComment(struct soap *soap, char *id, struct ns1__GetCommentResponse *response)
{
    response->ns1__GetCommentResult =
        copy(soap, Payloads::comments(storeOf(soap).comments(text(id), 0, 100)));
    return SOAP_OK;
}

int ns1__AddComment(struct soap *soap, char *id, char *comment, struct ns1__AddCommentResponse *response)
{
    const std::string content = text(comment);
    const bool ok = !content.empty() && storeOf(soap).addComment(text(id), "游客", content);
    response->ns1__AddCommentResult = copy(soap, Payloads::status(ok, ok ? "评论成功" : "评论失败"));
    return SOAP_OK;
}

int ns1__GetNewestVersion(struct soap *soap, struct ns1__GetNewestVersionResponse *response)
{
    response->ns1__GetNewestVersionResult =
        copy(soap, Payloads::newestVersion(s_newestVersion, s_updateArchive));
    return SOAP_OK;
}

int ns1__GetSearchTag(struct soap *soap, struct ns1__GetSearchTagResponse *response)
{
    response->ns1__GetSearchTagResult = copy(soap, Payloads::tags(storeOf(soap).searchTags()));
    return SOAP_OK;
}

int ns1__GetNotify(struct soap *soap, struct ns1__GetNotifyResponse *response)
{
    response->ns1__GetNotifyResult = copy(soap, Payloads::notices({"欢迎使用Aurelo听书"}));
    return SOAP_OK;
}
