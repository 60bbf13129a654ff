/*
 * Tests the SOAP catalogue client AureloService against a local HTTP fixture. Each test routes a
 * canned reply on the fixture's endpoint path, points a new service object at it, starts one
 * asynchronous operation and waits with QSignalSpy on that operation's ended_ signal. Helpers
 * build SOAP 1.2 responses, pull the requested operation out of a recorded body, and map the Op
 * enum to start calls and signal signatures. A raw-socket TrickleServer and a closed port stand in
 * for slow and unreachable servers. Objects whose calls end delete themselves, so tests hold them
 * through QPointer and wait for it to become null.
 */
#include "AureloService.h"
#include "Globals.h"
#include "HttpFixture.h"
#include "SoapNamespaces.h"

#include "stdsoap2.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Registered as the fixture route and expected as the request target; newService appends it to the
// fixture's base URL.
const QByteArray kEndpointPath = "/AureloServiceAndroid.asmx";

// A SOAP 1.2 response the way the catalogue service words it: the response element in the
// service namespace (here as default namespace), the payload root inside the result.
QByteArray soapResponse(const QByteArray &op, const QByteArray &payload)
{
    // The payload is pasted in unescaped, so it arrives as child elements rather than text; e.g.
    // op "GetAlbum" yields <GetAlbumResponse
    // xmlns=...><GetAlbumResult>payload</GetAlbumResult></GetAlbumResponse>.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><" + op + "Response xmlns=\"" + g_serviceNs.toUtf8() + "\"><" + op + "Result>" + payload +
           "</" + op + "Result></" + op + "Response></soap:Body></soap:Envelope>";
}

// Status defaults to 200; the fault and failure tests pass 500 or 404 with the same SOAP content
// type.
HttpFixture::Reply soapReply(const QByteArray &body, int status = 200)
{
    HttpFixture::Reply reply;
    reply.status = status;
    reply.contentType = "application/soap+xml; charset=utf-8";
    reply.body = body;
    return reply;
}

// The operation named in a recorded request body ("<ns1:GetList>" -> "GetList").
QByteArray operationOf(const QByteArray &body)
{
    // The name must be followed by a space, '/' or '>', so both "<ns1:GetList>" and
    // "<ns1:GetClassList/>" match; a body with no ns1:Get element gives an empty name.
    const QRegularExpression re(QStringLiteral("<ns1:(Get\\w+)[ />]"));
    return re.match(QString::fromUtf8(body)).captured(1).toUtf8();
}

// A loopback port with nobody listening.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; the probe closes when it goes out of scope at
    // return, so connecting to that port is then refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Same order as kAllSignals; the values select the cases in startOp, signalOf and the data rows.
enum Op { ClassList, List, Album, CommentMost, Hottest, Newest, Rate, Recommend };

// Fixed valid arguments that wire_data expects in the body, e.g. List sends class 12, page 3 and
// OrderHottest, which appears as orderType 2; returns the start call's acceptance, and false for
// an unknown op.
bool startOp(AureloService *s, int op)
{
    switch (op) {
    case ClassList: return s->start_GetClassList();
    case List: return s->start_GetList(12, OrderHottest, 3);
    case Album: return s->start_GetAlbum(QStringLiteral("42"));
    case CommentMost: return s->start_GetCommentMost(1);
    case Hottest: return s->start_GetHottest(2);
    case Newest: return s->start_GetNewest(3);
    case Rate: return s->start_GetRate(4);
    case Recommend: return s->start_GetRecommend(5);
    }
    return false;
}

// String-based signature for the QSignalSpy constructor that takes a const char*; nullptr for an
// unknown op.
const char *signalOf(int op)
{
    switch (op) {
    case ClassList: return SIGNAL(ended_GetClassList(QString, bool, QString));
    case List: return SIGNAL(ended_GetList(QString, bool, QString));
    case Album: return SIGNAL(ended_GetAlbum(QString, bool, QString));
    case CommentMost: return SIGNAL(ended_GetCommentMost(QString, bool, QString));
    case Hottest: return SIGNAL(ended_GetHottest(QString, bool, QString));
    case Newest: return SIGNAL(ended_GetNewest(QString, bool, QString));
    case Rate: return SIGNAL(ended_GetRate(QString, bool, QString));
    case Recommend: return SIGNAL(ended_GetRecommend(QString, bool, QString));
    }
    return nullptr;
}

