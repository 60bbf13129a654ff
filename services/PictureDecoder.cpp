/*
 * Bounds picture downloads and decodes pictures on the global thread pool. cap marks a reply with
 * a dynamic property before aborting it, so tooLarge can later tell a size abort from any other
 * cancellation. decode and decodeFrames follow one pattern: a QPromise shared with a pool task
 * feeds a QFutureWatcher parented to the receiver, and the watcher's finished signal runs the
 * callback on the receiver's thread and then deletes the watcher.
 */
#include "PictureDecoder.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>
#include <memory>

namespace {
// Property name that cap sets on a reply it aborts and that tooLarge reads back.
const char *const kTooLargeProperty = "aureloPictureTooLarge";
}

void PictureDecoder::cap(QNetworkReply *reply)
{
    // The reply is the context object, so the connection ends with the reply. Both the announced
    // total and the bytes received are checked, so a reply announcing 9 MiB is aborted at its
    // first progress report.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The property check keeps progress reported again during the abort from aborting twice.
        if ((received > kMaxBytes || total > kMaxBytes) && !reply->property(kTooLargeProperty).toBool()) {
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
}

bool PictureDecoder::tooLarge(const QNetworkReply *reply)
{
    return reply->property(kTooLargeProperty).toBool();
}

void PictureDecoder::decode(const QByteArray &data, QObject *receiver, std::function<void(QImage)> done,
                            std::function<void(QImage &)> work)
{
    // The watcher goes with the receiver, so an answer never reaches a receiver that is gone.
    auto *watcher = new QFutureWatcher<QImage>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
        // Falls back to a null image when the future carries no result.
        const QImage image = watcher->future().resultCount() > 0 ? watcher->result() : QImage();
        watcher->deleteLater();
        done(image);
    });
    // QPromise cannot be copied, and the pool task has to be copyable, so the task and this
    // function share the promise through a pointer.
    auto promise = std::make_shared<QPromise<QImage>>();
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, data, work = std::move(work)] {
        QImage image;
        // Oversized data is never handed to the loader; work still runs, on the null image.
        if (data.size() <= kMaxBytes)
            image.loadFromData(data);
        if (work)
            work(image);
        promise->addResult(image);
        promise->finish();
    });
}

void PictureDecoder::decodeFrames(const QString &file, QObject *receiver, std::function<void(Frames)> done)
{
    auto *watcher = new QFutureWatcher<Frames>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
        const Frames frames = watcher->future().resultCount() > 0 ? watcher->result() : Frames();
        watcher->deleteLater();
        done(frames);
    });
    auto promise = std::make_shared<QPromise<Frames>>();
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, file] {
        Frames frames;
        // QFileInfo reports size 0 for a missing file, so it passes this check and the reader's
        // first read fails, leaving no frames.
        if (QFileInfo(file).size() <= kMaxBytes) {
            QImageReader reader(file);
            QImage frame;
            // Stops at kMaxFrames (200) or at the first failed read; a still picture stops after
            // its one frame.
            while (frames.images.size() < kMaxFrames && reader.read(&frame)) {
                frames.images.append(frame);
                frames.delays.append(reader.nextImageDelay());
                if (!reader.supportsAnimation())
                    break;
            }
        }
        promise->addResult(frames);
        promise->finish();
    });
}
