#include "DownObject.h"

#include "DownloadLog.h"
#include "DownloadRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <utility>

namespace {

int s_running = 0;
int s_stallTimeoutMs = 30000;
constexpr qint64 kReadBufferBytes = 1 << 20;

QString fileNameOf(const QString &url)
{
    return QFileInfo(QUrl(url).path(QUrl::FullyDecoded)).fileName();
}

QString partPathOf(const QString &finalPath)
{
    return finalPath + QStringLiteral(".part");
}

// The first byte position of a "Content-Range: bytes <first>-<last>/<size>" answer, -1 if none.
qint64 rangeStart(const QNetworkReply *reply)
{
    const QByteArray value = reply->rawHeader("Content-Range").trimmed();
    if (!value.startsWith("bytes "))
        return -1;
    bool ok = false;
    const qint64 first = value.mid(6, value.indexOf('-') - 6).trimmed().toLongLong(&ok);
    return ok ? first : -1;
}

} // namespace

DownObject::DownObject(QObject *parent) : QObject(parent), m_tickTimer(new QTimer(this))
{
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

void DownObject::setup(const QString &url, const QString &id, const QString &title, QProgressBar *progressBar,
                       QPushButton *speedButton, bool isNewUrl)
{
    m_url = url;
    m_id = id;
    m_title = title;
    m_fileName = fileNameOf(url);
    m_progressBar = progressBar;
    m_speedButton = speedButton;
    m_done = m_lastDone = m_total = 0;
    if (isNewUrl && !DownloadRecords::append(DownloadRecords::queueFile(), DownloadRecords::queueLine(id, m_fileName, url)))
        qCWarning(lcDownload).noquote() << "queue record not written for" << url;
}

bool DownObject::refuse(const char *reason)
{
    qCWarning(lcDownload).noquote() << "cannot start" << m_url << ":" << reason;
    m_failed = true;
    closeFile();
    return false;
}

bool DownObject::start()
{
    if (m_failed || m_reply)
        return false;
    const QUrl address(m_url);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.path().isEmpty())
        return refuse("unusable address");
    // The id and the file name each become one level under the download folder.
    if (!DownloadRecords::isPlainName(m_id) || !DownloadRecords::isPlainName(m_fileName))
        return refuse("book id or file name is not a plain name");
    const QString folder = DownloadRecords::downloadFolder() + QLatin1Char('/') + m_id;
    if (!QDir().mkpath(folder))
        return refuse("download folder cannot be created");
    m_filePath = folder + QLatin1Char('/') + m_fileName;

    // A partial file left by an earlier attempt is continued where it ends.
    m_file = std::make_unique<QFile>(partPathOf(m_filePath));
    m_offset = m_file->exists() ? m_file->size() : 0;
    if (!m_file->open(m_offset > 0 ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly))
        return refuse("output file cannot be opened");

    QNetworkRequest request(address);
    // Byte positions must be those of the file itself, so no transfer encoding is accepted.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
    request.setTransferTimeout(s_stallTimeoutMs);
    m_answer = Answer::Undecided;
    m_expected = -1;
    m_status = 0;
    m_writeFailed = false;
    m_done = m_lastDone = m_offset;
    m_reply = m_manager.get(request);
    // The network thread waits for the file instead of piling the chapter up in memory.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::finished, this, &DownObject::slotDownFinished);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownObject::slotReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &DownObject::slotGetProgress);
    m_tickTimer->start();
    m_holdsSlot = true;
    ++s_running;
    qCInfo(lcDownload).noquote() << "start" << m_url << "from byte" << m_offset;
    return true;
}

// Reads the status of the answer once it is known: 206 continues the partial file, any
// other 2xx starts it over, anything else is a failed transfer whose body is not kept.
void DownObject::takeAnswer()
{
    if (m_answer != Answer::Undecided || !m_reply)
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (status == 206 && m_offset > 0 && rangeStart(m_reply) == m_offset) {
        m_answer = Answer::Resumed;
    } else if (status >= 200 && status < 300 && status != 206) {
        m_answer = Answer::Fresh;
        if (m_offset > 0) {
            m_file->resize(0);
            m_offset = m_done = m_lastDone = 0;
        }
    } else {
        m_answer = Answer::Rejected;
        m_status = status;
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_expected = length.isValid() ? m_offset + length.toLongLong() : -1;
}

void DownObject::slotReadyRead()
{
    if (!m_reply)
        return;
    takeAnswer();
    const QByteArray data = m_reply->readAll();
    if (m_answer == Answer::Rejected || !m_file || m_writeFailed)
        return;
    if (m_file->write(data) != data.size()) {
        qCWarning(lcDownload).noquote() << "cannot write" << m_file->fileName() << m_file->errorString();
        m_writeFailed = true;
        QTimer::singleShot(0, m_reply, &QNetworkReply::abort);
    }
}

void DownObject::slotGetProgress(qint64 received, qint64 total)
{
    takeAnswer();
    if (m_answer == Answer::Rejected)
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
    m_lastDone = m_done;
}

void DownObject::slotDownFinished()
{
    if (!m_reply)
        return;
    m_failed = true;
    m_tickTimer->stop();
    takeAnswer();
    if (m_reply->error() == QNetworkReply::NoError)
        slotReadyRead(); // whatever is still buffered
    const bool transferred = m_reply->error() == QNetworkReply::NoError && !m_writeFailed &&
                             (m_answer == Answer::Fresh || m_answer == Answer::Resumed);
    if (!transferred || !finishFile()) {
        qCWarning(lcDownload).noquote() << "failed" << m_url << m_reply->errorString() << "status" << m_status;
        fail();
        return;
    }
    const QString size = DownloadRecords::sizeText(QFileInfo(m_filePath).size());
    if (!DownloadRecords::append(DownloadRecords::finishedFile(),
                                 DownloadRecords::finishedLine(m_id, m_fileName, m_filePath, size, m_url)))
        qCWarning(lcDownload).noquote() << "finished record not written for" << m_url;
    releaseSlot();
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    emit signalDownFinished(m_url, m_id, m_filePath, size);
    reply->deleteLater();
    m_failed = false;
}

// Closes the partial file and, when it holds all the expected bytes, puts it in place of
// the chapter.
bool DownObject::finishFile()
{
    const QString part = m_file->fileName();
    const qint64 size = m_file->size();
    const bool flushed = m_file->flush();
    closeFile();
    if (!flushed || (m_expected >= 0 && size != m_expected))
        return false;
    QFile::remove(m_filePath);
    return QFile::rename(part, m_filePath);
}

// A failed transfer: the row stays with its last progress and the download is skipped
// until stopped. A partial file with data stays for a later resume; a server that refused
// the requested range (416) gets the whole file next time.
void DownObject::fail()
{
    releaseSlot();
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const QString part = partPathOf(m_filePath);
    closeFile();
    if (m_status == 416 || QFileInfo(part).size() == 0)
        QFile::remove(part);
}

void DownObject::stop()
{
    m_failed = false;
    m_tickTimer->stop();
    if (m_progressBar)
        m_progressBar->setValue(0);
    if (m_speedButton)
        m_speedButton->setText(QStringLiteral("0KB/s"));
    if (m_reply) {
        QNetworkReply *reply = std::exchange(m_reply, nullptr);
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    releaseSlot();
    closeFile();
    if (!m_filePath.isEmpty())
        QFile::remove(partPathOf(m_filePath));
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
