#include "DownObject.h"

#include "DownloadLog.h"
#include "DownloadRecords.h"
#include "NetworkTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

int s_running = 0;
int s_stallTimeoutMs = 30000;
int s_trickleBytesPerSecond = 1024;
int s_trickleSeconds = 60;
constexpr qint64 kReadBufferBytes = 1 << 20;

QString partPathOf(const QString &finalPath)
{
    return finalPath + QStringLiteral(".part");
}

QString originPathOf(const QString &finalPath)
{
    return finalPath + QStringLiteral(".part.src");
}

bool isSymLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

// Renames in one step, replacing an existing target (QFile::rename refuses one), so the
// chapter's name never stands empty between an old copy and the new one.
bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// "Content-Range: bytes <first>-<last>/<size>" or "bytes */<size>"; -1 for a part not given.
struct ContentRange
{
    qint64 first = -1;
    qint64 total = -1;
};

ContentRange contentRange(const QNetworkReply *reply)
{
    ContentRange range;
    QByteArray value = reply->rawHeader("Content-Range").trimmed();
    if (!value.startsWith("bytes "))
        return range;
    value = value.mid(6).trimmed();
    const qsizetype slash = value.indexOf('/');
    if (slash < 0)
        return range;
    bool ok = false;
    const qint64 total = value.mid(slash + 1).trimmed().toLongLong(&ok);
    if (ok && total >= 0)
        range.total = total;
    const QByteArray span = value.left(slash).trimmed();
    const qsizetype dash = span.indexOf('-');
    const qint64 first = dash > 0 ? span.left(dash).toLongLong(&ok) : -1;
    if (dash > 0 && ok && first >= 0)
        range.first = first;
    return range;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

DownObject::DownObject(QObject *parent) : QObject(parent), m_tickTimer(new QTimer(this))
{
    NetworkTrust::secure(&m_manager);
    m_tickTimer->setInterval(1000);
    connect(m_tickTimer, &QTimer::timeout, this, &DownObject::slotUpdateProgress);
}

DownObject::~DownObject()
{
    if (m_reply) {
        // The reply belongs to the manager, which goes with this object.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply = nullptr;
    }
    releaseSlot();
    closeFile();
}

int DownObject::runningCount()
{
    return s_running;
}

void DownObject::setStallTimeout(int ms)
{
    s_stallTimeoutMs = ms;
}

void DownObject::setTrickleLimit(int bytesPerSecond, int seconds)
{
    s_trickleBytesPerSecond = bytesPerSecond;
    s_trickleSeconds = seconds;
}

void DownObject::setup(const QString &url, const QString &id, const QString &title, QProgressBar *progressBar,
                       QPushButton *speedButton, bool isNewUrl)
{
    m_url = url;
    m_id = id;
    m_title = title;
    m_fileName = DownloadRecords::fileNameOf(url);
    m_progressBar = progressBar;
    m_speedButton = speedButton;
    m_done = m_lastDone = m_total = 0;
    if (isNewUrl && !DownloadRecords::appendQueue({id, m_fileName, url}))
        qCWarning(lcDownload).noquote() << "queue record not written for" << url;
}

bool DownObject::refuse(const QString &reason)
{
    fail(reason);
    return false;
}

bool DownObject::start()
{
    if (m_failed || m_reply)
        return false;
    m_reason.clear();
    const QUrl address(m_url);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.path().isEmpty() || hasLineBreak(m_url))
        return refuse(QStringLiteral("地址无效"));
    // The id and the file name each become one level under the download folder and one
    // field of a record.
    if (!DownloadRecords::isPlainName(m_id) || !DownloadRecords::isPlainName(m_fileName))
        return refuse(QStringLiteral("文件名无效"));
    const QString root = DownloadRecords::downloadFolder();
    const QString folder = root + QLatin1Char('/') + m_id;
    m_filePath = folder + QLatin1Char('/') + m_fileName;
    const QString part = partPathOf(m_filePath);
    const QString originFile = originPathOf(m_filePath);
    // A symbolic link on the way would send the chapter (or a truncation) anywhere.
    for (const QString &path : {root, folder, m_filePath, part, originFile}) {
        if (isSymLink(path))
            return refuse(QStringLiteral("路径是符号链接"));
    }
    if (!QDir().mkpath(folder))
        return refuse(QStringLiteral("无法创建下载目录"));

    // What the partial file was fetched from; a partial file of another address (same book
    // and file name), of unknown origin, or longer than its file, starts over.
    Origin origin;
    {
        QFile in(originFile);
        if (in.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = in.readAll().split('\n');
            if (lines.size() >= 3) {
                bool ok = false;
                origin.url = QString::fromUtf8(lines.at(0));
                origin.validator = lines.at(1);
                origin.total = lines.at(2).toLongLong(&ok);
                if (!ok)
                    origin.total = -1;
            }
        }
    }
    const bool ours = !origin.url.isEmpty() && origin.url == m_url;
    // Renamed into place but not recorded (a crash or a failed record): taken back as the
    // partial file, which the server then confirms whole instead of sending it again.
    if (ours && !QFileInfo::exists(part) && QFileInfo(m_filePath).isFile())
        replaceFile(m_filePath, part);
    qint64 offset = QFileInfo(part).isFile() ? QFileInfo(part).size() : 0;
    if (offset > 0 && (!ours || (origin.total >= 0 && offset > origin.total))) {
        QFile::remove(part);
        offset = 0;
    }
    if (offset == 0) {
        QFile::remove(originFile);
        origin = Origin();
    }
    m_origin = origin;
    m_file = std::make_unique<QFile>(part);
    if (!m_file->open(offset > 0 ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly))
        return refuse(QStringLiteral("无法写入文件"));
    m_offset = offset;
    m_restarted = false;
    sendRequest();
    m_tickTimer->start();
    m_holdsSlot = true;
    ++s_running;
    qCInfo(lcDownload).noquote() << "start" << m_url << "from byte" << m_offset;
    return true;
}