// Every completion signal carries (result, error flag, error text); the tests read these as
// arguments 0, 1 and 2.
const char *const kAllSignals[] = {
    SIGNAL(ended_GetClassList(QString, bool, QString)), SIGNAL(ended_GetList(QString, bool, QString)),
    SIGNAL(ended_GetAlbum(QString, bool, QString)),     SIGNAL(ended_GetCommentMost(QString, bool, QString)),
    SIGNAL(ended_GetHottest(QString, bool, QString)),   SIGNAL(ended_GetNewest(QString, bool, QString)),
    SIGNAL(ended_GetRate(QString, bool, QString)),      SIGNAL(ended_GetRecommend(QString, bool, QString)),
};

// Spies on every completion signal of one object.
struct AllSpies
{
    // The spies are connected here, before any start call, so no emission can be missed.
    explicit AllSpies(AureloService *s)
    {
        for (const char *sig : kAllSignals)
            spies.emplace_back(std::make_unique<QSignalSpy>(s, sig));
    }
    // Tests use the sum to prove exactly one completion (wire, failures) or none (refused starts).
    int total() const
    {
        int n = 0;
        for (const auto &spy : spies)
            n += spy->count();
        return n;
    }
    // QSignalSpy is a QObject and cannot be copied or moved, so the vector holds owning pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// A server that answers every connection with a long body, one byte every 100 ms: each
// read is quick, the whole answer never ends.
class TrickleServer
{
public:
    TrickleServer()
    {
        // The zero-initialised address has port 0, so bind takes a free port that getsockname
        // reads back below.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 4);
        // Serves a single connection; listen has already run, so a client connecting before accept
        // is queued.
        m_thread = std::thread([this] {
            // A negative result, as when the destructor shut the listener before any client came,
            // ends the thread.
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            // The declared length far exceeds what is sent: at one byte per 100 ms, 100000 bytes
            // would take about 10000 s.
            const char head[] = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: 100000\r\n\r\n";
            (void)::send(client, head, sizeof head - 1, MSG_NOSIGNAL);
            // MSG_NOSIGNAL keeps a peer that closed from raising SIGPIPE in the test process; a
            // failed send or m_stop ends the loop.
            while (!m_stop && ::send(client, "<", 1, MSG_NOSIGNAL) == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::close(client);
        });
    }
    // Stop is set before join, so the thread exits within one 100 ms sleep once the client part is
    // running.
    ~TrickleServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    // Uses the port the system assigned and the same path as kEndpointPath.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(m_port); }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    // Written by the destroying thread and read by the server thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
// A call still running on its own thread while the program exits reads the namespace table
// until its end. This object is made before the libraries' static objects, so it is
// destroyed after them, and reads the table then: it must still hold what it held.
struct NamespaceTableReadAtExit
{
    // Filled by the namespaceTableReadAtExit test; when that test did not run it stays empty and
    // nothing is checked.
    std::vector<std::string> expected;
    ~NamespaceTableReadAtExit()
    {
        // Compares entry by entry; a null or changed namespace ends the process through _Exit with
        // status 3, skipping further destructors, so the run reports failure.
        const Namespace *table = catalogueNamespaces();
        for (size_t i = 0; i < expected.size(); ++i)
            if (!table[i].ns || expected[i] != table[i].ns)
                std::_Exit(3);
    }
} s_readAtExit;

} // namespace

class TestCatalogueClient : public QObject
{
    Q_OBJECT
private:
    // One fixture serves every test; init clears its recorded requests and resets its route.
    HttpFixture m_fixture;

