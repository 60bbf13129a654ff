/*
 * Walks a fixed chain of downloads on one network manager: the list file first, then the main, mid
 * and personal pictures. Only one request is under way at a time, so the single field m_kind tells
 * httpFinished how to read each reply. fetchAfter is the only place that advances the chain,
 * whether a picture was stored, skipped or refused.
 */
#include "CAdGet.h"

#include "AppPaths.h"
#include "BookEntity.h"
#include "Globals.h"
#include "NetworkTrust.h"
#include "PictureDecoder.h"

#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

namespace {

QString positionOf(CAdGet::Kind kind)
{
    switch (kind) {
    case CAdGet::KindMain: return QStringLiteral("main");
    case CAdGet::KindMid: return QStringLiteral("mid");
    case CAdGet::KindPersonal: return QStringLiteral("personal");
    default: return QString();
    }
}

// The image address of a position; where the list names a position twice, the later line counts.
QString imageUrlOf(const QVector<SAdInfo> &info, const QString &position)
{
    // Searching from the back makes the last matching line win: for lines main^a and main^b the
    // address is b.
    for (auto it = info.crbegin(); it != info.crend(); ++it) {
        if (it->position == position)
            return it->imageUrl;
    }
    return QString();
}

} // namespace

CAdGet::CAdGet(QObject *parent, const QString &siteBase)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    NetworkTrust::secure(m_manager);
    connect(m_manager, &QNetworkAccessManager::finished, this, &CAdGet::httpFinished);
    const QString base = siteBase.isEmpty() ? g_siteBase : siteBase;
    m_kind = KindList;
    m_manager->get(QNetworkRequest(QUrl(base + QStringLiteral("/ggpic/ad.txt"))));
}

QString CAdGet::imageFile(const QString &position)
{
    return AppPaths::coverFolder(QDir::currentPath()) + QLatin1Char('/') + position + QStringLiteral(".jpg");
}

void CAdGet::httpFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Copied first, because fetchAfter may start the next request and change m_kind.
    const Kind kind = m_kind;
    // Size is tested before the error, so an oversized picture moves on to the next position
    // instead of ending the chain. The list reply is exempt from this test.
    if (kind != KindList && PictureDecoder::tooLarge(reply)) {
        fetchAfter(kind);
        return;
    }
    if (reply->error() != QNetworkReply::NoError)
        return;

    switch (kind) {
    case KindList:
        m_info += readList(reply);
        fetchImage(KindMain);
        break;
    case KindMain:
    case KindMid:
    case KindPersonal:
        storeImage(kind, reply->readAll());
        break;
    case KindNone:
        break;
    }
}

QVector<SAdInfo> CAdGet::readList(QIODevice *list)
{
    QVector<SAdInfo> info;
    // At most three lines are read. At the end of the data, readLine gives empty text, which
    // splits into one field and is skipped.
    for (int i = 0; i < 3; ++i) {
        QStringDecoder decoder(QStringConverter::System);
        QString line = decoder.decode(list->readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = line.split(QLatin1Char('^'));
        if (fields.size() < 3)
            continue;
        info.append({fields.at(0), fields.at(1), QString(), fields.at(2), QImage()});
    }
    return info;
}

// A picture that cannot be decoded or stored leaves the position's imagePath empty.
void CAdGet::storeImage(Kind kind, const QByteArray &data)
{
    QDir().mkpath(AppPaths::coverFolder(QDir::currentPath()));
    const QString position = positionOf(kind);
    const QString file = imageFile(position);
    PictureDecoder::decode(
        data, this,
        [this, kind, position, file](const QImage &image) {
            for (SAdInfo &info : m_info) {
                if (!image.isNull() && info.position == position) {
                    info.imagePath = file;
                    info.picture = image;
                }
            }
            fetchAfter(kind);
        },
        [file](QImage &image) {
            // A picture that decodes but cannot be saved is nulled, so the completion step treats
            // it like undecodable data.
            if (!image.isNull() && !image.save(file))
                image = QImage();
        });
}

void CAdGet::fetchImage(Kind kind)
{
    const QString url = imageUrlOf(m_info, positionOf(kind));
    // An empty address returns before m_kind changes, so nothing is pending and the chain ends
    // without sig_getAdFinish. A list with no main line stops here at once.
    if (url.isEmpty())
        return;
    m_kind = kind;
    // A "file:" or any other address but the web's would draw something of this machine as
    // the advertisement: it is passed over like a picture that cannot be decoded.
    const QUrl address(url);
    if (!isWebAddress(address)) {
        fetchAfter(kind);
        return;
    }
    PictureDecoder::cap(m_manager->get(QNetworkRequest(address)));
}

void CAdGet::fetchAfter(Kind kind)
{
    if (kind == KindMain)
        fetchImage(KindMid);
    else if (kind == KindMid)
        fetchImage(KindPersonal);
    else if (kind == KindPersonal)
        emit sig_getAdFinish(m_info);
}
