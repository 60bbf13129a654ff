#include "AureloService.h"

#include "Globals.h"
#include "NetworkTrust.h"
#include "SoapHttpGuard.h"
#include "SoapNamespaces.h"

#include "soapH.h"

#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>

namespace {

std::atomic<int> s_connectTimeoutMs{15000};
std::atomic<int> s_ioTimeoutMs{30000};
std::atomic<int> s_deadlineMs{60000};

QString &defaultEndpoint()
{
    static QString url;
    return url;
}

using Clock = std::chrono::steady_clock;

// Watches the receiving side of one call: a server that trickles a byte now and then
// keeps every single read within its time-out, so the whole answer has a deadline of its
// own; an abandoned call stops at the next look. Installed as the runtime's receive hook.
struct CallGuard
{
    Clock::time_point deadline;
    const std::atomic<bool> *abandoned = nullptr;
    size_t (*receive)(soap *, char *, size_t) = nullptr;
    bool timedOut = false;
    bool untrusted = false;                      // the TLS context could not be set up
    int certificateError = X509_V_OK;           // the first problem the certificate check found
};

// The certificate check of the call on this thread: each call runs on a thread of its own.
thread_local CallGuard *t_guard = nullptr;

// Keeps the first problem the certificate check reports; the verdict itself is the
// runtime's (a certificate that fails ends the handshake before anything is sent).
int recordCertificateProblem(int ok, X509_STORE_CTX *store)
{
    if (!ok && t_guard && t_guard->certificateError == X509_V_OK)
        t_guard->certificateError = X509_STORE_CTX_get_error(store);
    return ok;
}

NetworkTrust::Problem problemOf(int x509Error)
{
    switch (x509Error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return NetworkTrust::Problem::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return NetworkTrust::Problem::NotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return NetworkTrust::Problem::WrongHost;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return NetworkTrust::Problem::SelfSigned;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return NetworkTrust::Problem::UnknownAuthority;
    default:
        return NetworkTrust::Problem::Other;
    }
}

size_t guardedReceive(soap *ctx, char *buffer, size_t length)
{
    auto *guard = static_cast<CallGuard *>(ctx->user);
    // One read waits at most the read time-out, the whole answer at most the deadline.
    const auto readEnd = Clock::now() + std::chrono::milliseconds(AureloService::ioTimeoutMs());
    for (;;) {
        if (guard->abandoned->load())
            return 0;
        const auto now = Clock::now();
        if (now >= guard->deadline)
            guard->timedOut = true;
        if (now >= guard->deadline || now >= readEnd)
            return 0;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(guard->deadline, readEnd) - now);
        // Decrypted bytes already held by the TLS layer are not seen by the socket.
        if (ctx->ssl && SSL_pending(ctx->ssl) > 0)
            return guard->receive(ctx, buffer, length);
        pollfd watched{ctx->socket, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::min<long long>(left.count() + 1, 200)));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return guard->receive(ctx, buffer, length);
    }
}

// gSOAP time-outs: positive values are seconds, negative values microseconds.
int soapTimeout(int ms)
{
    return ms > 0 ? -ms * 1000 : 0;
}

