#pragma once

#include <QElapsedTimer>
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
// than the stall limit is dropped without an answer and the next one starts.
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

    // The cached file of a path (cache root + path).
    static QString cacheFile(const QString &path);
    // A path the cache accepts: begins with "/", no ".." segment, no backslash.
    static bool isCachePath(const QString &path);

    QStringList queue() const { return m_queue; }

signals:
    void signal_DownImageOk(QString imagePath);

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

    QString m_siteBase;
    QString m_cacheRoot;
    QNetworkAccessManager *m_http = nullptr; // child, created by init()
    QStringList m_queue;                     // head: the fetch in progress
    std::unique_ptr<QSaveFile> m_file;       // the cover being written, or null
    QNetworkReply *m_reply = nullptr;
    QElapsedTimer m_lastActivity;
    QTimer *m_timer = nullptr; // child, created by init()
    int m_stallLimitMs = 10000;
};
