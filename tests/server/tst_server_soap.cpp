// The catalogue SOAP service of aurelo-server, called through the generated gSOAP client
// and with hand-written envelopes.

#include "Globals.h"
#include "ServerHarness.h"
#include "SoapNamespaces.h"
#include "soapH.h"

#include <QDomDocument>
#include <QSet>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>


namespace {

using Operation = std::function<int(struct soap *, const char *endpoint, char **result)>;

// Outcome of one gSOAP call as plain Qt values: error is the gSOAP status code, payload the
// returned string, and fault the fault text, filled only when error isn't SOAP_OK.
struct CallResult
{
    int error = SOAP_OK;
    QString payload;
    QString fault;
};

// Runs one operation on a soap context created and released inside this call, so calls from
// different threads never share a context, which concurrentClients relies on. The result string
// lives in memory the context owns, so it is copied into payload before soap_destroy, soap_end and
// soap_free release that memory.
CallResult callService(const QString &endpoint, const Operation &operation)
{
    CallResult outcome;
    // SOAP_C_UTFSTRING keeps char* strings as UTF-8, matching the fromUtf8 decoding below and the
    // non-ASCII text sent in operationsTheClientDoesNotSend.
    struct soap *soap = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(soap, catalogueNamespaces());
    // Connect and receive timeouts, in seconds, keep a stuck server from hanging the test run.
    soap->connect_timeout = 10;
    soap->recv_timeout = 30;
    char *result = nullptr;
    const QByteArray url = endpoint.toUtf8();
    outcome.error = operation(soap, url.constData(), &result);
    // A successful call with a null result leaves payload empty, which records() then reads as no
    // document.
    if (outcome.error == SOAP_OK && result)
        outcome.payload = QString::fromUtf8(result);
    else if (outcome.error != SOAP_OK)
        outcome.fault = QString::fromUtf8(soap_fault_string(soap) ? soap_fault_string(soap) : "");
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return outcome;
}

// Captures its arguments by value, so the Operation can sit in a data row and run after this
// function returns.
Operation getList(int classIndex, int page, int order)
{
    return [=](struct soap *soap, const char *endpoint, char **result) {
        ns1__GetListResponse response;
        const int rc = soap_call_ns1__GetList(soap, endpoint, nullptr, classIndex, page, order, &response);
        *result = response.ns1__GetListResult;
        return rc;
    };
}

// Captures only the pointer, not the characters, so id must stay valid until the Operation runs:
// string literals in the data rows, idText in album() and a per-thread string in
// concurrentClients.
Operation getAlbum(const char *id)
{
    return [=](struct soap *soap, const char *endpoint, char **result) {
        ns1__GetAlbumResponse response;
        const int rc = soap_call_ns1__GetAlbum(soap, endpoint, nullptr, const_cast<char *>(id), &response);
        *result = response.ns1__GetAlbumResult;
        return rc;
    };
}

Operation getClassList()
{
    return [](struct soap *soap, const char *endpoint, char **result) {
        ns1__GetClassListResponse response;
        const int rc = soap_call_ns1__GetClassList(soap, endpoint, nullptr, &response);
        *result = response.ns1__GetClassListResult;
        return rc;
    };
}

// The ranking operations that take only a page number share one call shape; the template takes the
// response type, its generated call and a pointer to the response's result member, so each ranking
// row differs only in these three arguments.
template <typename Response, int (*Call)(struct soap *, const char *, const char *, int, Response *),
          char *Response::*Field>
Operation ranking(int page)
{
    return [=](struct soap *soap, const char *endpoint, char **result) {
        Response response;
        const int rc = Call(soap, endpoint, nullptr, page, &response);
        *result = response.*Field;
        return rc;
    };
}

// Returns the child elements of the payload's root, one per record. Text that isn't XML, an empty
// payload included, gives an empty list and leaves rootName untouched, which is how payloads()
// tells a document with no records from no document at all.
QList<QDomElement> records(const QString &payload, QString *rootName = nullptr)
{
    QDomDocument doc;
    if (!doc.setContent(payload))
        return {};
    if (rootName)
        *rootName = doc.documentElement().tagName();
    QList<QDomElement> list;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list.append(e);
    return list;
}

// A missing child or a null record gives an empty string, so comparisons fail instead of crashing.
QString field(const QDomElement &record, const char *name)
{
    return record.firstChildElement(name).text();
}

} // namespace

