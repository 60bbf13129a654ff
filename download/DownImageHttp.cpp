/*
 * Fetches site images into a disk cache one at a time. addDownList() filters and queues paths.
 * startHead() opens a temporary file and a GET for the head. writeBody() and getDownloadProgress()
 * enforce the size limit as data arrives, and finishRequest() commits or discards the file,
 * answers, and starts the next head. OnTimerCheck() drops a head that stalls or runs too long, and
 * dropTransfer() aborts a transfer without leaving a file.
 */
#include "DownImageHttp.h"

#include "AppPaths.h"
#include "CoverLog.h"
#include "Globals.h"
#include "NetworkTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

// Process-wide defaults. The setters affect only downloaders built afterwards, because each
// constructor copies these values.
struct Settings
{
    QString cacheRoot; // empty: the program's folder + "/SongImage"
    QString siteBase;  // empty: g_siteBase
    int stallLimitMs = 10000;
    int totalLimitMs = 30000;
    qint64 sizeLimit = 8 * 1024 * 1024;
};

Settings &settings()
{
    static Settings s;
    return s;
}

bool isSuccessStatus(const QVariant &status)
{
    // A missing status converts to 0, so it counts as a failure.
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
void DownImageHttp::setTotalLimitMs(int ms) { settings().totalLimitMs = ms; }
void DownImageHttp::setSizeLimit(qint64 bytes) { settings().sizeLimit = bytes; }

QString DownImageHttp::cacheFile(const QString &path) { return cacheRoot() + path; }

bool DownImageHttp::isCachePath(const QString &path)
{
    // Example: "/img/a.jpg" is accepted, while "img/a.jpg", "/img/../a.jpg" and paths holding a
    // backslash or NUL are refused.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QChar(0)))
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    return !segments.contains(QStringLiteral(".."));
}

bool DownImageHttp::passesSymLink(const QString &root, const QString &path)
{
    QString at = root;
    if (QFileInfo(at).isSymLink())
        return true;
    // For path "/a/b.jpg" it checks root, root/a and then root/a/b.jpg. The first missing step
    // ends the walk, since nothing below it exists to be a link.
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + segment;
        const QFileInfo info(at);
        if (info.isSymLink())
            return true;
        if (!info.exists())
            return false;
    }
    return false;
}

DownImageHttp::DownImageHttp(QObject *parent)
    : QObject(parent)
    , m_siteBase(siteBase())
    , m_cacheRoot(cacheRoot())
    , m_stallLimitMs(settings().stallLimitMs)
    , m_totalLimitMs(settings().totalLimitMs)
    , m_sizeLimit(settings().sizeLimit)
{
}

DownImageHttp::~DownImageHttp()
{
    // Disconnected before the abort, so the abort's finished signal reaches no slot of this
    // object. The unfinished cover's temporary file is discarded.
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
    // Runs once. Later calls, including the one at the start of each startHead(), return here.
    if (m_http)
        return;
    m_http = new QNetworkAccessManager(this);
    NetworkTrust::secure(m_http);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &DownImageHttp::OnTimerCheck);
    m_timer->start();
}

void DownImageHttp::addDownList(QString path)
{
    // A path from the network never leaves the cache folder: "..", backslashes and
    // anything that is not site-relative get no answer.
    if (!isCachePath(path) || passesSymLink(m_cacheRoot, path)) {
        qCDebug(lcCover) << "refused image path" << path;
        return;
    }
    if (QFileInfo::exists(m_cacheRoot + path)) {
        answer(path);
        return;
    }
    m_queue.append(path);
    // Only a queue that was empty starts a fetch. Otherwise finishRequest() or the stall check
    // reaches this path later.
    if (m_queue.size() == 1)
        startHead();
}

