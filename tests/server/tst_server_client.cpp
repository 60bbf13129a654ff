/*
 * Runs the player's AureloService client against a server started once for the whole test case,
 * with one data row per catalogue operation. Each row creates a client, connects that operation's
 * ended signal to a lambda that records the result, starts the call, and waits until the client
 * object has been deleted, which the QPointer detects. The recorded payload is then read with the
 * CataloguePayloads readers. The server must exit with code 0 on SIGTERM at the end.
 */
#include "AureloService.h"
#include "CataloguePayloads.h"
#include "ServerHarness.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

// The player's own catalogue client against the running stand-in service: every one of the
// eight operations answers, and its payload reads into records.
class TestServerClient : public QObject
{
    Q_OBJECT

    ServerProcess m_server;

private Q_SLOTS:
    // A failed start reports the harness's reason, for example a missing ready line.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }
    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void everyOperation_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("GetClassList") << int(AureloService::OpGetClassList);
        QTest::newRow("GetList") << int(AureloService::OpGetList);
        QTest::newRow("GetAlbum") << int(AureloService::OpGetAlbum);
        QTest::newRow("GetCommentMost") << int(AureloService::OpGetCommentMost);
        QTest::newRow("GetHottest") << int(AureloService::OpGetHottest);
        QTest::newRow("GetNewest") << int(AureloService::OpGetNewest);
        QTest::newRow("GetRate") << int(AureloService::OpGetRate);
        QTest::newRow("GetRecommend") << int(AureloService::OpGetRecommend);
    }

    void everyOperation()
    {
        QFETCH(int, operation);
        // The test never deletes the client; it waits for this QPointer to turn null, so the
        // client must delete itself once its call has ended.
        QPointer<AureloService> client = new AureloService;
        client->setEndpoint(m_server.soapEndpoint());
        QString res, errStr;
        bool isError = true;
        int ended = 0;
        // Counts deliveries so the check below catches a signal sent twice or never; isError
        // starts true so a signal that never arrives cannot pass as success.
        const auto record = [&](QString r, bool e, QString s) {
            res = r;
            isError = e;
            errStr = s;
            ++ended;
        };
        bool started = false;
        switch (operation) {
        case AureloService::OpGetClassList:
            connect(client, &AureloService::ended_GetClassList, this, record);
            started = client->start_GetClassList();
            break;
        case AureloService::OpGetList:
            connect(client, &AureloService::ended_GetList, this, record);
            // First page of class 1, ordered by OrderHottest.
            started = client->start_GetList(1, OrderHottest, 1);
            break;
        case AureloService::OpGetAlbum:
            connect(client, &AureloService::ended_GetAlbum, this, record);
            // Album "3", which the album branch below compares against book.id.
            started = client->start_GetAlbum(QStringLiteral("3"));
            break;
        case AureloService::OpGetCommentMost:
            connect(client, &AureloService::ended_GetCommentMost, this, record);
            started = client->start_GetCommentMost(1);
            break;
        case AureloService::OpGetHottest:
            connect(client, &AureloService::ended_GetHottest, this, record);
            started = client->start_GetHottest(1);
            break;
        case AureloService::OpGetNewest:
            connect(client, &AureloService::ended_GetNewest, this, record);
            started = client->start_GetNewest(1);
            break;
        case AureloService::OpGetRate:
            connect(client, &AureloService::ended_GetRate, this, record);
            started = client->start_GetRate(1);
            break;
        case AureloService::OpGetRecommend:
            connect(client, &AureloService::ended_GetRecommend, this, record);
            started = client->start_GetRecommend(1);
            break;
        }
        QVERIFY(started);
        // Waits up to 20 s for deletion rather than for the signal alone, so a client that signals
        // but stays alive fails here.
        QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), 20000);
        // Exactly one ended signal per started call.
        QCOMPARE(ended, 1);
        QVERIFY2(!isError, qPrintable(errStr));

        if (operation == AureloService::OpGetClassList) {
            QList<ClassRecord> classes;
            QVERIFY(readClassList(res, &classes));
            QVERIFY(!classes.isEmpty());
            // The first class must carry a group name and a positive index.
            QVERIFY(!classes.first().group.isEmpty() && classes.first().index > 0);
        } else if (operation == AureloService::OpGetAlbum) {
            BookEntity book;
            QVERIFY(readAlbum(res, &book));
            QCOMPARE(book.id, QStringLiteral("3"));
            // The album must yield an address for its first chapter.
            QVERIFY(!firstChapterAddress(book).isEmpty());
        } else {
            QList<BookRecord> books;
            QVERIFY(readBookList(res, &books));
            // Every list-type row asks for page 1, which holds at most 10 books.
            QVERIFY(!books.isEmpty() && books.size() <= 10);
            QVERIFY(!books.first().id.isEmpty() && !books.first().title.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestServerClient)
#include "tst_server_client.moc"