// Registers Operation with the meta-type system so QTest can hold it in a data column.
Q_DECLARE_METATYPE(Operation)

class TestServerSoap : public QObject
{
    Q_OBJECT

private:
    ServerProcess m_server;
    CallResult call(const Operation &op) { return callService(m_server.soapEndpoint(), op); }
    // idText keeps the UTF-8 bytes alive for the whole call because getAlbum captures only their
    // pointer; a call that returns no record gives a null element.
    QDomElement album(const QString &id)
    {
        const QByteArray idText = id.toUtf8();
        const auto list = records(call(getAlbum(idText.constData())).payload);
        return list.isEmpty() ? QDomElement() : list.first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    }

    void cleanupTestCase()
    {
        // Clients that connected and sent nothing must not hold up a clean stop.
        QTcpSocket idleSoap, idleWeb;
        idleSoap.connectToHost(QStringLiteral("127.0.0.1"), m_server.soapPort());
        idleWeb.connectToHost(QStringLiteral("127.0.0.1"), m_server.httpPort());
        QVERIFY(idleSoap.waitForConnected(5000) && idleWeb.waitForConnected(5000));
        // Both sockets are still connected here, so a server that waited for them would miss
        // stop()'s 10 s limit and the exit code would read -1.
        QCOMPARE(m_server.stop(), 0);
    }