void DownImageHttp::startHead()
{
    init();
    // Skips heads that need no transfer and stops once a file is open, which means a fetch is in
    // flight.
    while (!m_queue.isEmpty() && !m_file) {
        const QString path = m_queue.first();
        const QString local = m_cacheRoot + path;
        // Restarted for each head, so the stall check measures from this head, including one whose
        // file cannot be opened.
        m_lastActivity.start();
        if (passesSymLink(m_cacheRoot, path)) {
            m_queue.removeFirst();
            qCDebug(lcCover) << "refused, symbolic link on the way" << path;
            continue;
        }
        // Fetched meanwhile (the same path queued twice, or another worker): answer at once.
        if (QFileInfo::exists(local)) {
            m_queue.removeFirst();
            answer(path);
            continue;
        }
        QDir().mkpath(local.left(local.lastIndexOf(QLatin1Char('/'))));
        if (passesSymLink(m_cacheRoot, path)) { // a link put there meanwhile
            m_queue.removeFirst();
            continue;
        }
        auto file = std::make_unique<QSaveFile>(local);
        if (!file->open(QIODevice::WriteOnly)) {
            qCDebug(lcCover) << "cannot create" << local << file->errorString();
            return; // stalled: the stall check drops it
        }
        m_file = std::move(file);

        QUrl url(m_siteBase);
        // DecodedMode takes the path literally and percent-encodes it as needed. Any query of the
        // base is removed.
        url.setPath(url.path() + path, QUrl::DecodedMode);
        url.setQuery(QString());
        m_started.start();
        m_tooLarge = false;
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
    if (!isSuccessStatus(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)) || m_tooLarge)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared Content-Length over the limit refuses early. Otherwise the check is bytes written
    // plus this chunk: with 8 MB, 7.9 MB written and a 200 KB chunk drops the head.
    if ((length.isValid() && length.toLongLong() > m_sizeLimit) || m_file->size() + data.size() > m_sizeLimit) {
        m_tooLarge = true;
        dropHead("larger than the size limit");
        return;
    }
    m_file->write(data);
}

// Answers a cached path, with the cover decoded on this thread.
void DownImageHttp::answer(const QString &path)
{
    emit signal_DownImageOk(path);
    // The cover is decoded only when some slot listens, which spares the decode otherwise.
    if (isSignalConnected(QMetaMethod::fromSignal(&DownImageHttp::signal_DownImageReady)))
        emit signal_DownImageReady(path, QImage(m_cacheRoot + path));
}

// Gives up the fetch in progress, from inside one of its reply's signals: the next head
// starts once that signal has returned.
void DownImageHttp::dropHead(const char *why)
{
    // There is nothing to drop once the reply has been given up or finished.
    if (m_queue.isEmpty() || !m_reply)
        return;
    qCDebug(lcCover) << why << "dropped" << m_queue.first();
    m_queue.removeFirst();
    dropTransfer();
    QMetaObject::invokeMethod(this, &DownImageHttp::startHead, Qt::QueuedConnection);
}

void DownImageHttp::getDownloadProgress(qint64 received, qint64 total)
{
    // Progress counts as activity for the stall check. An unknown total of -1 never passes the
    // limit, so only the received bytes decide then.
    m_lastActivity.start();
    if ((total > m_sizeLimit || received > m_sizeLimit) && !m_tooLarge) {
        m_tooLarge = true;
        dropHead("larger than the size limit");
    }
}

void DownImageHttp::finishRequest()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Only the current reply is handled; a reply already given up is ignored.
    if (!reply || reply != m_reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No answer from the site (refused, reset): the head stays until the stall check.
        qCDebug(lcCover) << "fetch failed" << m_queue.value(0) << reply->errorString();
        return;
    }
    // Drains the bytes not yet read, so the file holds the whole body before it is committed.
    writeBody();
    m_reply = nullptr;
    reply->deleteLater();
    const QString path = m_queue.takeFirst();
    // An empty answer is no cover: caching it would hide the cover for good.
    const bool complete = isSuccessStatus(status) && reply->error() == QNetworkReply::NoError && !m_tooLarge &&
                          m_file->size() > 0;
    // commit() renames the temporary file into place. On any failure cancelWriting() leaves no
    // file, so the path can be requested again.
    if (complete && m_file->commit()) {
        answer(path);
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
    if (m_queue.isEmpty() || !m_lastActivity.isValid())
        return;
    // With the defaults, a head without progress for 11 s is stalled and one still receiving after
    // 31 s is too long. A head whose file could not be opened has no reply and ends here as
    // stalled.
    const bool stalled = m_lastActivity.elapsed() > m_stallLimitMs;
    // A cover that keeps coming slowly holds the worker no longer than the total limit.
    const bool tooLong = m_reply && m_started.isValid() && m_started.elapsed() > m_totalLimitMs;
    if (!stalled && !tooLong)
        return;
    qCDebug(lcCover) << (stalled ? "stalled, dropped" : "too slow, dropped") << m_queue.first();
    m_queue.removeFirst();
    dropTransfer();
    startHead();
}

void DownImageHttp::clearCurrentDownList()
{
    // Drops the fetch in flight and every queued path, answering none of them.
    if (m_queue.isEmpty())
        return;
    dropTransfer();
    m_queue.clear();
}
