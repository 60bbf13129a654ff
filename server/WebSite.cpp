/*
 * Serves the web side of the service over cpp-httplib, as plain HTTP or as TLS when a certificate
 * is given. The constructor builds the server and registers every route through routes(); listen()
 * binds a port, start() runs the listening loop on its own thread, and stop() (also run by the
 * destructor) ends it. Requests reach api, registration, topUp, adList, versionFile or staticFile.
 * Each reads its parameters, asks the shared Store, and answers with JSON, a small HTML page, or a
 * file under the content folder through sendFile. POST bodies are read by readForm before the
 * handler runs.
 */
#include "WebSite.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "RequestLog.h"
#include "Store.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A comment may be long (a review of several thousand Chinese characters); the bound is
// in characters, not bytes.
constexpr size_t kMaxCommentCharacters = 20000;

// Counts the bytes that do not have the form 10xxxxxx, which is the number of UTF-8 code points;
// for example "中a" is 3 + 1 bytes and counts as 2.
size_t utf8Characters(const std::string &text)
{
    size_t count = 0;
    for (const unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// A decimal parameter clamped into [low, high]; text that is no number reads as 0 (then
// clamped). Never overflows, whatever the text.
int64_t boundedNumber(const std::string &text, int64_t low, int64_t high)
{
    // strtoll saturates at LLONG_MIN or LLONG_MAX on overflow, so the clamp below still gives the
    // nearest bound; for example "abc" in [1, 10000] reads as 0 and comes out as 1.
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        value = 0;
    return std::clamp<int64_t>(value, low, high);
}

// Prefix of the "s" parameter that selects a JSON action; the action name is what follows it.
constexpr const char *kApiPrefix = "Home/Json/";
// Listening beans given to each newly registered account, also shown on the success page.
constexpr int kNewAccountBalance = 100;

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// An absent parameter and an empty one both come back as the empty string, so handlers cannot tell
// them apart.
std::string param(const httplib::Request &request, const char *name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// Reads a POST body into `out`: the body itself, and its fields as parameters for url-encoded
// and multipart forms (files are ignored). False when the body could not be read.
bool readForm(const httplib::Request &request, const httplib::ContentReader &reader, httplib::Request *out)
{
    // Multipart fields arrive as a header callback followed by any number of data chunks, so the
    // current field's name and file flag are kept between the two callbacks.
    if (request.is_multipart_form_data()) {
        std::string name;
        bool isFile = false;
        return reader(
            [&](const httplib::MultipartFormData &field) {
                name = field.name;
                isFile = !field.filename.empty();
                // The field is first added empty; params is a multimap, so a repeated name adds
                // another entry instead of replacing the first.
                if (!isFile)
                    out->params.emplace(name, std::string());
                return true;
            },
            [&](const char *data, size_t length) {
                if (!isFile)
                    std::prev(out->params.upper_bound(name))->second.append(data, length);
                return true;
            });
    }
    std::string body;
    // Any other body is collected whole; the payload limit set in routes() bounds how much the
    // reader delivers.
    if (!reader([&](const char *data, size_t length) {
            body.append(data, length);
            return true;
        }))
        return false;
    // Only a Content-Type that starts with the url-encoded type has its fields parsed into params;
    // other bodies are kept only as the raw body.
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        httplib::detail::parse_query_text(body, out->params);
    out->body = std::move(body);
    return true;
}

void sendJson(httplib::Response &response, const QJsonObject &object)
{
    // Compact, so that the text ends with its closing brace and nothing after it.
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    response.set_content(body.constData(), static_cast<size_t>(body.size()),
                         "application/json; charset=utf-8");
}

QJsonObject failure(const char *info)
{
    return QJsonObject{{"status", "false"}, {"info", QString::fromUtf8(info)}};
}

QJsonObject success()
{
    return QJsonObject{{"status", "true"}};
}

// JSON numbers are doubles, so ids and balances are exact up to 2^53.
QJsonValue number(int64_t value)
{
    return QJsonValue(static_cast<double>(value));
}

// Splits on '/' and drops empty and "." segments, keeping a trailing slash; "/./audio/1/2.mp3"
// becomes "/audio/1/2.mp3", "/a//b/" becomes "/a/b/", and "" or "/" becomes "/". ".." segments are
// kept, and sendFile's check decides whether the result stays inside the content folder.
std::string withoutDotSegments(const std::string &path)
{
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".")
            out += "/" + segment;
        start = end + 1;
    }
    // The result is never empty, which lets staticFile read path.back() without a check.
    if (out.empty() || (path.size() > 1 && path.back() == '/'))
        out += "/";
    return out;
}

// Escapes the four characters <, >, & and "; every other byte, including multi-byte UTF-8, is
// copied unchanged.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The title is escaped here but the body is inserted as given, so callers must escape any user
// text they put in the body.
void sendPage(httplib::Response &response, const std::string &title, const std::string &body)
{
    response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                             "</title></head><body><h1>" + htmlEscape(title) + "</h1>" + body +
                             "</body></html>",
                         "text/html; charset=utf-8");
}