bool DownObject::retry()
{
    if (m_failed && !m_reply) {
        m_failed = false;
        m_reason.clear();
        clearFailureDisplay();
    }
    return start();
}

void DownObject::sendRequest()
{
    QNetworkRequest request{QUrl(m_url)};
    // Byte positions must be those of the file itself, so no transfer encoding is accepted.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
        // The rest of the same file only: a file changed on the server comes whole (200).
        if (!m_origin.validator.isEmpty())
            request.setRawHeader("If-Range", m_origin.validator);
    }
    request.setTransferTimeout(s_stallTimeoutMs);
    m_answer = Answer::Undecided;
    m_expected = -1;
    m_status = 0;
    m_writeFailed = false;
    m_done = m_lastDone = m_offset;
    m_recent.clear();
    m_reply = m_manager.get(request);
    // The network thread waits for the file instead of piling the chapter up in memory.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::finished, this, &DownObject::slotDownFinished);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownObject::slotReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &DownObject::slotGetProgress);
}

// Reads the status of the answer once it is known: 206 from exactly the end of the partial
// file continues it, 416 naming the partial file's size finishes it, another 2xx starts it
// over, a 206 or 416 that does not fit starts over with a whole request, anything else is a
// failed transfer whose body is not kept. May replace m_reply (a new request).
void DownObject::takeAnswer()
{
    if (m_answer != Answer::Undecided || !m_reply)
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (status == 206 || (status == 416 && m_offset > 0)) {
        const ContentRange range = contentRange(m_reply);
        const bool sameSize = m_origin.total < 0 || range.total < 0 || range.total == m_origin.total;
        if (status == 206 && m_offset > 0 && range.first == m_offset && sameSize) {
            m_answer = Answer::Resumed;
            m_expected = range.total >= 0 ? range.total : length.isValid() ? m_offset + length.toLongLong() : -1;
        } else if (status == 416 && range.total == m_offset && sameSize) {
            m_answer = Answer::Complete;
            m_expected = m_offset;
        } else {
            restartWhole();
        }
        return;
    }
    if (status >= 200 && status < 300) {
        m_answer = Answer::Fresh;
        if (m_offset > 0) {
            m_file->resize(0);
            m_offset = m_done = m_lastDone = 0;
        }
        m_expected = length.isValid() ? length.toLongLong() : -1;
        // Kept beside the partial file so that a later start asks for the rest of this file.
        const QByteArray etag = m_reply->rawHeader("ETag").trimmed();
        m_origin.url = m_url;
        m_origin.validator = !etag.isEmpty() && !etag.startsWith("W/") ? etag : m_reply->rawHeader("Last-Modified").trimmed();
        m_origin.total = m_expected;
        QSaveFile out(originPathOf(m_filePath));
        if (!isSymLink(out.fileName()) && out.open(QIODevice::WriteOnly)) {
            out.write(m_url.toUtf8() + '\n' + m_origin.validator + '\n' + QByteArray::number(m_origin.total) + '\n');
            out.commit();
        }
        return;
    }
    m_answer = Answer::Rejected;
    m_status = status;
}

