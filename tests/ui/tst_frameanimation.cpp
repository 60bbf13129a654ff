/*
 * Checks that picture files are decoded into frame images and delays through PictureDecoder's
 * asynchronous callback, and that FrameAnimation then plays those frames in a QLabel. Each test
 * writes its bytes into the temporary directory with write, and passes that path to decoded, which
 * runs the event loop until the callback fires. It then inspects the frames or hands them to play.
 * The label's top-left pixel, read by colourOf, tells which frame is showing.
 */
#include "FrameAnimation.h"
#include "PictureDecoder.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A 2 x 2 GIF of two frames, red then blue, 50 ms each, looping.
const unsigned char kTwoFrames[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x21, 0xf9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41,
    0x50, 0x45, 0x32, 0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
    0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00,
    0x3b};

// Reads only pixel (0, 0), because each frame used here is one solid colour, so one pixel
// identifies the frame.
QRgb colourOf(const QLabel &label) { return label.pixmap().toImage().pixel(0, 0); }

} // namespace

// Present pictures: their frames are decoded on a pool thread and played in their label.
class TestFrameAnimation : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the written file's path, or an empty string when the file cannot be opened or not
    // every byte was written; the empty path still goes on to the decoder.
    QString write(const char *name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

    // Waits up to 5 s by running the event loop inside qWaitFor. On timeout it only warns and
    // returns empty frames, so the caller's size comparison is what reports the failure.
    PictureDecoder::Frames decoded(const QString &file)
    {
        // Context object handed to decodeFrames; the callback captures frames and done by
        // reference, which is why this function waits for it before returning.
        QObject receiver;
        PictureDecoder::Frames frames;
        bool done = false;
        PictureDecoder::decodeFrames(file, &receiver, [&](PictureDecoder::Frames f) {
            frames = std::move(f);
            done = true;
        });
        if (!QTest::qWaitFor([&done] { return done; }, 5000))
            qWarning("no answer from the decoder");
        return frames;
    }

private slots:
    // Rows are a valid two-frame picture, text that is no picture, and a file one byte over
    // kMaxBytes; the last two both expect zero images and zero delays.
    void framesDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("animation") << QByteArray(reinterpret_cast<const char *>(kTwoFrames), sizeof kTwoFrames) << 2;
        QTest::newRow("no picture") << QByteArray("<html>not a picture</html>") << 0;
        QTest::newRow("over 8 MB") << QByteArray(int(PictureDecoder::kMaxBytes) + 1, '\0') << 0;
    }

    void framesDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        const PictureDecoder::Frames frames = decoded(write("present.gif", bytes));
        QCOMPARE(frames.images.size(), count);
        QCOMPARE(frames.delays.size(), count);
        // Colours and the first delay are checked only for the animation row.
        if (count == 2) {
            QCOMPARE(frames.images[0].pixel(0, 0), qRgb(255, 0, 0));
            QCOMPARE(frames.images[1].pixel(0, 0), qRgb(0, 0, 255));
            QCOMPARE(frames.delays[0], 50);
        }
    }

    // Frames go round in the label; a second picture replaces the first one's animation.
    void playsRoundAndIsReplaced()
    {
        QLabel label;
        FrameAnimation::play(&label, decoded(write("a.gif", QByteArray(reinterpret_cast<const char *>(kTwoFrames),
                                                                       sizeof kTwoFrames))));
        // play shows the first frame at once, before the event loop has run.
        QCOMPARE(colourOf(label), qRgb(255, 0, 0));
        // QTRY_COMPARE polls while running the event loop, so the animation's timer can advance.
        // Seeing red again afterwards shows that the frames loop.
        QTRY_COMPARE(colourOf(label), qRgb(0, 0, 255));
        QTRY_COMPARE(colourOf(label), qRgb(255, 0, 0));

        QImage green(2, 2, QImage::Format_RGB32);
        green.fill(Qt::green);
        FrameAnimation::play(&label, {{green}, {0}});
        // One FrameAnimation child is left on the label, so the second play removed the first
        // animation instead of running beside it.
        QCOMPARE(label.findChildren<FrameAnimation *>().size(), 1);
        QCOMPARE(colourOf(label), qRgb(0, 255, 0));
        QTest::qWait(150); // longer than both frames of the replaced animation
        QCOMPARE(colourOf(label), qRgb(0, 255, 0));
    }
};

QTEST_MAIN(TestFrameAnimation)
#include "tst_frameanimation.moc"