// One SOAP runtime context for one call: UTF-8 strings, the catalogue's namespace table,
// the time-outs; everything it allocated is released with it.
class SoapContext
{
public:
    SoapContext(CallGuard *guard, bool encrypted)
        : m_soap(soap_new1(SOAP_C_UTFSTRING))
    {
        guard->receive = m_soap->frecv;
        m_soap->user = guard;
        m_soap->frecv = guardedReceive;
        soap_set_namespaces(m_soap, catalogueNamespaces());
        SoapHttpGuard::install(m_soap);
        m_soap->connect_timeout = soapTimeout(AureloService::connectTimeoutMs());
        m_soap->send_timeout = soapTimeout(AureloService::ioTimeoutMs());
        m_soap->recv_timeout = soapTimeout(AureloService::ioTimeoutMs());
        if (encrypted)
            guard->untrusted = !useTls(guard);
    }
    ~SoapContext()
    {
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    SoapContext(const SoapContext &) = delete;
    SoapContext &operator=(const SoapContext &) = delete;

    soap *get() const { return m_soap; }

private:
    // https: the server must prove its name with a certificate from the system's trusted
    // authorities or the extra authority file; the host name is checked.
    bool useTls(CallGuard *guard)
    {
        static std::once_flag once;
        std::call_once(once, [] { soap_ssl_init(); });
        t_guard = guard;
        m_soap->fsslverify = recordCertificateProblem;
        m_authority = NetworkTrust::authorityFile().toLocal8Bit();
        return soap_ssl_client_context(m_soap, SOAP_SSL_DEFAULT, nullptr, nullptr,
                                       m_authority.isEmpty() ? nullptr : m_authority.constData(), nullptr,
                                       nullptr) == SOAP_OK;
    }

    QByteArray m_authority;
    soap *m_soap;
};

struct Outcome
{
    QString res;
    bool isError = false;
    QString errStr;
    ServiceFailure failure;
};

// What kind of failure a runtime error code is: no connection, an HTTP error status, or an
// answer that could not be read (a SOAP fault included, and a success status whose answer
// the runtime refused).
ServiceFailure::Kind failureKind(int rc)
{
    if (rc == SOAP_EOF || rc == SOAP_TCP_ERROR || rc == SOAP_SSL_ERROR)
        return ServiceFailure::Network;
    if (rc >= 300 && rc < 600)
        return ServiceFailure::HttpStatus;
    return ServiceFailure::BadAnswer;
}

// Turns the runtime's answer into the completion triple. The result is the literal XML
// of the payload document (UTF-8); a missing result element is an empty success.
Outcome outcomeOf(soap *ctx, int rc, const char *resultXml)
{
    Outcome outcome;
    if (rc != SOAP_OK) {
        outcome.isError = true;
        if (static_cast<CallGuard *>(ctx->user)->timedOut) {
            outcome.errStr = QStringLiteral("Timed out: no complete answer within %1 ms").arg(AureloService::deadlineMs());
            outcome.failure = ServiceFailure::network(outcome.errStr);
            return outcome;
        }
        const auto *guard = static_cast<CallGuard *>(ctx->user);
        if (rc == SOAP_SSL_ERROR) {
            // The runtime checks the host name itself, after the handshake, and says so in
            // its fault's detail.
            char said[1024] = {};
            soap_sprint_fault(ctx, said, sizeof said);
            const bool wrongHost = QByteArray(said).contains("host name");
            if (guard->certificateError != X509_V_OK || wrongHost) {
                outcome.errStr = NetworkTrust::certificateFailure(
                    wrongHost ? NetworkTrust::Problem::WrongHost : problemOf(guard->certificateError));
                outcome.failure = ServiceFailure::network(outcome.errStr);
                return outcome;
            }
        }
        const char **reason = soap_faultstring(ctx);
        if (reason && *reason && **reason) {
            outcome.errStr = QString::fromUtf8(*reason);
        } else {
            char text[1024] = {};
            soap_sprint_fault(ctx, text, sizeof text);
            outcome.errStr = QString::fromLocal8Bit(text).trimmed();
        }
        if (outcome.errStr.isEmpty())
            outcome.errStr = QStringLiteral("SOAP error %1").arg(rc);
        outcome.failure.kind = failureKind(rc);
        outcome.failure.detail = outcome.errStr;
        if (outcome.failure.kind == ServiceFailure::HttpStatus)
            outcome.failure.httpStatus = rc;
        return outcome;
    }
    if (resultXml)
        outcome.res = QString::fromUtf8(resultXml);
    return outcome;
}

// Performs one call into a fresh response and turns it into the completion triple. The
// result is read only after the call has returned.
template <typename Response, typename Call>
Outcome perform(soap *ctx, Call call, char *Response::*result)
{
    Response response{};
    const int rc = call(&response);
    return outcomeOf(ctx, rc, response.*result);
}

} // namespace

AureloService::AureloService(QObject *parent)
    : QThread(parent)
    , endpoint(defaultEndpoint().isEmpty() ? g_catalogueUrl : defaultEndpoint())
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

AureloService::~AureloService()
{
    // finished() may still be unwinding on the worker thread when deleteLater runs.
    wait();
}

void AureloService::setDefaultEndpoint(const QString &url)
{
    defaultEndpoint() = url;
}

void AureloService::setTimeouts(int connectMs, int ioMs)
{
    s_connectTimeoutMs = connectMs;
    s_ioTimeoutMs = ioMs;
}

int AureloService::connectTimeoutMs()
{
    return s_connectTimeoutMs;
}

int AureloService::ioTimeoutMs()
{
    return s_ioTimeoutMs;
}

void AureloService::setDeadline(int ms)
{
    s_deadlineMs = ms;
}

int AureloService::deadlineMs()
{
    return s_deadlineMs;
}

void AureloService::abandon()
{
    m_abandoned = true;
}

bool AureloService::launch(Operation op)
{
    OpType = op;
    start(); // inherits the calling thread's priority
    // A thread that could not be created: the request is refused, nothing will be emitted.
    if (!isRunning() && !isFinished()) {
        OpType = OpNone;
        return false;
    }
    return true;
}

bool AureloService::startPaged(Operation op, int page)
{
    if (page < 1)
        return false;
    pageIndex = page;
    return launch(op);
}

bool AureloService::start_GetClassList()
{
    return launch(OpGetClassList);
}

bool AureloService::start_GetList(int classIdx, OrderType order, int page)
{
    if (classIdx <= 0 || page <= 0)
        return false;
    classIndex = classIdx;
    orderType = order;
    pageIndex = page;
    return launch(OpGetList);
}