    // With no URL the object targets the fixture; objects are plain new and are deleted by
    // themselves once a call ends, or by the test after a refused start.
    AureloService *newService(const QString &url = QString())
    {
        auto *s = new AureloService();
        s->setEndpoint(url.isEmpty() ? m_fixture.baseUrl() + QString::fromLatin1(kEndpointPath) : url);
        return s;
    }

private Q_SLOTS:
    // Runs before each test row; the timeouts are static, so this restores what failures and
    // slowAnswersEnd changed, and the default route echoes the requested operation with a one-item
    // list.
    void init()
    {
        AureloService::setTimeouts(5000, 10000);
        m_fixture.clearRequests();
        m_fixture.route(kEndpointPath, [](const HttpFixture::Request &req) {
            return soapReply(soapResponse(operationOf(req.body), "<list><item><id>1</id></item></list>"));
        });
    }

    // The element column is a regular expression fragment; the GetClassList row accepts either a
    // self-closing or an empty pair element.
    void wire_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("element");
        QTest::newRow("GetClassList is empty") << int(ClassList)
                                               << "<ns1:GetClassList(/>|></ns1:GetClassList>)";
        QTest::newRow("GetList classIndex, pageIndex, orderType")
            << int(List)
            << "<ns1:GetList><ns1:classIndex>12</ns1:classIndex><ns1:pageIndex>3</ns1:pageIndex>"
               "<ns1:orderType>2</ns1:orderType></ns1:GetList>";
        QTest::newRow("GetAlbum id") << int(Album) << "<ns1:GetAlbum><ns1:id>42</ns1:id></ns1:GetAlbum>";
        QTest::newRow("GetCommentMost") << int(CommentMost)
                                        << "<ns1:GetCommentMost><ns1:pageIndex>1</ns1:pageIndex></ns1:GetCommentMost>";
        QTest::newRow("GetHottest") << int(Hottest)
                                    << "<ns1:GetHottest><ns1:pageIndex>2</ns1:pageIndex></ns1:GetHottest>";
        QTest::newRow("GetNewest") << int(Newest) << "<ns1:GetNewest><ns1:pageIndex>3</ns1:pageIndex></ns1:GetNewest>";
        QTest::newRow("GetRate") << int(Rate) << "<ns1:GetRate><ns1:pageIndex>4</ns1:pageIndex></ns1:GetRate>";
        QTest::newRow("GetRecommend") << int(Recommend)
                                      << "<ns1:GetRecommend><ns1:pageIndex>5</ns1:pageIndex></ns1:GetRecommend>";
    }

    // Every request: POST to the endpoint path, SOAP 1.2 content type without any action,
    // no SOAPAction header, the seven declarations in order, the operation in the body, no
    // type attributes; only the operation's own completion signal fires.
    void wire()
    {
        QFETCH(int, op);
        QFETCH(QString, element);
        // The object is never deleted here; after the call ends it deletes itself.
        AureloService *s = newService();
        AllSpies spies(s);
        QSignalSpy mine(s, signalOf(op));
        QVERIFY(startOp(s, op));
        QVERIFY(mine.wait(10000));
        // The default route's payload must come back unchanged with the error flag false.
        QCOMPARE(mine.at(0).at(0).toString(), QStringLiteral("<list><item><id>1</id></item></list>"));
        QCOMPARE(mine.at(0).at(1).toBool(), false);
        // Only the operation's own signal may have fired among the eight spied.
        QCOMPARE(spies.total(), 1);

        // One call makes exactly one HTTP request.
        QCOMPARE(m_fixture.requestCount(), 1);
        const HttpFixture::Request req = m_fixture.requests().at(0);
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.target, kEndpointPath);
        QCOMPARE(req.headers.value("content-type"), QByteArray("application/soap+xml; charset=utf-8"));
        QVERIFY(!req.headers.contains("soapaction"));
        // Lowercasing the raw request catches an action parameter in any header, in any case.
        QVERIFY(!req.raw.toLower().contains("action="));