std::string contentType(const fs::path &path)
{
    // The lookup is exact and case-sensitive, so ".PNG" or a file without an extension is served
    // as application/octet-stream.
    static const std::map<std::string, std::string> types = {{".png", "image/png"},
                                                             {".jpg", "image/jpeg"},
                                                             {".gif", "image/gif"},
                                                             {".mp3", "audio/mpeg"},
                                                             {".txt", "text/plain; charset=utf-8"},
                                                             {".html", "text/html; charset=utf-8"},
                                                             {".zip", "application/zip"},
                                                             {".json", "application/json"}};
    const auto found = types.find(path.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

// The key names differ between actions, so the caller passes the names used for the id and the
// image.
QJsonArray bookArray(const std::vector<Store::BookSummary> &books, const char *idKey, const char *imageKey)
{
    QJsonArray list;
    for (const auto &book : books)
        list.append(QJsonObject{{idKey, number(book.id)},
                                {"title", q(book.title)},
                                {"score", q(book.score)},
                                {imageKey, q(book.image)}});
    return list;
}

// The reply to spending listening beans: the balance after it, or why nothing was spent.
// A repeated spend is answered as done; the caller says otherwise where it must.
QJsonObject spendReply(Store::Spend outcome, int balance, const char *noItem)
{
    // Done and AlreadyDone both fall through to the success reply below; every other outcome
    // returns a failure with its own message.
    switch (outcome) {
    case Store::Spend::Done:
    case Store::Spend::AlreadyDone:
        break;
    case Store::Spend::LowBalance:
        return failure("听豆不足，请先充值");
    case Store::Spend::NoUser:
        return failure("请先登陆");
    case Store::Spend::NoItem:
        return failure(noItem);
    }
    QJsonObject reply = success();
    // The balance is sent under the key "deruvo", the same key getDD uses.
    reply["deruvo"] = number(balance);
    return reply;
}

} // namespace

WebSite::WebSite(Store &store, Options options)
    : m_store(store), m_options(std::move(options))
{
    // An empty certFile gives a plain HTTP server. Otherwise the TLS server is built from the PEM
    // files, and listen() reports files it cannot use through is_valid().
    if (m_options.certFile.empty())
        m_server = std::make_unique<httplib::Server>();
    else
        m_server = std::make_unique<httplib::SSLServer>(m_options.certFile.c_str(), m_options.keyFile.c_str());
    std::error_code ec;
    // Content root is resolved once, so sendFile can compare every resolved request path against
    // it by string prefix.
    m_root = fs::weakly_canonical(fs::absolute(m_options.contentDir), ec).string();
    routes();
}

WebSite::~WebSite()
{
    stop();
}

bool WebSite::listen(const std::string &host, int port, std::string *error)
{
    if (!m_server->is_valid()) {
        if (error)
            *error = "cannot use the certificate " + m_options.certFile + " with the key " + m_options.keyFile;
        return false;
    }
    // With port 0 the system picks a free port, which bind_to_any_port returns and which is stored
    // as m_port. A result of 0 or less means the bind failed.
    const bool bound = port == 0 ? (m_port = m_server->bind_to_any_port(host.c_str())) > 0
                                 : m_server->bind_to_port(host.c_str(), port);
    if (port != 0 && bound)
        m_port = port;
    if (!bound && error)
        *error = "cannot listen on " + host + ":" + std::to_string(port);
    return bound;
}

// Must follow a successful listen(), because listen_after_bind only runs the accept loop on the
// socket listen() already bound.
void WebSite::start()
{
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        // Cleared only after the loop returns, which is what ends stop()'s retry loop.
        m_listening = false;
    });
}

