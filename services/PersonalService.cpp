#include "PersonalService.h"

#include "Globals.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

PersonalService::PersonalService(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_apiBase(g_apiBase)
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &PersonalService::httpFinished);
}

PersonalService::~PersonalService() = default;

PersonalService *PersonalService::instance()
{
    static PersonalService *shared = new PersonalService();
    return shared;
}

void PersonalService::login(const QString &, const QString &) {}
void PersonalService::buyBook(const QString &) {}
void PersonalService::getComment(const QString &) {}
void PersonalService::postComment(const QString &, const QString &) {}
void PersonalService::search(const QString &) {}
void PersonalService::sendPresent(const QString &, const QString &) {}
void PersonalService::getPresentList() {}
void PersonalService::getHotCast() {}
void PersonalService::getDD() {}
void PersonalService::slotBuyBookGetPrice() {}
void PersonalService::slotBuyBookDoBuy() {}
void PersonalService::getBuyHistory() {}
void PersonalService::getFavorite() {}
void PersonalService::httpFinished(QNetworkReply *reply) { reply->deleteLater(); }
