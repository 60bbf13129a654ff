#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Turns the download queue's events into one desktop notice per book: chapters handed over
// for the same book form a batch, and when the last of them has ended (finished or failed)
// one notice says how the batch went ("下载完成" with the count, or "下载失败" with the count
// of failed chapters). A chapter never gets a notice of its own.
class DownloadNotices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void queued(const QString &url, const QString &bookId, const QString &bookTitle);
    void finished(const QString &url);
    void failed(const QString &url);

signals:
    void notice(const QString &summary, const QString &body);

private:
    struct Batch
    {
        QString title;
        QSet<QString> open;
        int done = 0;
        int failed = 0;
    };
    void ended(const QString &url, bool ok);

    QHash<QString, Batch> m_batches;   // by book id
    QHash<QString, QString> m_bookOf;  // open chapter address -> book id
};
