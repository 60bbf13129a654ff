/*
 * A shared client for the web API. Each call builds an address from m_apiBase, the action and
 * percent-encoded query pairs, then tags the reply with its request kind. httpFinished reads that
 * tag, falling back to m_requestKind, and turns the body into a JSON object. It then dispatches by
 * kind, emitting signals that mostly carry the cleaned JSON text and the status flag. The login
 * name, balance, current book and bought ids are shared across calls, and login clears all of
 * them. Buying runs as a chain of replies joined by the service's own signals, which the
 * constructor connects back to its slots.
 */
#include "PersonalService.h"

#include "CataloguePayloads.h"
#include "Globals.h"
#include "NetworkTrust.h"
#include "ServicePrompt.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// The kind of the request that produced a reply travels with the reply itself, so that
// overlapping requests on one instance are each read the right way.
const char *const kKindProperty = "aureloRequestKind";
const char *const kSupersededProperty = "aureloSuperseded";

// Values go into addresses and form bodies percent-encoded, so that "&", "#", "+", "%"
// and non-ASCII text arrive intact.
QString encoded(const QString &value)
{
    // Only unreserved characters stay unencoded, and the text goes through UTF-8 first, so "a b+c"
    // becomes "a%20b%2Bc". Names are inserted by send as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

PersonalService::PersonalService(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_apiBase(g_apiBase)
{
    qRegisterMetaType<ServiceFailure>();
    NetworkTrust::secure(m_manager);
    connect(m_manager, &QNetworkAccessManager::finished, this, &PersonalService::httpFinished);
    // These self-connections turn the internal signals emitted from httpFinished, handleBuyCheck
    // and the timers into the next request.
    connect(this, &PersonalService::signalGetDD, this, &PersonalService::getDD);
    connect(this, &PersonalService::signalBuyBookGetPrice, this, &PersonalService::slotBuyBookGetPrice);
    connect(this, &PersonalService::signalBuyBookDoBuy, this, &PersonalService::slotBuyBookDoBuy);
    connect(this, &PersonalService::signalUpdateBuyIds, this, &PersonalService::getBuyHistory);
}

PersonalService::~PersonalService() = default;

PersonalService *PersonalService::instance()
{
    // A function-local static: built on the first call, and every later call returns the same
    // object.
    static PersonalService *shared = new PersonalService();
    return shared;
}

void PersonalService::tag(QNetworkReply *reply, RequestKind kind)
{
    reply->setProperty(kKindProperty, int(kind));
}

void PersonalService::get(RequestKind kind, const QString &action, const QList<QPair<QString, QString>> &query)
{
    // get records the kind as the fallback for untagged replies. send alone leaves that fallback
    // untouched, as the buy steps need.
    m_requestKind = kind;
    send(kind, action, query);
}

void PersonalService::send(RequestKind kind, const QString &action, const QList<QPair<QString, QString>> &query)
{
    QString text = m_apiBase + action;
    for (const auto &item : query)
        text += QLatin1Char('&') + item.first + QLatin1Char('=') + encoded(item.second);
    m_lastReply = m_manager->get(QNetworkRequest(QUrl(text)));
    tag(m_lastReply, kind);
}

void PersonalService::login(const QString &username, const QString &password)
{
    // All user state is reset before the request, so a failed login leaves the service logged out
    // with no balance and no bought ids.
    m_loggedIn = false;
    m_userName.clear();
    m_currentBookId.clear();
    m_balance = 0;
    m_balanceKnown = false;
    m_boughtIds.clear();
    get(Login, QStringLiteral("doLogin"),
        {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
}

void PersonalService::getDD()
{
    if (!m_loggedIn)
        return;
    get(Balance, QStringLiteral("getDD"), {{QStringLiteral("username"), m_userName}});
}

void PersonalService::buyBook(const QString &bookId)
{
    // m_boughtIds holds only ids from buy-history replies received since login. A match answers at
    // once, without any request.
    if (m_boughtIds.contains(bookId)) {
        ServicePrompt::current()->inform(QStringLiteral("提示"), QStringLiteral("已购买过，不需再次购买！"));
        emit doBuyFinished(QString(), true);
        return;
    }
    // The book is kept for the later steps. The balance request is tagged BuyCheck, so
    // handleBuyCheck reads it rather than the Balance case.
    m_currentBookId = bookId;
    get(BuyCheck, QStringLiteral("getDD"), {{QStringLiteral("username"), m_userName}});
}

void PersonalService::slotBuyBookGetPrice()
{
    // The price reply is the next step of the buy flow, whatever was started meanwhile.
    send(BuyCheck, QStringLiteral("getPrice"), {{QStringLiteral("target_id"), m_currentBookId}});
}

void PersonalService::slotBuyBookDoBuy()
{
    send(BuyDo, QStringLiteral("doBuy"),
        {{QStringLiteral("username"), m_userName}, {QStringLiteral("bookid"), m_currentBookId}});
}

void PersonalService::getComment(const QString &bookId)
{
    get(Comments, QStringLiteral("getComment"),
        {{QStringLiteral("bookid"), bookId}, {QStringLiteral("page"), QStringLiteral("0")},
         {QStringLiteral("no"), QStringLiteral("10000")}});
}

void PersonalService::postComment(const QString &content, const QString &targetId)
{
    QNetworkRequest request(QUrl(m_apiBase + QStringLiteral("postComment")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Values are percent-encoded and the body is sent as UTF-8, matching the form content type.
    const QString body = QStringLiteral("username=") + encoded(m_userName) + QStringLiteral("&target_id=") +
                         encoded(targetId) + QStringLiteral("&content=") + encoded(content);
    m_requestKind = PostComment;
    tag(m_manager->post(request, body.toUtf8()), PostComment);
}

void PersonalService::getBuyHistory()
{
    get(BuyHistory, QStringLiteral("getBuyHistory"), {{QStringLiteral("username"), m_userName}});
}

void PersonalService::getFavorite()
{
    get(Favourites, QStringLiteral("getMark"), {{QStringLiteral("username"), m_userName}});
}

void PersonalService::search(const QString &keyword)
{
    // Only the latest search is answered: an earlier one still under way is given up, so
    // that its answer can never arrive after (and replace) the newer one.
    if (m_searchReply) {
        // Marked before abort, so the finished signal that the abort produces is dropped by
        // httpFinished.
        m_searchReply->setProperty(kSupersededProperty, true);
        m_searchReply->abort();
    }
    get(Search, QStringLiteral("doSearch"), {{QStringLiteral("q"), keyword}});
    m_searchReply = m_lastReply;
}

void PersonalService::sendPresent(const QString &bookId, const QString &typeId)
{
    get(Present, QStringLiteral("doPressent"),
        {{QStringLiteral("username"), m_userName}, {QStringLiteral("bookid"), bookId},
         {QStringLiteral("typeid"), typeId}});
}

void PersonalService::getPresentList()
{
    get(PresentList, QStringLiteral("getPressentList"));
}

void PersonalService::getHotCast()
{
    get(HotCast, QStringLiteral("get_hot_cast"));
}

void PersonalService::fail(RequestKind kind, const ServiceFailure &failure)
{
    qCWarning(lcWebApi).noquote() << QMetaEnum::fromType<RequestKind>().valueToKey(kind) << "failed:"
                                  << failure.reason();
    emit signalRequestFailed(kind, failure);
}

void PersonalService::httpFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->property(kSupersededProperty).toBool())
        return; // given up for a newer request of its kind: no answer at all
    const QVariant tagged = reply->property(kKindProperty);
    // Every request started through send or postComment carries the tag; the fallback covers any
    // reply that lacks it.
    const RequestKind kind = tagged.isValid() ? RequestKind(tagged.toInt()) : m_requestKind;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        // An error status is the server's answer; anything else never reached it (a
        // certificate that was not accepted, or a redirect to plain http, says so).
        const QString refused = NetworkTrust::failureText(reply);
        // Example: a 404 with no trust refusal is a status failure. A timeout with status 0, or a
        // refused certificate, is a network failure, and the refusal text is preferred.
        fail(kind, status >= 400 && refused.isEmpty()
                       ? ServiceFailure::status(status, reply->errorString())
                       : ServiceFailure::network(refused.isEmpty() ? reply->errorString() : refused));
        return;
    }

    // The body is cleaned before parsing, and the cleaned text is what every signal below carries.
    const QString json = cleanJsonReply(reply->readAll());
    QJsonObject object;
    if (!parseJsonObject(json, &object)) {
        qDebug() << "An error occurred during parsing";
        fail(kind, ServiceFailure::badAnswer(QStringLiteral("not a JSON object")));
        return;
    }
    const bool succeeded = jsonStatus(object);

    switch (kind) {
    case Login:
        if (succeeded) {
            const UserInfo user = readLoginUser(object);
            m_loggedIn = true;
            m_userName = user.username;
            takeBalance(object.value(QStringLiteral("user")).toObject().value(QStringLiteral("jifen")));
        }
        emit loginFinished(json);
        break;
    case BuyDo:
        if (readBuyReply(object).succeeded()) {
            emit doBuyFinished(json, true);
            // On success, the bought ids refresh after one second and the balance after three,
            // both through the self-connected signals.
            QTimer::singleShot(3000, this, [this] { emit signalGetDD(); });
            QTimer::singleShot(1000, this, [this] { emit signalUpdateBuyIds(); });
        } else {
            emit doBuyFinished(json, false);
        }
        break;
    case Balance:
        // signalUpdateDerUvo is emitted only when deruvo parses as an integer.
        if (takeBalance(object.value(QStringLiteral("deruvo"))))
            emit signalUpdateDerUvo(m_balance);
        break;
    case BuyCheck:
        handleBuyCheck(object);
        break;
    case Comments:
        emit signalGetCommentFinished(json, succeeded);
        break;
    case BuyHistory:
        // Listeners run before the ids are merged, so they still see m_boughtIds without this
        // reply's books.
        emit signalGetBuyHistoryFinished(json, succeeded);
        if (succeeded)
            addBoughtIds(&m_boughtIds, readBuyHistory(object));
        break;
    case PostComment:
        emit signalCommentFinished(json, succeeded);
        break;
    case Favourites:
        emit signalGetFavoriteFinished(json, succeeded);
        break;
    case Search:
        emit signalSearchFinished(json, succeeded);
        break;
    case Present:
        emit signalDoPresentFinished(json, succeeded);
        break;
    case PresentList:
        emit signalGetPressentListFinished(json, succeeded);
        break;
    case HotCast:
        emit sig_getHotCastFinished(json, succeeded);
        break;
    case NoRequest:
        break;
    }
}

bool PersonalService::takeBalance(const QJsonValue &value)
{
    bool ok = false;
    // Surrounding spaces are trimmed, so " 120 " gives 120. "12.5" or empty text fails the
    // conversion, marks the balance unknown and keeps the old m_balance value.
    const int balance = jsonText(value).trimmed().toInt(&ok, 10);
    m_balanceKnown = ok;
    if (ok)
        m_balance = balance;
    return ok;
}

// One step of the buy flow: first the balance (getDD), then the price (getPrice), then
// either doBuy or the questions.
void PersonalService::handleBuyCheck(const QJsonObject &object)
{
    const QString deruvo = jsonText(object.value(QStringLiteral("deruvo")));
    // The two BuyCheck replies are told apart by their fields: a non-empty deruvo marks the
    // balance step, and otherwise rs is the price. With neither, the flow stops silently.
    if (!deruvo.isEmpty()) {
        takeBalance(object.value(QStringLiteral("deruvo")));
        emit signalBuyBookGetPrice();
        return;
    }
    const QString rs = jsonText(object.value(QStringLiteral("rs")));
    if (rs.isEmpty())
        return;
    // A free book is bought at once; a priced one after the user agrees and when the balance covers it.
    const int price = readNumber(rs);
    // A price below 1, including an rs that does not read as a number, skips both questions and
    // buys at once.
    if (price >= 1) {
        const QString confirm = QStringLiteral("需要扣除") + rs + QStringLiteral("听豆,是否购买？");
        if (!ServicePrompt::current()->confirm(QStringLiteral("提示"), confirm))
            return;
        // An unknown balance refuses nothing: the service decides.
        if (m_balanceKnown && m_balance < price) {
            // Example: a price of 30 with a known balance of 20 reaches this question and never
            // sends doBuy. With the balance unknown, the purchase goes ahead.
            const QString topUp = QStringLiteral("听豆不够，当前听豆为") + QString::number(m_balance) +
                                  QStringLiteral("是否进入充值？");
            if (ServicePrompt::current()->confirm(QStringLiteral("提示"), topUp))
                QDesktopServices::openUrl(QUrl(g_accountBase + QStringLiteral("/User/Pay/index")));
            return;
        }
    }
    // Sets the fallback kind for the doBuy reply, which send also tags as BuyDo.
    m_requestKind = BuyDo;
    emit signalBuyBookDoBuy();
}