        const QString body = QString::fromUtf8(req.body);
        // The request declaration uses uppercase UTF-8, unlike the lowercase one in the fixture's
        // responses.
        QVERIFY2(body.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")), qPrintable(body));
        const QString ns = g_serviceNs;
        const QStringList declarations = {
            QStringLiteral("xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""),
            QStringLiteral("xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""),
            QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""),
            QStringLiteral("xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""),
            QStringLiteral("xmlns:ns2=\"%1AureloServiceAndroidSoap\"").arg(ns),
            QStringLiteral("xmlns:ns1=\"%1\"").arg(ns),
            QStringLiteral("xmlns:ns3=\"%1AureloServiceAndroidSoap12\"").arg(ns),
        };
        // Every declaration must sit inside the Envelope start tag, between "<SOAP-ENV:Envelope"
        // and its first '>'.
        const int envelope = body.indexOf(QStringLiteral("<SOAP-ENV:Envelope"));
        const int envelopeEnd = body.indexOf(QLatin1Char('>'), envelope);
        QVERIFY(envelope > 0);
        // Starting from the Envelope's index, each declaration must lie after the previous one,
        // which enforces the listed order.
        int last = envelope;
        for (const QString &d : declarations) {
            const int at = body.indexOf(d);
            QVERIFY2(at > last && at < envelopeEnd, qPrintable(d + QStringLiteral(" in ") + body));
            last = at;
        }
        // The element fragment is inserted as a pattern, with whitespace allowed on both sides and
        // nothing else in the Body.
        const QRegularExpression bodyElement(QStringLiteral("<SOAP-ENV:Body>\\s*") + element +
                                             QStringLiteral("\\s*</SOAP-ENV:Body>"));
        QVERIFY2(bodyElement.match(body).hasMatch(), qPrintable(body));
        QVERIFY(!body.contains(QStringLiteral("xsi:type")));
    }

    // A value outside the enum is accepted and sent as its number, 9.
    void orderTypeIsNotChecked()
    {
        AureloService *s = newService();
        QSignalSpy ended(s, &AureloService::ended_GetList);
        QVERIFY(s->start_GetList(5, static_cast<OrderType>(9), 1));
        QVERIFY(ended.wait(10000));
        QVERIFY(m_fixture.requests().at(0).body.contains("<ns1:orderType>9</ns1:orderType>"));
    }

    // Each row names one invalid argument: a page or class of zero or below, or an empty album id.
    void refusedStartsEmitNothing_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("GetList page 0") << 0;
        QTest::newRow("GetList class 0") << 1;
        QTest::newRow("GetList class -1") << 2;
        QTest::newRow("GetAlbum empty id") << 3;
        QTest::newRow("GetCommentMost 0") << 4;
        QTest::newRow("GetHottest 0") << 5;
        QTest::newRow("GetNewest -1") << 6;
        QTest::newRow("GetRate 0") << 7;
        QTest::newRow("GetRecommend 0") << 8;
    }

    void refusedStartsEmitNothing()
    {
        QFETCH(int, which);
        // QPointer shows whether a refused object deleted itself.
        QPointer<AureloService> s = newService();
        AllSpies spies(s);
        bool accepted = true;
        switch (which) {
        case 0: accepted = s->start_GetList(5, OrderHottest, 0); break;
        case 1: accepted = s->start_GetList(0, OrderNewest, 1); break;
        case 2: accepted = s->start_GetList(-1, OrderNewest, 1); break;
        case 3: accepted = s->start_GetAlbum(QString()); break;
        case 4: accepted = s->start_GetCommentMost(0); break;
        case 5: accepted = s->start_GetHottest(0); break;
        case 6: accepted = s->start_GetNewest(-1); break;
        case 7: accepted = s->start_GetRate(0); break;
        case 8: accepted = s->start_GetRecommend(0); break;
        }
        QVERIFY(!accepted);
        // A refused start leaves the object idle, with no operation recorded.
        QCOMPARE(s->opType(), int(AureloService::OpNone));
        QVERIFY(!s->isRunning());
        // Waiting 200 ms lets any queued emission or request arrive before they are counted.
        QTest::qWait(200);
        QCOMPARE(spies.total(), 0);
        QCOMPARE(m_fixture.requestCount(), 0);
        QVERIFY(!s.isNull()); // a refused object stays for its caller to delete
        delete s.data();
    }

    // The result element's content arrives as literal XML: the payload root with its own
    // tags, attributes, nested records and non-ASCII text, ready to parse as a document.
    void literalPayloadIsHandedOverWhole()
    {
        const QByteArray payload = "<album count=\"2\"><book lang=\"zh\"><id>7</id><title>三体</title>"
                                   "<path>第一章,./a.mp3\n第二章,http://x/b.mp3</path></book></album>";
        // Overrides the default route for this test only; init restores it for the next.
        m_fixture.route(kEndpointPath, soapReply(soapResponse("GetAlbum", payload)));
        AureloService *s = newService();
        QSignalSpy ended(s, &AureloService::ended_GetAlbum);
        QVERIFY(s->start_GetAlbum(QStringLiteral("7")));
        QVERIFY(ended.wait(10000));
        const QString res = ended.at(0).at(0).toString();
        QVERIFY2(res.startsWith(QStringLiteral("<album")), qPrintable(res));
        QVERIFY(res.endsWith(QStringLiteral("</album>")));
        QVERIFY(res.contains(QStringLiteral("count=\"2\"")));
        QVERIFY(res.contains(QStringLiteral("<title>三体</title>")));
        QVERIFY(res.contains(QStringLiteral("第一章,./a.mp3\n第二章,http://x/b.mp3")));
        QCOMPARE(ended.at(0).at(1).toBool(), false);
        // On success the error text is empty.
        QCOMPARE(ended.at(0).at(2).toString(), QString());
    }

    void responseWithoutResultIsEmptySuccess()
    {
        // The response element has no Result child; the call still succeeds with an empty result.
        m_fixture.route(kEndpointPath,
                        soapReply("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                  "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                                  "<GetNewestResponse xmlns=\"" + g_serviceNs.toUtf8() +
                                  "\"/></soap:Body></soap:Envelope>"));
        AureloService *s = newService();
        QSignalSpy ended(s, &AureloService::ended_GetNewest);
        QVERIFY(s->start_GetNewest(1));
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.at(0).at(0).toString(), QString());
        QCOMPARE(ended.at(0).at(1).toBool(), false);
    }

