#pragma once

#include "PictureDecoder.h"

#include <QObject>
#include <QTimer>

class QLabel;

// Plays frames decoded elsewhere in a label: the first at once, then each for its delay, round
// and round (a still picture is just shown). Belongs to the label; a new one replaces it.
class FrameAnimation : public QObject
{
    Q_OBJECT
public:
    FrameAnimation(QLabel *label, PictureDecoder::Frames frames);

    // Shows frames in label, in place of what it played before.
    static void play(QLabel *label, PictureDecoder::Frames frames);

private:
    void showFrame(int index);

    QLabel *m_label;
    PictureDecoder::Frames m_frames;
    QTimer m_timer;
    int m_index = 0;
};
