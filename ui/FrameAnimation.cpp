/*
 * Shows a decoded frame sequence in a label; a single-shot timer, restarted for each frame,
 * advances to the next frame and wraps around at the end.
 */
#include "FrameAnimation.h"

#include <QLabel>
#include <QPixmap>

namespace {
// A frame without a delay (or with an unreasonably short one) is shown as browsers do.
constexpr int kDefaultDelayMs = 100;
// Delays below this, including a missing delay, are shown for kDefaultDelayMs.
constexpr int kShortestDelayMs = 20;
} // namespace

FrameAnimation::FrameAnimation(QLabel *label, PictureDecoder::Frames frames)
    : QObject(label), m_label(label), m_frames(std::move(frames))
{
    m_timer.setSingleShot(true);
    // After the last frame the index wraps to 0; the timer is only started when there are at least
    // two frames.
    connect(&m_timer, &QTimer::timeout, this, [this] { showFrame((m_index + 1) % m_frames.images.size()); });
    if (!m_frames.images.isEmpty())
        showFrame(0);
}

void FrameAnimation::play(QLabel *label, PictureDecoder::Frames frames)
{
    // Removes the label's current animation, which is a direct child because the label is its
    // parent; deleting a null pointer does nothing when there is none.
    delete label->findChild<FrameAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    if (!frames.images.isEmpty())
        new FrameAnimation(label, std::move(frames));
}

void FrameAnimation::showFrame(int index)
{
    m_index = index;
    m_label->setPixmap(QPixmap::fromImage(m_frames.images.at(index)));
    if (m_frames.images.size() < 2)
        return;
    // value() gives 0 when the delays list is shorter than the frame list, so such a frame gets
    // the 100 ms default.
    const int delay = m_frames.delays.value(index);
    m_timer.start(delay < kShortestDelayMs ? kDefaultDelayMs : delay);
}