    void faultReasonIsTheError()
    {
        const QByteArray fault =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault>"
            "<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
            "<soap:Reason><soap:Text xml:lang=\"zh\">服务器无法处理请求</soap:Text></soap:Reason>"
            "</soap:Fault></soap:Body></soap:Envelope>";
        // Status 500 with a SOAP 1.2 Fault; the error text must be exactly the Reason Text
        // content.
        m_fixture.route(kEndpointPath, soapReply(fault, 500));
        QPointer<AureloService> s = newService();
        QSignalSpy ended(s, &AureloService::ended_GetList);
        QVERIFY(s->start_GetList(3, OrderNewest, 1));
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.at(0).at(0).toString(), QString());
        QCOMPARE(ended.at(0).at(1).toBool(), true);
        QCOMPARE(ended.at(0).at(2).toString(), QStringLiteral("服务器无法处理请求"));
        // The object deletes itself after reporting the fault.
        QTRY_VERIFY(s.isNull());
    }

    // kind selects the fault that failures() sets up.
    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("failure"); // the ServiceFailure kind the object reports
        QTest::newRow("unreachable") << 0 << int(ServiceFailure::Network);
        QTest::newRow("HTTP 404") << 1 << int(ServiceFailure::HttpStatus);
        QTest::newRow("not SOAP") << 2 << int(ServiceFailure::BadAnswer);
        QTest::newRow("dropped") << 3 << int(ServiceFailure::Network);
        QTest::newRow("never answers") << 4 << int(ServiceFailure::Network);
        // A hostile length is a failure, never a size to allocate (caught by the sanitizer build).
        QTest::newRow("negative length") << 5 << int(ServiceFailure::HttpStatus);
        QTest::newRow("length past any answer") << 6 << int(ServiceFailure::BadAnswer);
    }

    // Every failure: exactly one completion with empty result, error flag and a text,
    // then the object deletes itself.
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(int, failure);
        // Shorter timeouts than init's, so that the unreachable, dropped and stalled rows end
        // within the 15000 ms wait.
        AureloService::setTimeouts(3000, 800);
        QString url;
        // The 404 reply serves kind 1 directly and is the base that kinds 3 and 4 flag as dropped
        // or stalled.
        HttpFixture::Reply reply = soapReply("not found", 404);
        // Kind 0 targets a port with nobody listening instead of the fixture.
        if (kind == 0)
            url = QStringLiteral("http://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(closedPort());
        if (kind == 2)
            reply = soapReply("<html><body>hello</body></html>");
        if (kind == 3)
            reply.dropAtOnce = true;
        if (kind == 4)
            reply.stall = true;
        // Kinds 5 and 6 send the given raw bytes in place of a built reply, including a status
        // line and a Content-Length header that no real answer would carry.
        if (kind == 5)
            reply.raw = "HTTP/1.1 405 Oet\r\nContent-Length: -182\r\n\r\n< P></";
        if (kind == 6)
            reply.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n"
                        "Content-Length: 18446744073709551615\r\n\r\n<";
        m_fixture.route(kEndpointPath, reply);

        QPointer<AureloService> s = newService(url);
        AllSpies spies(s);
        QSignalSpy ended(s, &AureloService::ended_GetNewest);
        QSignalSpy destroyed(s, &QObject::destroyed);
        // The reason is read in the receiver, while the object is still there.
        ServiceFailure reported;
        // The lambda holds the QPointer by value and the spy and result by reference.
        connect(s, &AureloService::ended_GetNewest, this, [&reported, s] { reported = s->failure(); });
        QVERIFY(s->start_GetNewest(1));
        QVERIFY(ended.wait(15000));
        QCOMPARE(ended.at(0).at(0).toString(), QString());
        QCOMPARE(ended.at(0).at(1).toBool(), true);
        QVERIFY(!ended.at(0).at(2).toString().isEmpty());
        // QTRY polls the event loop until the receiver has stored the reason.
        QTRY_VERIFY(reported.isFailure());
        QCOMPARE(int(reported.kind), failure);
        // The HTTP status is only recorded for kind 1, where the server answered 404.
        if (kind == 1)
            QCOMPARE(reported.httpStatus, 404);
        QTRY_VERIFY(s.isNull());
        QCOMPARE(destroyed.count(), 1);
        // Exactly one of the eight completion signals fired for a failure.
        QCOMPARE(spies.total(), 1); // counted before deletion: the spies are gone with it
    }

    // A whole answer has a deadline, however quickly each byte comes; a call given up ends
    // at once. Either way the one completion signal reports a failure.
    void slowAnswersEnd_data()
    {
        QTest::addColumn<bool>("abandon");
        QTest::newRow("trickling answer, deadline") << false;
        QTest::newRow("abandoned call") << true;
    }

    void slowAnswersEnd()
    {
        QFETCH(bool, abandon);
        // Init's longer timeouts are replaced so that neither of them ends the call before the
        // deadline does.
        AureloService::setTimeouts(3000, 800);
        // With a 60000 ms deadline, the abandoned row can finish under the 4000 ms bound only
        // through abandon(); the other row relies on the 1500 ms deadline.
        AureloService::setDeadline(abandon ? 60000 : 1500);
        // Destroyed at the end of the test, which stops and joins its thread.
        TrickleServer server;
        QPointer<AureloService> s = newService(server.url());
        QSignalSpy ended(s, &AureloService::ended_GetNewest);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(s->start_GetNewest(1));
        if (abandon) {
            // Lets the call connect and start receiving before it is given up.
            QTest::qWait(300);
            s->abandon();
        }
        const bool done = ended.wait(8000);
        // The deadline is restored before the checks, because a failed check returns early and
        // init does not reset it.
        AureloService::setDeadline(60000);
        QVERIFY(done);
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(ended.at(0).at(1).toBool(), true);
        QVERIFY(!ended.at(0).at(2).toString().isEmpty());
        QTRY_VERIFY(s.isNull());
    }

    void namespaceTableReadAtExit()
    {
        // Copies each entry's namespace up to the entry with a null id; the static object compares
        // them again at exit.
        for (const Namespace *entry = catalogueNamespaces(); entry->id; ++entry)
            s_readAtExit.expected.emplace_back(entry->ns);
        // The service namespace must be among the entries.
        QVERIFY(std::find(s_readAtExit.expected.begin(), s_readAtExit.expected.end(),
                          g_serviceNs.toStdString()) != s_readAtExit.expected.end());
    }

    // A thread that cannot be created refuses the request: false, nothing emitted.
    void threadThatCannotStart()
    {
        // A refused start leaves deletion to the caller, so unique_ptr owns the object here.
        auto s = std::make_unique<AureloService>();
        s->setEndpoint(m_fixture.baseUrl() + QString::fromLatin1(kEndpointPath));
        AllSpies spies(s.get());
        s->setStackSize(1); // below any system's minimum: thread creation fails
        QVERIFY(!s->start_GetNewest(1));
        QTest::qWait(200);
        QCOMPARE(spies.total(), 0);
        // Neither a signal nor a request may follow a refused start.
        QCOMPARE(m_fixture.requestCount(), 0);
    }

    // The object stays valid while the receivers of its completion signal run.
    void objectIsValidInTheReceiver()
    {
        // The receiver records whether the object still exists and names GetRate while the signal
        // is being delivered.
        QPointer<AureloService> s = newService();
        QObject receiver;
        bool valid = false;
        connect(s, &AureloService::ended_GetRate, &receiver, [&](QString, bool, QString) {
            valid = !s.isNull() && s->opType() == AureloService::OpGetRate;
        });
        QVERIFY(s->start_GetRate(1));
        // The object deletes itself after delivering the signal.
        QTRY_VERIFY(s.isNull());
        QVERIFY(valid);
    }

    // Six objects at once, each with its own context, all complete with their own payload;
    // a slow first call finishes after the quick ones started later.
    void sixConcurrentObjects()
    {
        // GetClassList is held 1500 ms so that, though started first, it ends after the five
        // others.
        m_fixture.route(kEndpointPath, [](const HttpFixture::Request &req) {
            const QByteArray op = operationOf(req.body);
            HttpFixture::Reply r = soapReply(soapResponse(op, "<r><op>" + op + "</op></r>"));
            if (op == "GetClassList")
                r.delayMs = 1500;
            return r;
        });
        QStringList order;
        QList<QPointer<AureloService>> objects;
        const int ops[] = {ClassList, CommentMost, Hottest, Newest, Rate, Recommend};
        // Used as the connection context, so the lambdas are disconnected when it goes out of
        // scope.
        QObject receiver;
        for (int op : ops) {
            AureloService *s = newService();
            objects.append(s);
            // Records the payload, or "error", in completion order.
            auto record = [&order](QString res, bool isError, QString) {
                order.append(isError ? QStringLiteral("error") : res);
            };
            switch (op) {
            case ClassList: connect(s, &AureloService::ended_GetClassList, &receiver, record); break;
            case CommentMost: connect(s, &AureloService::ended_GetCommentMost, &receiver, record); break;
            case Hottest: connect(s, &AureloService::ended_GetHottest, &receiver, record); break;
            case Newest: connect(s, &AureloService::ended_GetNewest, &receiver, record); break;
            case Rate: connect(s, &AureloService::ended_GetRate, &receiver, record); break;
            case Recommend: connect(s, &AureloService::ended_GetRecommend, &receiver, record); break;
            }
            QVERIFY(startOp(s, op));
        }
        // Waits up to 20000 ms for all six completions.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 6, 20000);
        QStringList expected;
        // Already in sorted order, so it compares with the sorted quick results.
        for (const char *op : {"GetCommentMost", "GetHottest", "GetNewest", "GetRate", "GetRecommend"})
            expected << QStringLiteral("<r><op>%1</op></r>").arg(QLatin1String(op));
        QCOMPARE(order.last(), QStringLiteral("<r><op>GetClassList</op></r>"));
        // The five quick calls may end in any order, so they are sorted before comparing.
        QStringList quick = order.mid(0, 5);
        quick.sort();
        QCOMPARE(quick, expected);
        // Every object deletes itself after its own completion.
        for (const auto &o : objects)
            QTRY_VERIFY(o.isNull());
    }
};

// Creates a QCoreApplication, whose event loop the signal waits and queued deliveries need.
QTEST_GUILESS_MAIN(TestCatalogueClient)
#include "tst_catalogueclient.moc"