void WebSite::stop()
{
    // A site that was never started, or has already been stopped and joined, has no joinable
    // thread, so stop() and the destructor can both call this.
    if (!m_thread.joinable())
        return;
    // A stop that comes before the server has begun listening does nothing, so it is
    // repeated until the listening loop has ended.
    while (m_listening) {
        m_server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_thread.join();
}

void WebSite::routes()
{
    httplib::Server &server = *m_server;
    // Adapts a member function of this class to the library's handler type, so each route below
    // names only the method.
    const auto handler = [this](void (WebSite::*method)(const httplib::Request &, httplib::Response &)) {
        return httplib::Server::Handler(
            [this, method](const httplib::Request &request, httplib::Response &response) {
                (this->*method)(request, response);
            });
    };
    // The HTTP library refuses url-encoded form bodies above a few kilobytes, a limit fixed
    // when the library was built; form bodies are therefore read here, up to the site's own
    // limit, and their fields added to the request's parameters.
    const auto formHandler = [this](void (WebSite::*method)(const httplib::Request &, httplib::Response &)) {
        return httplib::Server::HandlerWithContentReader(
            [this, method](const httplib::Request &request, httplib::Response &response,
                           const httplib::ContentReader &reader) {
                // The request is copied because the library gives it as const, and the form fields
                // must be added to its params before the method sees them.
                httplib::Request withForm = request;
                if (!readForm(request, reader, &withForm))
                    return; // the library has set the status (413 or 400)
                (this->*method)(withForm, response);
            });
    };
    // Requests are handled on a pool of 24 threads, so the handlers and the Store may run
    // concurrently.
    server.new_task_queue = [] { return new httplib::ThreadPool(24); };
    server.set_payload_max_length(kMaxRequestBytes);
    server.set_keep_alive_timeout(2);
    server.set_idle_interval(0, 100000); // the listening loop looks at its stop flag this often
    server.set_read_timeout(30);
    server.set_write_timeout(30);

    server.Get("/index.php", handler(&WebSite::api));
    server.Post("/index.php", formHandler(&WebSite::api));
    server.Get("/Login/reg", handler(&WebSite::registration));
    server.Post("/Login/reg", formHandler(&WebSite::registration));
    server.Get("/User/Pay/index", handler(&WebSite::topUp));
    server.Post("/User/Pay/index", formHandler(&WebSite::topUp));
    server.Get("/ggpic/ad.txt", handler(&WebSite::adList));
    server.Get("/update/version.txt", handler(&WebSite::versionFile));
    // Routes are tried in the order they are registered, so this catch-all for GET comes last and
    // only sees paths the routes above did not take.
    server.Get(".*", handler(&WebSite::staticFile));

    // One line per request in the request log: the API action, or the path; never values.
    server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        // For API calls only the action name after the prefix is logged; any other request logs
        // its method and path, so query values never reach the log.
        const std::string route = param(request, "s");
        logRequest("web", route.compare(0, std::char_traits<char>::length(kApiPrefix), kApiPrefix) == 0
                              ? route.substr(std::char_traits<char>::length(kApiPrefix))
                              : request.method + " " + request.path);
        // Unhandled lets routing go on to the registered handlers once the line has been logged.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        // Only error responses that no handler filled get a body, a short text such as "404\n";
        // JSON failures set by api are left as they are.
        if (response.body.empty())
            response.set_content(std::to_string(response.status) + "\n", "text/plain");
    });
}

