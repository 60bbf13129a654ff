#pragma once

#include "ServiceFailure.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QJsonObject;
class QJsonValue;
class QNetworkAccessManager;
class QNetworkReply;

// Client of the web site's JSON API. Each action is one HTTP request; the reply is
// cleaned, parsed, partly interpreted (sign-in state, balance, bought books, buy flow) and
// handed on as text with a success flag. Each reply is read by the kind of the request that
// produced it, so overlapping requests on one instance do not mix. Runs on the GUI thread.
class PersonalService : public QObject
{
    Q_OBJECT
public:
    enum RequestKind {
        NoRequest = 0,
        Login = 1,
        BuyDo = 6,
        Balance = 7,
        BuyCheck = 8,
        Comments = 9,
        BuyHistory = 10,
        PostComment = 11,
        Favourites = 12,
        Search = 13,
        Present = 14,
        PresentList = 15,
        HotCast = 16,
    };
    Q_ENUM(RequestKind)

    explicit PersonalService(QObject *parent = nullptr);
    ~PersonalService() override;

    // The shared instance for everything tied to the signed-in user; created on first use.
    static PersonalService *instance();

    bool loggedIn() const { return m_loggedIn; }
    QString userName() const { return m_userName; }
    int balance() const { return m_balance; }
    // False until the service named the balance as a whole number; a balance that is not
    // a number is unknown, never 0.
    bool balanceKnown() const { return m_balanceKnown; }
    QString currentBookId() const { return m_currentBookId; }
    QStringList boughtIds() const { return m_boughtIds; }
    RequestKind requestKind() const { return m_requestKind; } // kind of the request last started

    // API base URL (site base + "/index.php?s=Home/Json/"); defaults to the program's.
    QString apiBase() const { return m_apiBase; }
    void setApiBase(const QString &apiBase) { m_apiBase = apiBase; }

    void login(const QString &username, const QString &password);
    void buyBook(const QString &bookId);
    void getComment(const QString &bookId);
    void postComment(const QString &content, const QString &targetId);
    void search(const QString &keyword);
    void sendPresent(const QString &bookId, const QString &typeId);
    void getPresentList();
    void getHotCast();

public slots:
    void getDD();
    void slotBuyBookGetPrice();
    void slotBuyBookDoBuy();
    void getBuyHistory();
    void getFavorite();
    void httpFinished(QNetworkReply *reply);

signals:
    void loginFinished(QString json);
    void doBuyFinished(QString json, bool isSuccess);
    void signalUpdateDerUvo(int balance);
    void signalGetCommentFinished(QString json, bool isSuccess);
    void signalGetBuyHistoryFinished(QString json, bool isSuccess);
    void signalGetFavoriteFinished(QString json, bool isSuccess);
    void signalSearchFinished(QString json, bool isSuccess);
    void signalCommentFinished(QString json, bool isSuccess);
    void signalDoPresentFinished(QString json, bool isSuccess);
    void signalGetPressentListFinished(QString json, bool isSuccess);
    void sig_getHotCastFinished(QString json, bool isSuccess);
    // A request of this kind ended without an answer to hand on: no connection, an error
    // status, or a body that does not parse. Every request ends with either its completion
    // signal or this one.
    void signalRequestFailed(PersonalService::RequestKind kind, ServiceFailure failure);

    // Internal steps, connected to getDD(), slotBuyBookGetPrice(), slotBuyBookDoBuy()
    // and getBuyHistory() of the same object.
    void signalGetDD();
    void signalBuyBookGetPrice();
    void signalBuyBookDoBuy();
    void signalUpdateBuyIds();

private:
    void get(RequestKind kind, const QString &action, const QList<QPair<QString, QString>> &query = {});
    void send(RequestKind kind, const QString &action, const QList<QPair<QString, QString>> &query);
    void handleBuyCheck(const QJsonObject &object);
    // Takes a balance value of a reply; false (the balance unknown) when it is no number.
    bool takeBalance(const QJsonValue &value);
    void tag(QNetworkReply *reply, RequestKind kind);
    void fail(RequestKind kind, const ServiceFailure &failure);

    QNetworkAccessManager *m_manager = nullptr; // child
    QPointer<QNetworkReply> m_lastReply;   // the request last sent
    QPointer<QNetworkReply> m_searchReply; // the latest search, until answered
    RequestKind m_requestKind = NoRequest;
    bool m_loggedIn = false;
    int m_balance = 0;
    bool m_balanceKnown = false;
    QString m_userName;
    QString m_currentBookId;
    QStringList m_boughtIds;
    QString m_apiBase;
};
