#include "DownImageHttp.h"

#include "AppPaths.h"
#include "CoverLog.h"
#include "Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

struct Settings
{
    QString cacheRoot; // empty: the program's folder + "/SongImage"
    QString siteBase;  // empty: g_siteBase
    int stallLimitMs = 10000;
};

Settings &settings()
{
    static Settings s;
    return s;
}

bool isSuccessStatus(const QVariant &status)
{
    const int code = status.toInt();
    return code >= 200 && code < 300;
}

} // namespace

QString DownImageHttp::cacheRoot()
{
    const QString &root = settings().cacheRoot;
    return root.isEmpty() ? AppPaths::coverFolder(QCoreApplication::applicationDirPath()) : root;
}

void DownImageHttp::setCacheRoot(const QString &root) { settings().cacheRoot = root; }

QString DownImageHttp::siteBase()
{
    const QString &base = settings().siteBase;
    return base.isEmpty() ? g_siteBase : base;
}

void DownImageHttp::setSiteBase(const QString &base) { settings().siteBase = base; }

void DownImageHttp::setStallLimitMs(int ms) { settings().stallLimitMs = ms; }

QString DownImageHttp::cacheFile(const QString &path) { return cacheRoot() + path; }

bool DownImageHttp::isCachePath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QChar(0)))
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    return !segments.contains(QStringLiteral(".."));
}

DownImageHttp::DownImageHttp(QObject *parent)
    : QObject(parent)
    , m_siteBase(siteBase())
    , m_cacheRoot(cacheRoot())
    , m_stallLimitMs(settings().stallLimitMs)
{
}

DownImageHttp::~DownImageHttp()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    if (m_file)
        m_file->cancelWriting();
}

void DownImageHttp::init()
{
    if (m_http)
        return;
    m_http = new QNetworkAccessManager(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &DownImageHttp::OnTimerCheck);
    m_timer->start();
}

void DownImageHttp::addDownList(QString path)
{
    // A path from the network never leaves the cache folder: "..", backslashes and
    // anything that is not site-relative get no answer.
    if (!isCachePath(path)) {
        qCDebug(lcCover) << "refused image path" << path;
        return;
    }
    if (QFileInfo::exists(m_cacheRoot + path)) {
        emit signal_DownImageOk(path);
        return;
    }
    m_queue.append(path);
    if (m_queue.size() == 1)
        startHead();
}

void DownImageHttp::startHead()
{
    init();
    while (!m_queue.isEmpty() && !m_file) {
        const QString path = m_queue.first();
        const QString local = m_cacheRoot + path;
        m_lastActivity.start();
        // Fetched meanwhile (the same path queued twice, or another worker): answer at once.
        if (QFileInfo::exists(local)) {
            m_queue.removeFirst();
            emit signal_DownImageOk(path);
            continue;
        }
        QDir().mkpath(local.left(local.lastIndexOf(QLatin1Char('/'))));
        auto file = std::make_unique<QSaveFile>(local);
        if (!file->open(QIODevice::WriteOnly)) {
            qCDebug(lcCover) << "cannot create" << local << file->errorString();
            return; // stalled: the stall check drops it
        }
        m_file = std::move(file);

        QUrl url(m_siteBase);
        url.setPath(url.path() + path, QUrl::DecodedMode);
        url.setQuery(QString());
        m_reply = m_http->get(QNetworkRequest(url));
        connect(m_reply, &QNetworkReply::readyRead, this, &DownImageHttp::writeBody);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &DownImageHttp::getDownloadProgress);
        connect(m_reply, &QNetworkReply::finished, this, &DownImageHttp::finishRequest);
    }
}

void DownImageHttp::writeBody()
{
    if (!m_reply || !m_file)
        return;
    const QByteArray data = m_reply->readAll();
    // The body of an error answer is never written into a cover.
    if (isSuccessStatus(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
        m_file->write(data);
}

void DownImageHttp::getDownloadProgress(qint64, qint64) { m_lastActivity.start(); }

void DownImageHttp::finishRequest()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No answer from the site (refused, reset): the head stays until the stall check.
        qCDebug(lcCover) << "fetch failed" << m_queue.value(0) << reply->errorString();
        return;
    }
    writeBody();
    m_reply = nullptr;
    reply->deleteLater();
    const QString path = m_queue.takeFirst();
    const bool complete = isSuccessStatus(status) && reply->error() == QNetworkReply::NoError;
    if (complete && m_file->commit()) {
        emit signal_DownImageOk(path);
    } else {
        qCDebug(lcCover) << "no cover for" << path << "status" << status.toInt() << reply->errorString();
        m_file->cancelWriting();
    }
    m_file.reset();
    startHead();
}

void DownImageHttp::dropTransfer()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->cancelWriting(); // the temporary file goes, the cache never sees it
        m_file.reset();
    }
}

void DownImageHttp::OnTimerCheck()
{
    if (m_queue.isEmpty() || !m_lastActivity.isValid() || m_lastActivity.elapsed() <= m_stallLimitMs)
        return;
    qCDebug(lcCover) << "stalled, dropped" << m_queue.first();
    m_queue.removeFirst();
    dropTransfer();
    startHead();
}

void DownImageHttp::clearCurrentDownList()
{
    if (m_queue.isEmpty())
        return;
    dropTransfer();
    m_queue.clear();
}