// Returns false, so that callers can answer 404, when the path has a NUL byte, does not resolve,
// falls outside the content folder, or is not a readable regular file.
bool WebSite::sendFile(const std::string &relativePath, httplib::Response &response)
{
    if (relativePath.find('\0') != std::string::npos)
        return false;
    std::error_code ec;
    // relative_path() drops any leading '/', so "/x.png" is joined under the root and not read
    // from the file system root; weakly_canonical then resolves ".." and symbolic links of
    // existing parts.
    const fs::path resolved =
        fs::weakly_canonical(fs::path(m_root) / fs::path(relativePath).relative_path(), ec);
    if (ec)
        return false;
    const std::string text = resolved.string();
    // The resolved path must start with the root followed by '/'. With root "/srv/c",
    // "/srv/c/a.png" passes, while "/srv/c2/a.png" and "/srv/c" itself are refused.
    if (text.size() <= m_root.size() || text.compare(0, m_root.size(), m_root) != 0 ||
        text[m_root.size()] != '/')
        return false; // outside the content folder
    if (!fs::is_regular_file(resolved, ec))
        return false;
    // The whole file is read into memory and sent as the response body.
    std::ifstream file(resolved, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream data;
    data << file.rdbuf();
    response.set_content(data.str(), contentType(resolved).c_str());
    return true;
}

void WebSite::staticFile(const httplib::Request &request, httplib::Response &response)
{
    // Clients that join the site address and a "./" chapter address ask for "/./audio/...";
    // "." and empty segments are dropped before the path is looked at.
    const std::string path = withoutDotSegments(request.path);
    // The book id has at most 9 digits and the chapter index at most 6, so parseId and stoi below
    // cannot overflow.
    static const std::regex chapterPath(R"(/audio/(\d{1,9})/(\d{1,6})\.mp3)");
    std::smatch match;
    bool found;
    if (std::regex_match(path, match, chapterPath)) {
        // The Store maps the book and chapter index to a clip name, which is served from the clips
        // folder. An unknown chapter gives no clip and so a 404.
        const auto clip = m_store.chapterClip(Store::parseId(match[1]), std::stoi(match[2]));
        found = clip && sendFile("clips/" + *clip, response);
    } else {
        // A path ending in '/' serves that folder's index.html, so "/" serves the site's front
        // page.
        found = sendFile(path.back() == '/' ? path + "index.html" : path, response);
    }
    if (!found)
        response.status = 404;
}

void WebSite::adList(const httplib::Request &, httplib::Response &response)
{
    // position ^ image address ^ link, one advertisement a line
    const std::string base = m_store.publicBase();
    // Three fixed advertisements, main, mid and personal, each with an image below /ggpic/ and a
    // link to a site page, all built on the current public base.
    const std::string text = "main^" + base + "/ggpic/main.png^" + base + "/Login/reg\n" + "mid^" + base +
                             "/ggpic/mid.png^" + base + "/\n" + "personal^" + base + "/ggpic/personal.png^" +
                             base + "/User/Pay/index\n";
    response.set_content(text, "text/plain; charset=utf-8");
}

void WebSite::versionFile(const httplib::Request &, httplib::Response &response)
{
    // The archive name is the last line and carries no line terminator.
    response.set_content(m_options.updateVersion + "\n" + m_options.updateArchive,
                         "text/plain; charset=utf-8");
}

void WebSite::headPicture(const httplib::Request &request, httplib::Response &response)
{
    // parseId gives 0 for anything but a positive id of at most 9 digits, which is refused here
    // together with ids that name no user.
    const int64_t uid = Store::parseId(param(request, "uid"));
    if (uid == 0 || !m_store.userIdExists(uid)) {
        response.status = 404;
        return;
    }
    // A user without their own picture under avatar/ gets avatar/default.png, and a 404 only if
    // that is missing too.
    if (!sendFile("avatar/" + std::to_string(uid) + ".png", response) &&
        !sendFile("avatar/default.png", response))
        response.status = 404;
}

void WebSite::api(const httplib::Request &request, httplib::Response &response)
{
    // Head pictures are requested by the "g", "m" and "a" parameters, not by "s", so they are
    // checked before the action prefix.
    if (param(request, "g") == "Home" && param(request, "m") == "Login" && param(request, "a") == "thumb")
        return headPicture(request, response);

    const std::string route = param(request, "s");
    if (route.compare(0, std::char_traits<char>::length(kApiPrefix), kApiPrefix) != 0) {
        response.status = 404;
        return;
    }
    const std::string action = route.substr(std::char_traits<char>::length(kApiPrefix));
    const std::string username = param(request, "username");
    Store &store = m_store;

    // Each action below answers with JSON and returns; an action that matches none falls through
    // to the 404 at the end.
    if (action == "doLogin") {
        const auto user = store.login(username, param(request, "password"));
        if (!user)
            return sendJson(response, failure("用户名或密码错误"));
        QJsonObject reply = success();
        // The balance is sent as "jifen" and the level as "dengji".
        reply["user"] = QJsonObject{{"id", number(user->id)},
                                    {"username", q(user->username)},
                                    {"jifen", number(user->balance)},
                                    {"email", q(user->email)},
                                    {"createtime", number(user->createtime)},
                                    {"last_login", number(user->lastLogin)},
                                    {"dengji", q(user->level)}};
        return sendJson(response, reply);
    }
    if (action == "getDD") {
        const auto user = store.user(username);
        if (!user)
            return sendJson(response, failure("用户不存在"));
        QJsonObject reply = success();
        reply["deruvo"] = number(user->balance);
        return sendJson(response, reply);
    }
    if (action == "getPrice") {
        const auto price = store.price(param(request, "target_id"));
        if (!price)
            return sendJson(response, failure("没有这本书"));
        QJsonObject reply = success();
        reply["rs"] = number(*price);
        return sendJson(response, reply);
    }
    if (action == "doBuy") {
        int balance = 0;
        const Store::Spend outcome = store.buy(username, param(request, "bookid"), &balance);
        // A repeated purchase is answered as a failure here, although spendReply would report it
        // as done.
        if (outcome == Store::Spend::AlreadyDone) {
            QJsonObject reply = failure("您已经购买过这本书");
            reply["msg"] = QStringLiteral("已经购买");
            return sendJson(response, reply);
        }
        QJsonObject reply = spendReply(outcome, balance, "没有这本书");
        if (outcome == Store::Spend::Done)
            reply["msg"] = QStringLiteral("购买成功");
        return sendJson(response, reply);
    }
    if (action == "getComment") {
        // Any text, however long or negative, reads as a value within its range; the offset
        // is computed in 64 bits.
        const int64_t page = boundedNumber(param(request, "page"), 0, INT32_MAX);
        const int64_t no = boundedNumber(param(request, "no"), 1, 10000);
        // With page 0 and no 10, comments 0 to 9 are asked for; page 3 gives offset 30. The
        // largest offset, INT32_MAX × 10000, is about 2.1e13 and fits in 64 bits.
        const auto comments = store.comments(param(request, "bookid"), page * no, int(no));
        QJsonObject reply = success();
        if (comments.empty()) {
            // An empty result is sent as the string "null" and not as an empty array.
            reply["comment"] = QStringLiteral("null");
        } else {
            QJsonArray list;
            for (const auto &c : comments)
                list.append(QJsonObject{{"createtime", number(c.createtime)},
                                        {"username", q(c.username)},
                                        {"content", q(c.content)}});
            reply["comment"] = list;
        }
        return sendJson(response, reply);
    }
    if (action == "postComment") {
        const std::string content = param(request, "content");
        // An unknown username is refused before the content is checked.
        if (!store.user(username))
            return sendJson(response, failure("请先登陆"));
        // The limit is checked in code points, so 20000 Chinese characters (about 60000 bytes)
        // still pass.
        if (content.empty() || utf8Characters(content) > kMaxCommentCharacters)
            return sendJson(response, failure("评论内容不能为空或过长"));
        return sendJson(response, store.addComment(param(request, "target_id"), username, content)
                                      ? success()
                                      : failure("没有这本书"));
    }
    if (action == "getBuyHistory") {
        const auto bought = store.purchases(username);
        if (!bought)
            return sendJson(response, failure("用户不存在"));
        QJsonObject reply = success();
        reply["buyhistory"] = bookArray(*bought, "target_id", "thumb");
        return sendJson(response, reply);
    }
    if (action == "getMark") {
        const auto marked = store.favourites(username);
        if (!marked)
            return sendJson(response, failure("用户不存在"));
        QJsonArray list;
        for (int64_t id : *marked)
            list.append(QJsonObject{{"target_id", number(id)}});
        QJsonObject reply = success();
        reply["collection"] = list;
        return sendJson(response, reply);
    }
    if (action == "doMark") {
        // A bookid that parseId rejects is passed on as 0, and the Store decides whether that
        // succeeds.
        return sendJson(response, store.addFavourite(username, Store::parseId(param(request, "bookid")))
                                      ? success()
                                      : failure("收藏失败"));
    }
    if (action == "doSearch") {
        QJsonObject reply = success();
        // Search results always come as page 1 of up to 60 books.
        reply["list"] = bookArray(store.search(param(request, "q"), 1, 60), "id", "thumb");
        return sendJson(response, reply);
    }
    if (action == "doPressent") {
        int balance = 0;
        const Store::Spend outcome =
            store.sendPresent(username, param(request, "bookid"), param(request, "typeid"), &balance);
        return sendJson(response, spendReply(outcome, balance, "没有这个礼物或这本书"));
    }
    if (action == "getPressentList") {
        QJsonArray list;
        for (const auto &p : store.presents())
            list.append(QJsonObject{{"id", number(p.id)},
                                    {"name", q(p.name)},
                                    {"price", number(p.price)},
                                    {"thumb", q(p.thumb)}});
        QJsonObject reply = success();
        reply["list"] = list;
        return sendJson(response, reply);
    }
    if (action == "get_hot_cast") {
        QJsonArray list;
        // The 20 narrators come with the ids of their books, each wrapped in an object with an
        // "id" key.
        for (const auto &n : store.narrators(20)) {
            QJsonArray books;
            for (int64_t id : n.bookIds)
                books.append(QJsonObject{{"id", number(id)}});
            list.append(QJsonObject{{"username", q(n.name)}, {"book", books}});
        }
        QJsonObject reply = success();
        reply["list"] = list;
        return sendJson(response, reply);
    }
    response.status = 404;
    sendJson(response, failure("未知的请求"));
}

void WebSite::registration(const httplib::Request &request, httplib::Response &response)
{
    // POST registers the account from the form fields; any other method shows the form.
    if (request.method == "POST") {
        std::string why;
        const std::string username = param(request, "username");
        // On failure the Store fills `why`, which is escaped before it goes into the page.
        if (m_store.registerUser(username, param(request, "password"), param(request, "email"),
                                 kNewAccountBalance, &why))
            return sendPage(response, "注册成功",
                            "<p>欢迎，" + htmlEscape(username) + "！赠送" +
                                std::to_string(kNewAccountBalance) + "听豆。</p>");
        return sendPage(response, "注册失败",
                        "<p>" + htmlEscape(why) + "</p><p><a href=\"/Login/reg\">返回</a></p>");
    }
    sendPage(
        response, "注册新用户",
        "<form method=\"post\" action=\"/Login/reg\">"
        "<p>用户名：<input name=\"username\"></p><p>密码：<input name=\"password\" type=\"password\"></p>"
        "<p>邮箱：<input name=\"email\"></p><p><input type=\"submit\" value=\"立即注册\"></p></form>");
}

void WebSite::topUp(const httplib::Request &request, httplib::Response &response)
{
    if (request.method == "POST") {
        const std::string username = param(request, "username");
        // The amount is clamped into the int range before the Store sees it, so "99999999999"
        // becomes INT32_MAX; whether that amount is accepted is the Store's decision.
        const int amount = int(boundedNumber(param(request, "amount"), INT32_MIN, INT32_MAX));
        if (m_store.topUp(username, param(request, "password"), amount))
            return sendPage(response, "充值成功",
                            "<p>" + htmlEscape(username) + " 充值" + std::to_string(amount) + "听豆。</p>");
        return sendPage(response, "充值失败",
                        "<p>用户名、密码或数额不正确。</p><p><a href=\"/User/Pay/index\">返回</a></p>");
    }
    sendPage(
        response, "听豆充值",
        "<form method=\"post\" action=\"/User/Pay/index\">"
        "<p>用户名：<input name=\"username\"></p><p>密码：<input name=\"password\" type=\"password\"></p>"
        "<p>听豆：<input name=\"amount\" value=\"100\"></p><p><input type=\"submit\" "
        "value=\"充值\"></p></form>");
}