// The answer does not continue the partial file: it is emptied and the whole file asked
// for once more (once per start; a second misfit fails).
void DownObject::restartWhole()
{
    if (m_restarted) {
        m_answer = Answer::Rejected;
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return;
    }
    qCInfo(lcDownload).noquote() << "partial file does not fit the answer, starting over" << m_url;
    m_restarted = true;
    QNetworkReply *old = std::exchange(m_reply, nullptr);
    disconnect(old, nullptr, this, nullptr);
    old->abort();
    old->deleteLater();
    m_file->resize(0);
    QFile::remove(originPathOf(m_filePath));
    m_origin = Origin();
    m_offset = 0;
    sendRequest();
}

void DownObject::slotReadyRead()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    takeAnswer();
    if (reply != m_reply)
        return; // replaced by a whole request
    const QByteArray data = reply->readAll();
    if ((m_answer != Answer::Fresh && m_answer != Answer::Resumed) || !m_file || m_writeFailed)
        return;
    if (m_file->write(data) != data.size()) {
        qCWarning(lcDownload).noquote() << "cannot write" << m_file->fileName() << m_file->errorString();
        m_writeFailed = true;
        QTimer::singleShot(0, reply, &QNetworkReply::abort);
    }
}

void DownObject::slotGetProgress(qint64 received, qint64 total)
{
    QNetworkReply *reply = m_reply;
    takeAnswer();
    if (reply != m_reply || m_answer == Answer::Rejected || m_answer == Answer::Complete)
        return;
    m_done = m_offset + received;
    m_total = total < 0 ? -1 : m_offset + total;
}

void DownObject::slotUpdateProgress()
{
    if (m_progressBar) {
        // The bar counts in int: large sizes are scaled down alike so the share stays right.
        const qint64 max = qMax<qint64>(m_total, 0);
        const qint64 value = qBound<qint64>(0, m_done, max);
        int shift = 0;
        while ((max >> shift) > INT_MAX)
            ++shift;
        m_progressBar->setMaximum(int(max >> shift));
        m_progressBar->setValue(int(value >> shift));
    }
    if (m_speedButton)
        m_speedButton->setText(QString::number((m_done - m_lastDone) / 1024) + QStringLiteral("KB/s"));
    // A server that keeps sending, but too little, holds the queue like one that stalls.
    if (m_reply && s_trickleSeconds > 0) {
        m_recent.append(m_done - m_lastDone);
        while (m_recent.size() > s_trickleSeconds)
            m_recent.removeFirst();
        qint64 sum = 0;
        for (qint64 bytes : std::as_const(m_recent))
            sum += bytes;
        if (m_recent.size() == s_trickleSeconds && sum < qint64(s_trickleSeconds) * s_trickleBytesPerSecond) {
            m_lastDone = m_done;
            fail(QStringLiteral("速度过慢"));
            return;
        }
    }
    m_lastDone = m_done;
}

void DownObject::slotDownFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    takeAnswer();
    if (reply != m_reply)
        return; // replaced by a whole request
    m_failed = true;
    m_tickTimer->stop();
    if (reply->error() == QNetworkReply::NoError)
        slotReadyRead(); // whatever is still buffered
    const bool transferred = m_answer == Answer::Complete ||
                             (reply->error() == QNetworkReply::NoError && !m_writeFailed &&
                              (m_answer == Answer::Fresh || m_answer == Answer::Resumed));
    if (!transferred) {
        fail(reasonFor(reply));
        return;
    }
    const qint64 size = m_file->size();
    if (!m_file->flush()) {
        m_writeFailed = true;
        fail(reasonFor(reply));
        return;
    }
    closeFile();
    if (m_expected >= 0 && size != m_expected) {
        fail(QStringLiteral("文件不完整"));
        return;
    }
    complete();
}

