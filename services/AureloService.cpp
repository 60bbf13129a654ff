#include "AureloService.h"

#include "Globals.h"
#include "SoapNamespaces.h"

#include "soapH.h"

#include <QByteArray>
#include <atomic>

namespace {

std::atomic<int> s_connectTimeoutMs{15000};
std::atomic<int> s_ioTimeoutMs{30000};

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
    SoapContext()
        : m_soap(soap_new1(SOAP_C_UTFSTRING))
    {
        soap_set_namespaces(m_soap, catalogueNamespaces());
        m_soap->connect_timeout = soapTimeout(AureloService::connectTimeoutMs());
        m_soap->send_timeout = soapTimeout(AureloService::ioTimeoutMs());
        m_soap->recv_timeout = soapTimeout(AureloService::ioTimeoutMs());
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
    soap *m_soap;
};

struct Outcome
{
    QString res;
    bool isError = false;
    QString errStr;
};

// Turns the runtime's answer into the completion triple. The result is the literal XML
// of the payload document (UTF-8); a missing result element is an empty success.
Outcome outcomeOf(soap *ctx, int rc, const char *resultXml)
{
    Outcome outcome;
    if (rc != SOAP_OK) {
        outcome.isError = true;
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
    , endpoint(g_catalogueUrl)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

AureloService::~AureloService()
{
    // finished() may still be unwinding on the worker thread when deleteLater runs.
    wait();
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

bool AureloService::launch(Operation op)
{
    OpType = op;
    start(); // inherits the calling thread's priority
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
    SoapContext context;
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
        emit(this->*ended)(o.res, o.isError, o.errStr);
    };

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
