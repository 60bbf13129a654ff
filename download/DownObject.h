#pragma once

#include <QNetworkAccessManager>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QFile;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTimer;

// Downloads one chapter file over HTTP into "ZRDownload/<id>/<file name>", shows its
// progress and speed in two widgets of the download panel's queue row, records the
// finished file and reports completion.
//
// Data is written as it arrives to "<file name>.part" beside the final name and renamed
// over it when the transfer is complete, so the folder never holds a truncated chapter.
// Beside the partial file, "<file name>.part.src" keeps what it was fetched from (address,
// the server's ETag or Last-Modified, size). A start that finds a partial file of the same
// address asks for the rest (Range, with If-Range) and appends it only when the server
// answers 206 from exactly where the file ends; a changed file, another address or any
// other answer starts over. A partial file that is already whole (416 with its size) is
// finished without fetching it again.
//
// Completion order: rename into place, append the finished record, then report. When the
// record cannot be written the chapter goes back to being the partial file and the
// download fails, so a crash or a full disk leaves it queued or finished, never neither.
// Nothing is written through a symbolic link under the download folder.
//
// At most one transfer runs at a time in the whole program: the running-download count
// is raised by a transfer that really began and given back when it ends in any way
// (completion, failure, stop, destruction).
class DownObject : public QObject
{
    Q_OBJECT
public:
    explicit DownObject(QObject *parent = nullptr);
    ~DownObject() override;

    void setup(const QString &url, const QString &id, const QString &title, QProgressBar *progressBar,
               QPushButton *speedButton, bool isNewUrl);
    // Begins the transfer. False, with the download marked failed, when it cannot begin
    // (unusable address, unsafe id or file name, output file not writable); false without
    // marking when it is already marked failed or already running.
    bool start();
    // Ends a transfer and discards its partial file; a failed download becomes startable.
    void stop();
    // Starts a failed download again from its partial file (or starts a queued one).
    bool retry();

    QString url() const { return m_url; }
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString filePath() const { return m_filePath; }
    bool isFailed() const { return m_failed; }
    // Why the download failed (shown in its row after "下载失败"), empty otherwise.
    QString failureReason() const { return m_reason; }
    bool isRunning() const { return m_reply != nullptr; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    qint64 received() const { return m_done; }
    qint64 total() const { return m_total; }

    // Number of transfers running in the program (0 or 1).
    static int runningCount();
    // A transfer that receives nothing for this long fails (0: never). 30 s by default.
    static void setStallTimeout(int ms);
    // A transfer whose last `seconds` one-second ticks brought fewer than bytesPerSecond on
    // average fails like a stall (default 1024 bytes/s over 60 s; 0 seconds: never).
    static void setTrickleLimit(int bytesPerSecond, int seconds);

signals:
    void signalDownFinished(QString url, QString id, QString path, QString size);
    // The download failed (its row says why); a retry may still finish it.
    void signalDownFailed(QString url, QString reason);

public slots:
    void slotGetProgress(qint64 received, qint64 total);
    void slotReadyRead();
    void slotDownFinished();
    void slotUpdateProgress();

private:
    enum class Answer { Undecided, Fresh, Resumed, Complete, Rejected };
    struct Origin // what a partial file was fetched from
    {
        QString url;
        QByteArray validator; // strong ETag or Last-Modified, for If-Range
        qint64 total = -1;
    };

    bool refuse(const QString &reason);
    void sendRequest();
    void takeAnswer();
    void restartWhole();
    void complete();
    void releaseSlot();
    void closeFile();
    void fail(const QString &reason);
    QString reasonFor(const QNetworkReply *reply) const;
    void showFailure();
    void clearFailureDisplay();

    QString m_id;
    QString m_url;
    std::unique_ptr<QFile> m_file; // the partial file while a transfer runs
    QString m_filePath;            // final path: <cwd>/ZRDownload/<id>/<file name>
    QString m_fileName;
    QString m_title;
    qint64 m_offset = 0;   // bytes already on disk when the transfer began (resume)
    qint64 m_lastDone = 0; // bytes received at the previous speed tick
    qint64 m_done = 0;     // bytes of the file received so far (offset included)
    qint64 m_total = 100;  // expected size of the file; < 0 when the server did not say
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPushButton> m_speedButton;
    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_tickTimer = nullptr;
    Answer m_answer = Answer::Undecided;
    qint64 m_expected = -1; // size the file has when complete; < 0 when unknown
    int m_status = 0;       // HTTP status of a refused answer
    Origin m_origin;        // of the partial file being continued or written
    QList<qint64> m_recent; // bytes received in each of the last ticks
    QString m_reason;       // why the download failed
    bool m_restarted = false; // this start already began again from the first byte
    bool m_writeFailed = false;
    bool m_failed = false;
    bool m_selected = false;
    bool m_holdsSlot = false; // this transfer counts in the running-download count
};
