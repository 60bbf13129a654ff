#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <functional>

class QNetworkReply;
class QObject;

// Pictures from the network are bounded and decoded away from the GUI thread: a reply is
// cut off once it grows past kMaxBytes, and the bytes are turned into an image on a pool
// thread; the GUI thread only receives the finished image.
namespace PictureDecoder {

constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

// Aborts reply (OperationCanceledError) as soon as it announces or delivers more than
// kMaxBytes; tooLarge(reply) then tells why it ended.
void cap(QNetworkReply *reply);
bool tooLarge(const QNetworkReply *reply);

// Decodes data on a pool thread (after work, when given, has run there on the image: for
// example storing it) and calls done on receiver's thread with the image, null when data is
// larger than kMaxBytes or no picture. Nothing is called once receiver is gone.
void decode(const QByteArray &data, QObject *receiver, std::function<void(QImage)> done,
            std::function<void(QImage &)> work = {});

// The frames of an animated picture (one for a still one) and how long each is shown, in ms.
struct Frames
{
    QList<QImage> images;
    QList<int> delays;
};
constexpr int kMaxFrames = 200;

// Reads the picture file on a pool thread, at most kMaxFrames frames, and calls done on
// receiver's thread with them: none when the file is larger than kMaxBytes or no picture.
void decodeFrames(const QString &file, QObject *receiver, std::function<void(Frames)> done);

} // namespace PictureDecoder
