#include "DownSongImageThread.h"

#include "DownImageHttp.h"

#include <QMetaObject>

DownSongImageThread::DownSongImageThread(QObject *owner, int kind, QObject *parent)
    : QThread(parent)
    , m_owner(owner)
    , m_kind(kind)
    , m_http(new DownImageHttp)
{
    // The downloader is built and connected here rather than in run(), so that a request
    // the owner sends before the thread is up waits in the thread's queue instead of being
    // lost. Its network objects are made by init(), the first event the new thread handles.
    m_http->moveToThread(this);
    QMetaObject::invokeMethod(m_http, &DownImageHttp::init, Qt::QueuedConnection);

    // The three owner classes live in other libraries that link this one, so the owner's
    // signal and slot are connected by their names; the worker needs no owner header. Each
    // connection is queued across the two threads (the receiver's thread decides).
    if (owner) {
        connect(owner, SIGNAL(signal_DownLoadImage(QString)), m_http, SLOT(addDownList(QString)));
        // An owner that takes the decoded cover gets it from this thread as a QImage (and
        // decodes nothing itself); any other is told the cached file's path.
        if (owner->metaObject()->indexOfSlot("OnDownImageReady(QString,QImage)") >= 0)
            connect(m_http, SIGNAL(signal_DownImageReady(QString,QImage)), owner, SLOT(OnDownImageReady(QString,QImage)));
        else
            connect(m_http, SIGNAL(signal_DownImageOk(QString)), owner, SLOT(OnDownImageOk(QString)));
        if (kind == CataloguePanel)
            connect(owner, SIGNAL(signal_ClearCurrentDownList()), m_http, SLOT(clearCurrentDownList()));
    }
}

DownSongImageThread::~DownSongImageThread()
{
    quit();
    wait();
    delete m_http; // not yet run, or run() already released it
}

void DownSongImageThread::run()
{
    exec();
    // The network objects belong to this thread: release them here.
    delete m_http;
    m_http = nullptr;
}
