#pragma once

#include <QPointer>
#include <QThread>

class DownImageHttp;

// The cover worker of one panel: a thread with its own event loop running a DownImageHttp.
// The owner asks for an image with its signal_DownLoadImage(QString) and hears back in its
// slot OnDownImageOk(QString) (path exactly as requested). Owner kind 0 (the catalogue
// panel) also has signal_ClearCurrentDownList(), which drops the worker's pending requests;
// kinds 1 and 2 (user panel, details page) have only the first two.
class DownSongImageThread : public QThread
{
    Q_OBJECT
public:
    enum OwnerKind { CataloguePanel = 0, UserPanel = 1, DetailsPage = 2 };

    DownSongImageThread(QObject *owner, int kind, QObject *parent = nullptr);
    ~DownSongImageThread() override; // quits the event loop and waits for it

    int kind() const { return m_kind; }
    DownImageHttp *downloader() const { return m_http; }

protected:
    void run() override;

private:
    QPointer<QObject> m_owner;
    int m_kind;
    DownImageHttp *m_http; // lives on this thread; deleted there when the loop ends
};