    void payloads_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("recordCount");
        QTest::addColumn<QString>("firstField"); // a field every record must carry
        // Class 1 holds 66 books: six full pages and one of six.
        QTest::newRow("list first page") << getList(1, 1, 1) << 10 << "image";
        QTest::newRow("list last page") << getList(1, 7, 1) << 6 << "image";
        // Past the last page, page zero and an unknown class each still return a document, only
        // without records.
        QTest::newRow("list past the end") << getList(1, 8, 1) << 0 << "";
        QTest::newRow("list page zero") << getList(1, 0, 1) << 0 << "";
        QTest::newRow("list unknown class") << getList(999, 1, 1) << 0 << "";
        // An order value outside the 1 to 3 used in listOrderings still returns a full page.
        QTest::newRow("list unknown order") << getList(2, 1, 9) << 10 << "title";
        QTest::newRow("newest") << ranking<ns1__GetNewestResponse, soap_call_ns1__GetNewest,
                                           &ns1__GetNewestResponse::ns1__GetNewestResult>(1)
                                << 10 << "id";
        QTest::newRow("hottest") << ranking<ns1__GetHottestResponse, soap_call_ns1__GetHottest,
                                            &ns1__GetHottestResponse::ns1__GetHottestResult>(1)
                                 << 10 << "score";
        QTest::newRow("comment most") << ranking<ns1__GetCommentMostResponse, soap_call_ns1__GetCommentMost,
                                                 &ns1__GetCommentMostResponse::ns1__GetCommentMostResult>(1)
                                      << 10 << "title";
        QTest::newRow("recommend") << ranking<ns1__GetRecommendResponse, soap_call_ns1__GetRecommend,
                                              &ns1__GetRecommendResponse::ns1__GetRecommendResult>(1)
                                   << 10 << "image";
        QTest::newRow("rate") << ranking<ns1__GetRateResponse, soap_call_ns1__GetRate,
                                         &ns1__GetRateResponse::ns1__GetRateResult>(1)
                              << 10 << "score";
        // Page 999 lies past every ranking, giving an empty document.
        QTest::newRow("rate out of range") << ranking<ns1__GetRateResponse, soap_call_ns1__GetRate,
                                                      &ns1__GetRateResponse::ns1__GetRateResult>(999)
                                           << 0 << "";
        QTest::newRow("album") << getAlbum("3") << 1 << "path";
        QTest::newRow("album unknown id") << getAlbum("99999") << 0 << "";
        // Ids that are not plain numbers, or that match nothing, must give no record rather than
        // some other book.
        QTest::newRow("album id not a number") << getAlbum("3 OR 1=1") << 0 << "";
        QTest::newRow("album empty id") << getAlbum("") << 0 << "";
    }

    void payloads()
    {
        QFETCH(Operation, operation);
        QFETCH(int, recordCount);
        QFETCH(QString, firstField);
        const CallResult result = call(operation);
        // Even the rows that expect no records must come back as SOAP_OK, not as a fault.
        QCOMPARE(result.error, SOAP_OK);
        QString root;
        const auto list = records(result.payload, &root);
        QVERIFY2(!root.isEmpty(), qPrintable(result.payload)); // even an empty answer is a document
        QCOMPARE(list.size(), recordCount);
        // In the zero-record rows firstField is empty and this loop never runs.
        for (const QDomElement &record : list)
            QVERIFY(!record.firstChildElement(firstField).isNull());
    }

    // The class list must name at least five classes in at least three groups, one of them empty,
    // and the first class must page out to exactly its own count.
    void classListCountsMatchPaging()
    {
        const auto classes = records(call(getClassList()).payload);
        QVERIFY(classes.size() >= 5);
        QSet<QString> groups;
        bool emptyClass = false;
        for (const QDomElement &c : classes) {
            const QString name = field(c, "className");
            const int dash = name.indexOf('-');
            // A name splits at its first dash into group and class, with at least two characters
            // after the dash: "A-xy" passes, while "A-x" and "-xy" fail.
            QVERIFY2(dash > 0 && name.size() > dash + 2, qPrintable(name));
            groups.insert(name.left(dash));
            emptyClass |= field(c, "classCount") == "0";
        }
        QVERIFY(groups.size() >= 3);
        QVERIFY(emptyClass);
        // Paging through a class yields exactly its count of distinct books.
        const QDomElement first = classes.first();
        const int count = field(first, "classCount").toInt();
        QVERIFY(count > 60);
        QSet<QString> ids;
        // (count + 9) / 10 rounds up to whole pages of 10: a count of 66 gives 7 pages. The set
        // drops repeats, so a book shown on two pages, or one never shown, leaves ids short of
        // count.
        for (int page = 1; page <= (count + 9) / 10; ++page)
            for (const QDomElement &book :
                 records(call(getList(field(first, "classIndex").toInt(), page, 2)).payload))
                ids.insert(field(book, "id"));
        QCOMPARE(ids.size(), count);
    }

    void listOrderings_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("key");
        QTest::newRow("newest") << 1 << "time";
        QTest::newRow("hottest") << 2 << "click";
        QTest::newRow("most commented") << 3 << "commentCount";
    }

    // Reads each listed book's sort key from its album record and requires the values never to
    // rise down the first page; previous starts at the largest qint64 so the first book always
    // passes.
    void listOrderings()
    {
        QFETCH(int, order);
        QFETCH(QString, key);
        qint64 previous = std::numeric_limits<qint64>::max();
        const auto books = records(call(getList(1, 1, order)).payload);
        QCOMPARE(books.size(), 10);
        for (const QDomElement &book : books) {
            const qint64 value = field(album(field(book, "id")), key.toUtf8().constData()).toLongLong();
            QVERIFY2(value <= previous, qPrintable(key));
            previous = value;
        }
    }

    void albumAddressesFollowHttpPort()
    {
        // Book 3 gives absolute chapter addresses, book 4 site-relative ones; covers use both
        // "/" and "./" forms.
        const QStringList absolute = field(album("3"), "path").split('\n');
        QVERIFY(absolute.size() >= 3);
        // Each path line holds some text, a comma and the address; section(',', 1) keeps
        // everything after the first comma. Absolute addresses must carry the HTTP port the server
        // bound, as siteBase does.
        QCOMPARE(absolute.first().section(',', 1), m_server.siteBase() + "/audio/3/1.mp3");
        const QDomElement relative = album("4");
        QCOMPARE(field(relative, "path").split('\n').first().section(',', 1), QString("./audio/4/1.mp3"));
        // childCount must agree with the number of path lines.
        QCOMPARE(field(relative, "childCount").toInt(), field(relative, "path").split('\n').size());
        QVERIFY(field(relative, "image").startsWith("./"));
        QVERIFY(field(album("3"), "image").startsWith("/"));
        // The relative address, requested on the web port, must resolve to a file the server
        // serves.
        QCOMPARE(httpGet(m_server.httpPort(), "/audio/4/1.mp3").status, 200);
    }

    // Sends a SOAP 1.2 GetList by hand, with the service namespace from Globals, to check the wire
    // format without gSOAP's serializer, then asks for the same page through the generated client.
    void handWrittenEnvelope()
    {
        const QByteArray ns = Globals::serviceNs().toUtf8();
        const QByteArray envelope =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:ns1=\"" +
            ns +
            "\">"
            "<SOAP-ENV:Body><ns1:GetList><ns1:classIndex>2</ns1:classIndex><ns1:pageIndex>1</ns1:pageIndex>"
            "<ns1:orderType>1</ns1:orderType></ns1:GetList></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        const HttpReply reply = httpPost(m_server.soapPort(), "/AureloServiceAndroid.asmx",
                                         "application/soap+xml; charset=utf-8", envelope);
        QCOMPARE(reply.status, 200);
        QDomDocument doc;
        // Namespace processing is on so the result element's namespace URI can be compared below.
        QVERIFY(doc.setContent(reply.body, true));
        const QDomElement result = doc.documentElement()
                                       .firstChildElement("Body")
                                       .firstChildElement("GetListResponse")
                                       .firstChildElement("GetListResult");
        QCOMPARE(result.namespaceURI(), QString::fromUtf8(ns));
        // The result holds the payload as child elements rather than escaped text, so its first
        // child element is the payload root, with one element per book.
        const QDomElement payloadRoot = result.firstChildElement();
        QVERIFY(!payloadRoot.isNull());
        int books = 0;
        for (QDomElement e = payloadRoot.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            ++books;
        QCOMPARE(books, 10);
        // The same page through the generated client.
        QCOMPARE(records(call(getList(2, 1, 1)).payload).size(), 10);
    }

    // Each body is a way a POST to the right address can fail to be a valid call; every one must
    // end in a SOAP 1.2 fault.
    void malformedRequestsGetFault_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not xml") << QByteArray("hello");
        QTest::newRow("cut short") << QByteArray(
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\"><SOAP-ENV:Bo");
        QTest::newRow("no envelope") << QByteArray("<GetClassList/>");
        QTest::newRow("empty") << QByteArray();
        // The DOCTYPE declares an entity that is used inside Body; it must lead to a fault like
        // the other rows.
        QTest::newRow("document type with entities")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaa\">]>"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
                          "<SOAP-ENV:Body>&a;</SOAP-ENV:Body></SOAP-ENV:Envelope>");
        QTest::newRow("unknown operation")
            << QByteArray("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
                          "<SOAP-ENV:Body><Nothing/></SOAP-ENV:Body></SOAP-ENV:Envelope>");
        QTest::newRow("operation outside the service namespace")
            << QByteArray("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:x=\"http://elsewhere.example/\"><SOAP-ENV:Body><x:GetClassList/>"
                          "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
        // A well-formed call in the service namespace whose page number is not a number.
        QTest::newRow("bad number")
            << ("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:ns1=\"" +
                Globals::serviceNs().toUtf8() +
                "\"><SOAP-ENV:Body><ns1:GetNewest><ns1:pageIndex>x</ns1:pageIndex></ns1:GetNewest>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
    }

    void malformedRequestsGetFault()
    {
        QFETCH(QByteArray, body);
        const HttpReply reply = httpPost(m_server.soapPort(), "/AureloServiceAndroid.asmx",
                                         "application/soap+xml; charset=utf-8", body);
        // On failure the reply headers are printed, showing what status came back.
        QVERIFY2(reply.status >= 400, reply.headers.constData());
        QDomDocument doc;
        QVERIFY(doc.setContent(reply.body, true));
        const QDomElement fault = doc.documentElement().firstChildElement("Body").firstChildElement("Fault");
        // The fault must sit in the SOAP 1.2 envelope namespace, with a non-empty reason text.
        QCOMPARE(fault.namespaceURI(), QString("http://www.w3.org/2003/05/soap-envelope"));
        QVERIFY(!fault.firstChildElement("Reason").firstChildElement("Text").text().isEmpty());
        // The service keeps serving.
        QCOMPARE(records(call(getList(1, 1, 1)).payload).size(), 10);
    }

    // The service answers SOAP at its one address, and SOAP 1.2 only; anything else gets
    // the plain HTTP error its web server would give.
    void refusedBeforeSoap_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray envelope = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
                                    "xmlns:ns1=\"" + Globals::serviceNs().toUtf8() +
                                    "\"><SOAP-ENV:Body><ns1:GetClassList/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        // Builds the whole request so path and Content-Type can vary while the body stays a valid
        // GetClassList call; an empty type leaves the Content-Type header out.
        const auto post = [&](const QByteArray &target, const QByteArray &type) {
            return "POST " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                   (type.isEmpty() ? QByteArray() : "Content-Type: " + type + "\r\n") +
                   "Content-Length: " + QByteArray::number(envelope.size()) + "\r\n\r\n" + envelope;
        };
        const QByteArray soap12 = "application/soap+xml; charset=utf-8";
        QTest::newRow("accepted") << post("/AureloServiceAndroid.asmx", soap12) << 200;
        QTest::newRow("other path") << post("/Other.asmx", soap12) << 404;
        QTest::newRow("root") << post("/", soap12) << 404;
        QTest::newRow("path continues") << post("/AureloServiceAndroid.asmx/x", soap12) << 404;
        // text/xml is the SOAP 1.1 content type, so it gets 415 like any other wrong type.
        QTest::newRow("SOAP 1.1 type") << post("/AureloServiceAndroid.asmx", "text/xml; charset=utf-8") << 415;
        QTest::newRow("form type") << post("/AureloServiceAndroid.asmx", "application/x-www-form-urlencoded") << 415;
        QTest::newRow("no type") << post("/AureloServiceAndroid.asmx", {}) << 415;
        QTest::newRow("GET") << QByteArray("GET /AureloServiceAndroid.asmx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                             << 405;
    }

    void refusedBeforeSoap()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const HttpReply reply = rawRequest(m_server.soapPort(), request);
        QCOMPARE(reply.status, status);
        // Only the accepted row may reach the service, which its GetClassList result in the body
        // shows.
        QCOMPARE(reply.body.contains("GetClassListResult"), status == 200);
    }

    void operationsTheClientDoesNotSend()
    {
        // A comment added over SOAP is listed by GetComment and counted by GetAlbum.
        const int before = field(album("5"), "commentCount").toInt();
        // Writable arrays because the generated calls take char*; they outlive every lambda below,
        // which captures them by reference.
        char id[] = "5", text[] = "很好听", empty[] = "";
        const CallResult added = call([&](struct soap *soap, const char *endpoint, char **result) {
            ns1__AddCommentResponse response;
            const int rc = soap_call_ns1__AddComment(soap, endpoint, nullptr, id, text, &response);
            *result = response.ns1__AddCommentResult;
            return rc;
        });
        // value(0) gives a null element when no record came back, so field() returns empty and the
        // comparison fails instead of crashing.
        QCOMPARE(field(records(added.payload).value(0), "status"), QString("true"));
        QCOMPARE(field(album("5"), "commentCount").toInt(), before + 1);
        const CallResult listed = call([&](struct soap *soap, const char *endpoint, char **result) {
            ns1__GetCommentResponse response;
            const int rc = soap_call_ns1__GetComment(soap, endpoint, nullptr, id, &response);
            *result = response.ns1__GetCommentResult;
            return rc;
        });
        QCOMPARE(field(records(listed.payload).value(0), "content"), QString::fromUtf8(text));
        // Empty suggestion fields must be refused with status false.
        const CallResult refused = call([&](struct soap *soap, const char *endpoint, char **result) {
            ns1__AddSuggestResponse response;
            const int rc = soap_call_ns1__AddSuggest(soap, endpoint, nullptr, empty, empty, &response);
            *result = response.ns1__AddSuggestResult;
            return rc;
        });
        QCOMPARE(field(records(refused.payload).value(0), "status"), QString("false"));

        // Searching for this key must find at least one book, and every hit must have the key in
        // its title.
        const CallResult found = call([&](struct soap *soap, const char *endpoint, char **result) {
            ns1__GetSearchResponse response;
            char key[] = "星辰";
            const int rc = soap_call_ns1__GetSearch(soap, endpoint, nullptr, key, 1, &response);
            *result = response.ns1__GetSearchResult;
            return rc;
        });
        QVERIFY(!records(found.payload).isEmpty());
        for (const QDomElement &book : records(found.payload))
            QVERIFY(field(book, "title").contains(QString::fromUtf8("星辰")));

        const CallResult version = call([&](struct soap *soap, const char *endpoint, char **result) {
            ns1__GetNewestVersionResponse response;
            const int rc = soap_call_ns1__GetNewestVersion(soap, endpoint, nullptr, &response);
            *result = response.ns1__GetNewestVersionResult;
            return rc;
        });
        QCOMPARE(field(records(version.payload).value(0), "version"), QString("v1.07"));

        // GetServerDate returns a number rather than a string, so it does not fit Operation; it
        // and HelloWorld share one context here, released in the same three steps as in
        // callService.
        struct soap *soap = soap_new1(SOAP_C_UTFSTRING);
        soap_set_namespaces(soap, catalogueNamespaces());
        const QByteArray endpoint = m_server.soapEndpoint().toUtf8();
        ns1__HelloWorldResponse hello;
        QCOMPARE(soap_call_ns1__HelloWorld(soap, endpoint.constData(), nullptr, &hello), SOAP_OK);
        QVERIFY(hello.ns1__HelloWorldResult && *hello.ns1__HelloWorldResult);
        ns1__GetServerDateResponse date;
        QCOMPARE(soap_call_ns1__GetServerDate(soap, endpoint.constData(), nullptr, &date), SOAP_OK);
        QVERIFY(date.ns1__GetServerDateResult > 1700000000);
        soap_destroy(soap);
        soap_end(soap);
        soap_free(soap);
    }

    void hugeRequestRefused()
    {
        // 3 MiB of plain bytes, refused by size with 413, after which the service must still
        // answer GetClassList.
        const QByteArray body(3 * 1024 * 1024, 'x');
        const HttpReply reply = httpPost(m_server.soapPort(), "/AureloServiceAndroid.asmx",
                                         "application/soap+xml; charset=utf-8", body);
        QCOMPARE(reply.status, 413);
        QCOMPARE(records(call(getClassList()).payload).isEmpty(), false);
    }

    void concurrentClients()
    {
        // Eight threads each run an album call and a list call at the same time, each on its own
        // soap context through callService; answered is atomic because the threads increment it
        // concurrently.
        constexpr int kClients = 8;
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        const QString endpoint = m_server.soapEndpoint();
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                // id lives until the thread's lambda ends, so the pointer getAlbum captures stays
                // valid through the call.
                const std::string id = std::to_string(i + 1);
                const CallResult a = callService(endpoint, getAlbum(id.c_str()));
                // Thread i asks for class 1 + i % 2, page 1 + i % 6 and order 1 + i % 3: thread 5
                // asks for class 2, page 6, order 3, which must still hold 10 books.
                const CallResult b = callService(endpoint, getList(1 + i % 2, 1 + i % 6, 1 + i % 3));
                if (a.error == SOAP_OK && records(a.payload).size() == 1 && b.error == SOAP_OK &&
                    records(b.payload).size() == 10)
                    ++answered;
            });
        }
        for (auto &client : clients)
            client.join();
        // Every thread must have had full answers to both of its calls.
        QCOMPARE(answered.load(), kClients);
    }
};

QTEST_GUILESS_MAIN(TestServerSoap)
#include "tst_server_soap.moc"
