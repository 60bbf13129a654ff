#pragma once

#include "ServiceFailure.h"

#include <QString>
#include <QThread>
#include <atomic>

// Ordering of a category's book list, sent as GetList's orderType. The fixed underlying
// type lets a caller pass any integer through (the service decides what it means).
enum OrderType : int {
    OrderNewest = 1,
    OrderHottest = 2,
    OrderMostCommented = 3,
};

// One catalogue request. The caller creates the object (no parent), connects the one
// completion signal it needs, and calls one start_ slot. The blocking SOAP call runs on the
// object's own thread; exactly one completion signal (res, isError, errStr) is emitted per
// accepted request, after which the object deletes itself on the creating thread's event
// loop (it stays valid while the slots connected to the signal run).
class AureloService : public QThread
{
    Q_OBJECT
public:
    enum Operation {
        OpNone = 0,
        OpGetClassList = 1,
        OpGetList = 2,
        OpGetAlbum = 3,
        OpGetCommentMost = 4,
        OpGetHottest = 5,
        OpGetNewest = 6,
        OpGetRate = 7,
        OpGetRecommend = 8,
    };

    explicit AureloService(QObject *parent = nullptr);
    ~AureloService() override;

    int opType() const { return OpType; }
    QString endpointUrl() const { return endpoint; }
    // Points this object at another endpoint; only before a start_ call.
    void setEndpoint(const QString &url) { endpoint = url; }
    // Endpoint of every object made after this (GUI thread); empty restores the deployment
    // value. Lets a program aim the requests other objects make at another service.
    static void setDefaultEndpoint(const QString &url);

    // Time-outs of every call made after this (milliseconds). A service that does not
    // accept the connection, or stops sending, is reported as a failure after them.
    static void setTimeouts(int connectMs, int ioMs);
    static int connectTimeoutMs();
    static int ioTimeoutMs();
    // Deadline of a whole call's answer (milliseconds), however slowly it trickles in.
    static void setDeadline(int ms);
    static int deadlineMs();

    // Gives up a call under way: it ends at once as a failure (its completion signal is
    // still emitted). Used when the program quits with a call in flight.
    void abandon();

    // Why the request failed (kind None after a success). Set before the completion signal
    // is emitted, so a slot connected to it may read it through sender().
    ServiceFailure failure() const { return m_failure; }

public slots:
    bool start_GetClassList();
    bool start_GetList(int classIndex, OrderType orderType, int pageIndex);
    bool start_GetAlbum(QString id);
    bool start_GetCommentMost(int pageIndex);
    bool start_GetHottest(int pageIndex);
    bool start_GetNewest(int pageIndex);
    bool start_GetRate(int pageIndex);
    bool start_GetRecommend(int pageIndex);

signals:
    void ended_GetClassList(QString res, bool isError, QString errStr);
    void ended_GetList(QString res, bool isError, QString errStr);
    void ended_GetAlbum(QString res, bool isError, QString errStr);
    void ended_GetCommentMost(QString res, bool isError, QString errStr);
    void ended_GetHottest(QString res, bool isError, QString errStr);
    void ended_GetNewest(QString res, bool isError, QString errStr);
    void ended_GetRate(QString res, bool isError, QString errStr);
    void ended_GetRecommend(QString res, bool isError, QString errStr);

protected:
    void run() override;

private:
    bool startPaged(Operation op, int pageIndex);
    bool launch(Operation op);

    QString endpoint;
    int OpType = OpNone;
    int classIndex = 0;
    int orderType = 0;
    int pageIndex = 0;
    QString id;
    std::atomic<bool> m_abandoned{false};
    ServiceFailure m_failure;
};