// Puts the whole partial file in place of the chapter and records it, in an order that a
// crash cannot turn into "neither queued nor finished".
void DownObject::complete()
{
    const QString part = partPathOf(m_filePath);
    if (isSymLink(m_filePath) || isSymLink(QFileInfo(m_filePath).absolutePath()))
        return fail(QStringLiteral("路径是符号链接"));
    if (!replaceFile(part, m_filePath))
        return fail(QStringLiteral("无法写入文件"));
    const QString size = DownloadRecords::sizeText(QFileInfo(m_filePath).size());
    if (!DownloadRecords::appendFinished({m_id, m_fileName, m_filePath, size, QStringLiteral("下载成功"), m_url})) {
        // Not recorded, so not finished: back to a whole partial file, which a retry
        // finishes without fetching it again.
        replaceFile(m_filePath, part);
        return fail(QStringLiteral("记录无法写入（磁盘已满？）"));
    }
    QFile::remove(originPathOf(m_filePath));
    releaseSlot();
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    emit signalDownFinished(m_url, m_id, m_filePath, size);
    if (reply)
        reply->deleteLater();
    m_failed = false;
}

QString DownObject::reasonFor(const QNetworkReply *reply) const
{
    if (m_writeFailed)
        return QStringLiteral("无法写入文件（磁盘已满？）");
    // A redirect that was not followed still carries its own status.
    const QString refused = NetworkTrust::failureText(reply);
    if (!refused.isEmpty())
        return refused;
    if (m_answer == Answer::Rejected)
        return QStringLiteral("HTTP %1").arg(m_status);
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return QStringLiteral("文件不完整");
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("超时");
    default:
        return QStringLiteral("网络错误");
    }
}

// A failed transfer: the row stays, says why, and the download is skipped by the queue
// check until retried or stopped. A partial file with data stays for the retry.
void DownObject::fail(const QString &reason)
{
    m_failed = true;
    m_reason = reason;
    m_tickTimer->stop();
    qCWarning(lcDownload).noquote() << "failed" << m_url << reason;
    releaseSlot();
    if (m_reply) {
        QNetworkReply *reply = std::exchange(m_reply, nullptr);
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    closeFile();
    if (!m_filePath.isEmpty()) {
        const QFileInfo part(partPathOf(m_filePath));
        if (part.isFile() && !part.isSymLink() && part.size() == 0) {
            QFile::remove(part.filePath());
            QFile::remove(originPathOf(m_filePath));
        }
    }
    showFailure();
    emit signalDownFailed(m_url, reason);
}

void DownObject::showFailure()
{
    const QString text = QStringLiteral("下载失败：") + m_reason;
    if (m_speedButton) {
        m_speedButton->setText(QStringLiteral("下载失败"));
        m_speedButton->setToolTip(text);
    }
    if (m_progressBar) {
        m_progressBar->setFormat(m_reason);
        m_progressBar->setToolTip(text);
    }
}

void DownObject::clearFailureDisplay()
{
    if (m_speedButton) {
        m_speedButton->setText(QStringLiteral("0KB/s"));
        m_speedButton->setToolTip(QString());
    }
    if (m_progressBar) {
        m_progressBar->resetFormat();
        m_progressBar->setToolTip(QString());
    }
}

void DownObject::stop()
{
    m_failed = false;
    m_reason.clear();
    m_tickTimer->stop();
    clearFailureDisplay();
    if (m_progressBar)
        m_progressBar->setValue(0);
    if (m_reply) {
        QNetworkReply *reply = std::exchange(m_reply, nullptr);
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    releaseSlot();
    closeFile();
    if (!m_filePath.isEmpty() && !isSymLink(partPathOf(m_filePath))) {
        QFile::remove(partPathOf(m_filePath));
        QFile::remove(originPathOf(m_filePath));
    }
}

void DownObject::releaseSlot()
{
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    if (s_running > 0)
        --s_running;
}

void DownObject::closeFile()
{
    if (m_file)
        m_file->close();
    m_file.reset();
}
