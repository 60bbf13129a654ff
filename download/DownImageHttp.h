#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// Fetches site images into the disk cache, one at a time, on the thread it lives on.
// A request for a cached path is answered at once; any other site-relative path is queued
// and fetched over one persistent connection to the site. A cover is written to a temporary
// file next to its place and renamed into place only when a 2xx answer is complete, so a
// path that exists in the cache is always a whole image. A fetch without progress for more
// than the stall limit, one that takes longer than the total limit (30 s) in all, one whose
// answer is larger than the size limit (8 MB) and an empty answer are dropped without an
// answer and leave no file; the next one starts. Nothing is written or answered through a
// symbolic link below the cache root (nor through the root itself).
//
// A finished or cached cover is also decoded here, on the worker's thread, and handed over
// as a QImage with signal_DownImageReady, so that an owner only turns it into a pixmap.
class DownImageHttp : public QObject
{
    Q_OBJECT
public:
    // Site base and cache root are copied from the process-wide settings below.
    explicit DownImageHttp(QObject *parent = nullptr);
    ~DownImageHttp() override;

    // Process-wide settings, read when a downloader is built. The cache root defaults to
    // the program's folder + "/SongImage", the site base to g_siteBase.
    static QString cacheRoot();
    static void setCacheRoot(const QString &root);
    static QString siteBase();
    static void setSiteBase(const QString &base);
    static void setStallLimitMs(int ms); // default 10000
    static void setTotalLimitMs(int ms); // default 30000
    static void setSizeLimit(qint64 bytes); // default 8 MB (8 * 1024 * 1024)

    // The cached file of a path (cache root + path).
    static QString cacheFile(const QString &path);
    // A path the cache accepts: begins with "/", no ".." segment, no backslash.
    static bool isCachePath(const QString &path);
    // Whether the cache root, or a folder or file of the path below it, is a symbolic link.
    static bool passesSymLink(const QString &root, const QString &path);

    QStringList queue() const { return m_queue; }

signals:
    void signal_DownImageOk(QString imagePath);
    // Emitted with each signal_DownImageOk: the cover decoded (null when it is no image).
    void signal_DownImageReady(QString imagePath, QImage image);

public slots:
    // Creates the network objects and the stall timer; runs as the first event of the
    // thread the downloader was moved to, so they belong to that thread.
    void init();
    void addDownList(QString path);
    void getDownloadProgress(qint64 received, qint64 total);
    void finishRequest();
    void clearCurrentDownList();
    void OnTimerCheck();

private:
    void startHead();
    void dropTransfer();
    void writeBody();
    void answer(const QString &path);
    void dropHead(const char *why);

    QString m_siteBase;
    QString m_cacheRoot;
    QNetworkAccessManager *m_http = nullptr; // child, created by init()
    QStringList m_queue;                     // head: the fetch in progress
    std::unique_ptr<QSaveFile> m_file;       // the cover being written, or null
    QNetworkReply *m_reply = nullptr;
    QElapsedTimer m_lastActivity;
    QElapsedTimer m_started; // of the fetch in progress
    QTimer *m_timer = nullptr; // child, created by init()
    int m_stallLimitMs = 10000;
    int m_totalLimitMs = 30000;
    qint64 m_sizeLimit = 8 * 1024 * 1024;
    bool m_tooLarge = false;
};