bool AureloService::start_GetAlbum(QString bookId)
{
    if (bookId.isEmpty())
        return false;
    id = bookId;
    return launch(OpGetAlbum);
}

bool AureloService::start_GetCommentMost(int page)
{
    return startPaged(OpGetCommentMost, page);
}

bool AureloService::start_GetHottest(int page)
{
    return startPaged(OpGetHottest, page);
}

bool AureloService::start_GetNewest(int page)
{
    return startPaged(OpGetNewest, page);
}

bool AureloService::start_GetRate(int page)
{
    return startPaged(OpGetRate, page);
}

bool AureloService::start_GetRecommend(int page)
{
    return startPaged(OpGetRecommend, page);
}

void AureloService::run()
{
    CallGuard guard;
    guard.deadline = Clock::now() + std::chrono::milliseconds(s_deadlineMs.load());
    guard.abandoned = &m_abandoned;
    SoapContext context(&guard, endpoint.startsWith(QLatin1String("https:"), Qt::CaseInsensitive));
    soap *ctx = context.get();
    const QByteArray url = endpoint.toUtf8();
    const char *ep = url.constData();
    QByteArray bookId = id.toUtf8();

    // The rankings share one request shape: the page alone.
    auto paged = [&](auto call) {
        return [&, call](auto *response) { return call(ctx, ep, nullptr, pageIndex, response); };
    };

    // Every operation ends the same way: one call, then its completion signal carries the triple.
    auto finish = [&](void (AureloService::*ended)(QString, bool, QString), auto call, auto result) {
        const Outcome o = perform(ctx, call, result);
        m_failure = o.failure;
        if (o.isError)
            qCWarning(lcCatalogue).noquote() << "operation" << OpType << "failed:" << o.failure.reason();
        emit(this->*ended)(o.res, o.isError, o.errStr);
    };

    if (guard.untrusted) {
        // The trusted authorities could not be read: nothing is sent.
        m_failure = ServiceFailure::network(NetworkTrust::certificateFailure(NetworkTrust::Problem::Other));
        qCWarning(lcCatalogue).noquote() << "operation" << OpType << "failed:" << m_failure.reason();
        const QString errStr = m_failure.detail;
        switch (OpType) {
        case OpGetClassList: emit ended_GetClassList({}, true, errStr); break;
        case OpGetList: emit ended_GetList({}, true, errStr); break;
        case OpGetAlbum: emit ended_GetAlbum({}, true, errStr); break;
        case OpGetCommentMost: emit ended_GetCommentMost({}, true, errStr); break;
        case OpGetHottest: emit ended_GetHottest({}, true, errStr); break;
        case OpGetNewest: emit ended_GetNewest({}, true, errStr); break;
        case OpGetRate: emit ended_GetRate({}, true, errStr); break;
        case OpGetRecommend: emit ended_GetRecommend({}, true, errStr); break;
        default: break;
        }
        return;
    }

    switch (OpType) {
    case OpGetClassList:
        finish(&AureloService::ended_GetClassList,
               [&](ns1__GetClassListResponse *r) { return soap_call_ns1__GetClassList(ctx, ep, nullptr, r); },
               &ns1__GetClassListResponse::ns1__GetClassListResult);
        break;
    case OpGetList:
        finish(&AureloService::ended_GetList,
               [&](ns1__GetListResponse *r) {
                   return soap_call_ns1__GetList(ctx, ep, nullptr, classIndex, pageIndex, orderType, r);
               },
               &ns1__GetListResponse::ns1__GetListResult);
        break;
    case OpGetAlbum:
        finish(&AureloService::ended_GetAlbum,
               [&](ns1__GetAlbumResponse *r) {
                   return soap_call_ns1__GetAlbum(ctx, ep, nullptr, bookId.data(), r);
               },
               &ns1__GetAlbumResponse::ns1__GetAlbumResult);
        break;
    case OpGetCommentMost:
        finish(&AureloService::ended_GetCommentMost, paged(soap_call_ns1__GetCommentMost),
               &ns1__GetCommentMostResponse::ns1__GetCommentMostResult);
        break;
    case OpGetHottest:
        finish(&AureloService::ended_GetHottest, paged(soap_call_ns1__GetHottest),
               &ns1__GetHottestResponse::ns1__GetHottestResult);
        break;
    case OpGetNewest:
        finish(&AureloService::ended_GetNewest, paged(soap_call_ns1__GetNewest),
               &ns1__GetNewestResponse::ns1__GetNewestResult);
        break;
    case OpGetRate:
        finish(&AureloService::ended_GetRate, paged(soap_call_ns1__GetRate),
               &ns1__GetRateResponse::ns1__GetRateResult);
        break;
    case OpGetRecommend:
        finish(&AureloService::ended_GetRecommend, paged(soap_call_ns1__GetRecommend),
               &ns1__GetRecommendResponse::ns1__GetRecommendResult);
        break;
    default:
        break;
    }
}
